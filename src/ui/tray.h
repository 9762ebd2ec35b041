#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>

QT_BEGIN_NAMESPACE
class QMenu;
class QSystemTrayIcon;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

/// The main window's notification-area icon. Its visibility is the program's choice (shown while the program
/// waits there); the icon itself appears only while the desktop offers a notification area, so the window side
/// asks Available() before it hides a window into it.
class TTrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTrayIcon)

public:
    /// Whether the desktop offers a notification area now.
    using AvailabilityProbe = std::function<bool()>;

    /// An empty probe asks Qt whether a system tray is available.
    explicit TTrayIcon(AvailabilityProbe available = {}, QObject *parent = nullptr);
    ~TTrayIcon() override;

    /// Whether the program wants the icon shown.
    bool Visible() const { return m_visible; }
    /// Shows or hides the icon.
    void SetVisible(bool visible);
    /// Whether a notification area exists to put the icon in.
    bool Available() const;
    /// The menu the desktop opens on a right click.
    void SetPopupMenu(QMenu *menu);
    /// The icon drawn, and its tool tip.
    void SetIcon(const QIcon &icon);
    void SetToolTip(const QString &text);
    /// The desktop's icon, or null while none has been made.
    QSystemTrayIcon *SystemIcon() const { return m_icon; }

Q_SIGNALS:
    /// A mouse button was released over the icon (a click or, for the right button, a request for the menu).
    void MouseUp(Qt::MouseButton button);

private:
    void Update();

    AvailabilityProbe m_available;
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QIcon m_image;
    QString m_toolTip;
    bool m_visible = false;
};

/// Restores a minimised window, shows it and brings it to the foreground; on desktops that do not let a program
/// take the foreground, the window asks for the user's attention instead.
void MoveWindowToFront(QWidget *window);

} // namespace corvane
