#pragma once

#include <QStringList>

namespace corvane {

/// The redirection and exclusion rows of the data module's translation component for this program's forms.
QStringList DefaultIgnoreList();

} // namespace corvane
