// The main window's tray icon: its clicks and its menu, and the status the tray, the window's title and the strip
// over the pages show while a list runs.

#include "ui/shutdown_manager.h"

#include "engine/scheduler.h"
#include "engine/task_status.h"
#include "ui/main_window_parts.h"
#include "ui/tray.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

void Tshutdown_manager::TrayIcon1MouseUp(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        return;
    LogRun(u"TrayIcon1MouseDown"_s, u"click"_s);
    // A list handed in from outside (the command line, the bus) runs while the quick page shows; stopping it here
    // would leave it reading as running while it never fires.
    if (ActivePage() == QuickPage && !m_context.engine.Tasks().Running())
        ShutdownScheduler().StopShutdown();
    if (!AutoStart())
        m_trayIcon1->SetVisible(false);
    MoveWindowToFront(this);
}

void Tshutdown_manager::itmCancelListClick()
{
    CommonLogRunEvent(FormName() + u".itmCancelListClick"_s);
    if (ShutdownStarted())
        StartStopCommand();
    else
        ShutdownScheduler().StopShutdown();
    RefreshStatus();
}

void Tshutdown_manager::itmPostponeClick()
{
    CommonLogRunEvent(FormName() + u".itmPostponeClick"_s);
    ShutdownScheduler().Postpone(PostponeSeconds);
    RefreshStatus();
}

void Tshutdown_manager::RefreshStatus()
{
    const TTaskStatus status = TaskStatus(m_context.engine);
    const QStringList lines = StatusLines(status);
    m_trayIcon1->SetToolTip(lines.isEmpty() ? Caption : Caption + u'\n' + lines.join(u'\n'));
    m_itmTrayStatus->setText(lines.value(0));
    for (QAction *item : {m_itmTrayStatus, m_itmCancelList, m_itmPostpone})
        item->setVisible(status.running);
    m_itmPostpone->setEnabled(std::any_of(status.conditions.cbegin(), status.conditions.cend(),
                                          [](const TConditionStatus &c) { return c.dueAt && !c.met; }));
    // The strip is made with the pages, which show the status from then on.
    if (m_statusLabel) {
        // A line longer than the strip ends in an ellipsis; the whole of it is the strip's accessible name, so a
        // screen reader hears each change of it, and the conditions' lines are its description.
        const QString line = lines.value(0);
        const int room = m_clientWidth - 2 * StatusStripMargin;
        m_statusLabel->setText(m_statusLabel->fontMetrics().elidedText(line, Qt::ElideRight, room));
        if (m_statusLabel->accessibleName() != line)
            m_statusLabel->setAccessibleName(line);
        m_statusLabel->setToolTip(lines.join(u'\n'));
        m_statusLabel->setAccessibleDescription(lines.mid(1).join(u"; "_s));
        if (m_statusLabel->isHidden() == status.running) {
            m_statusLabel->setVisible(status.running);
            ApplyWindowHeight();
        }
    }
    if (!status.running) {
        if (m_plainTitle)
            SetText(*std::exchange(m_plainTitle, std::nullopt));
        m_statusTimer->stop();
        return;
    }
    if (!m_plainTitle)
        m_plainTitle = Text();
    // A hidden window's title is seen by nobody, and each change is a round of the display server's events: it
    // follows again when the window is shown.
    if (isVisible())
        SetText(*m_plainTitle + u" \u2014 "_s + lines.value(0));
    // Nobody looks at a hidden or minimised window: once a minute is enough for the tool tip and the task bar.
    const int interval = isVisible() && !isMinimized() ? 1000 : 60000;
    if (!m_statusTimer->isActive() || m_statusTimer->interval() != interval)
        m_statusTimer->start(interval);
}

void Tshutdown_manager::ShowTrayIcon()
{
    m_trayIcon1->SetVisible(true);
}

void Tshutdown_manager::TrayLeftClick()
{
    TrayIcon1MouseUp(Qt::LeftButton);
}

} // namespace corvane
