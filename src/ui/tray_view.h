#pragma once

#include "ui/tray.h"

#include <QObject>

QT_BEGIN_NAMESPACE
class QAction;
class QIcon;
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

class TShutdownEngine;

/// The tray: the notification-area icon, its menu and what both tell of the running list (the tool tip's lines, the
/// menu's status line, and whether the list can be cancelled or put off from there). It is made with the window and
/// works while the window has never been shown; it refreshes on the scheduler's one change of state, the list's
/// start and stop and the opening of its menu.
class TTrayView final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTrayView)

public:
    TTrayView(TShutdownEngine &engine, TTrayIcon::AvailabilityProbe trayAvailable, const QIcon &icon, QWidget *owner);
    ~TTrayView() override;

    TTrayIcon *Icon() const { return m_icon; }
    QMenu *Menu() const { return m_menu; }
    QAction *StatusItem() const { return m_itmTrayStatus; }
    QAction *ShowItem() const { return m_itmShow; }
    QAction *CancelListItem() const { return m_itmCancelList; }
    QAction *PostponeItem() const { return m_itmPostpone; }
    QAction *ExitItem() const { return m_itmExit; }

    /// Shows where the list stands in the tool tip and the menu.
    void Refresh();
    /// Puts the list's next moment off by ten minutes.
    void Postpone();

Q_SIGNALS:
    /// "Show" was chosen.
    void ShowRequested();
    /// "Cancel the list" was chosen.
    void CancelListRequested();
    /// "Exit" was chosen.
    void ExitRequested();

private:
    TShutdownEngine &m_engine;
    TTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_itmTrayStatus = nullptr;
    QAction *m_itmShow = nullptr;
    QAction *m_itmCancelList = nullptr;
    QAction *m_itmPostpone = nullptr;
    QAction *m_itmExit = nullptr;
};

} // namespace corvane
