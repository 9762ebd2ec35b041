/*
 * Builds the tray's menu and icon and keeps both showing the running list's state. The constructor
 * creates five actions parented to the view and a menu parented to the owner widget, then hands
 * the menu to a TTrayIcon. It forwards three menu items as signals, while Postpone acts on the
 * scheduler itself. Refresh reads the engine's task status each time the menu opens, and also,
 * queued, after scheduler and task-list changes.
 */
#include "ui/tray_view.h"

#include "engine/scheduler.h"
#include "engine/shutdown_engine.h"
#include "engine/task_status.h"
#include "ui/main_window_parts.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

TTrayView::TTrayView(TShutdownEngine &engine, TTrayIcon::AvailabilityProbe trayAvailable, const QIcon &icon,
                     QWidget *owner)
    : QObject(owner), m_engine(engine)
{
    setObjectName(u"TrayView"_s);
    // The menu and its items keep their designed names, under which the language files translate them.
    m_menu = new QMenu(owner);
    m_menu->setObjectName(u"popTray"_s);
    m_itmTrayStatus = NewItem(this, u"itmTrayStatus"_s, QString());
    // The status line only displays text, so it is never enabled as a command.
    m_itmTrayStatus->setEnabled(false);
    m_itmShow = NewItem(this, u"itmShow"_s, u"Show"_s);
    m_itmCancelList = NewItem(this, u"itmCancelList"_s, u"Cancel the list"_s);
    m_itmPostpone = NewItem(this, u"itmPostpone"_s, u"Postpone 10 min"_s);
    m_itmExit = NewItem(this, u"itmExit"_s, u"Exit"_s);
    m_menu->addAction(m_itmTrayStatus);
    m_menu->addAction(m_itmShow);
    m_menu->addAction(m_itmCancelList);
    m_menu->addAction(m_itmPostpone);
    m_menu->addSeparator();
    m_menu->addAction(m_itmExit);

    m_icon = new TTrayIcon(std::move(trayAvailable), this);
    m_icon->setObjectName(u"TrayIcon1"_s);
    m_icon->SetIcon(icon);
    m_icon->SetToolTip(Caption);
    m_icon->SetPopupMenu(m_menu);

    // Signal-to-signal connections leave what Show, Cancel and Exit do to whoever listens to the
    // view.
    connect(m_itmShow, &QAction::triggered, this, &TTrayView::ShowRequested);
    connect(m_itmCancelList, &QAction::triggered, this, &TTrayView::CancelListRequested);
    connect(m_itmPostpone, &QAction::triggered, this, &TTrayView::Postpone);
    connect(m_itmExit, &QAction::triggered, this, &TTrayView::ExitRequested);
    connect(m_menu, &QMenu::aboutToShow, this, &TTrayView::Refresh);
    // The status follows every change of state, once the change is complete.
    connect(&engine.ShutdownScheduler(), &Scheduler::StateChanged, this, &TTrayView::Refresh, Qt::QueuedConnection);
    connect(&engine.Tasks(), &TTaskListModel::RunningChanged, this, &TTrayView::Refresh, Qt::QueuedConnection);
}

TTrayView::~TTrayView() = default;

void TTrayView::Refresh()
{
    const TTaskStatus status = TaskStatus(m_engine);
    const QStringList lines = StatusLines(status);
    // With no status lines the tool tip is the caption alone; otherwise each line follows the
    // caption on its own line.
    m_icon->SetToolTip(lines.isEmpty() ? Caption : Caption + u'\n' + lines.join(u'\n'));
    m_itmTrayStatus->setText(lines.value(0));
    for (QAction *item : {m_itmTrayStatus, m_itmCancelList, m_itmPostpone})
        item->setVisible(status.running);
    // Postpone is enabled only while some condition has a due time and is not yet met. For
    // example, one condition with dueAt set and met false enables it.
    m_itmPostpone->setEnabled(std::any_of(status.conditions.cbegin(), status.conditions.cend(),
                                          [](const TConditionStatus &c) { return c.dueAt && !c.met; }));
}

void TTrayView::Postpone()
{
    CommonLogRunEvent(FormName() + u".itmPostponeClick"_s);
    m_engine.ShutdownScheduler().Postpone(PostponeSeconds);
    // Refreshes at once, so the menu and tool tip show the postponed state straight after the
    // choice.
    Refresh();
}

} // namespace corvane
