// The smallest Qt Widgets program with a window and a tray icon: the idle-footprint benchmark's baseline.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    constexpr int IconSize = 32;
    QApplication application(argc, argv);
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(u"Minimal tray program"_s);
    tray.show();

    QWidget window;
    window.setWindowTitle(u"Minimal tray program"_s);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(u"Idle."_s, &window));
    window.show();
    return QApplication::exec();
}
