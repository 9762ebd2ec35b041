#include "ui/shutdown_manager.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

Tshutdown_manager::Tshutdown_manager(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(u"shutdown_manager"_s);
    setWindowTitle(u"Corvane Shutdown"_s);
}

Tshutdown_manager::~Tshutdown_manager() = default;

} // namespace corvane
