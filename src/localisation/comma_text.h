#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

/// Splits a comma text into items: commas and unquoted blanks separate items, "..." quotes one item with "" for ".
QStringList ParseCommaText(const QString &text);

/// Joins items into a comma text, quoting an item that holds a blank, a comma or a quote (or is empty).
QString ToCommaText(const QStringList &items);

} // namespace corvane
