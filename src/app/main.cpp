#include "app/build_config.h"
#include "ui/shutdown_manager.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Corvane Shutdown"_s);
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    corvane::Tshutdown_manager window;
    window.show();
    return QApplication::exec();
}
