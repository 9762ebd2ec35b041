#include "ui/tray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace corvane {

TTrayIcon::TTrayIcon(AvailabilityProbe available, QObject *parent) : QObject(parent), m_available(std::move(available))
{
    if (!m_available)
        m_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Available() const
{
    return m_available();
}

void TTrayIcon::SetVisible(bool visible)
{
    m_visible = visible;
    Update();
}

void TTrayIcon::SetPopupMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void TTrayIcon::SetIcon(const QIcon &icon)
{
    m_image = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}

void TTrayIcon::SetToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void TTrayIcon::Update()
{
    if (!m_visible) {
        if (m_icon)
            m_icon->hide();
        return;
    }
    // The desktop's icon is made at the first showing, so a run that never waits in the tray never registers one.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(m_image, this);
        m_icon->setToolTip(m_toolTip);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                Q_EMIT MouseUp(Qt::LeftButton);
                break;
            case QSystemTrayIcon::MiddleClick:
                Q_EMIT MouseUp(Qt::MiddleButton);
                break;
            case QSystemTrayIcon::Context:
                Q_EMIT MouseUp(Qt::RightButton);
                break;
            case QSystemTrayIcon::DoubleClick:
            case QSystemTrayIcon::Unknown:
                // A double click has already brought the window with its first click.
                break;
            }
        });
    }
    m_icon->show();
}

void MoveWindowToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    // Wayland compositors and some window managers refuse focus stealing; the user still sees the request.
    if (!window->isActiveWindow())
        QApplication::alert(window);
}

} // namespace corvane
