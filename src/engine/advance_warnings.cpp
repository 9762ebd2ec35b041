#include "engine/advance_warnings.h"

#include "diagnostics/logwriter.h"
#include "engine/scheduler.h"
#include "engine/shutdown_engine.h"
#include "engine/task_status.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

const QString LogPlace = u"Notification"_s;
constexpr std::int64_t SecondsPerMinute = 60;
// The status counts whole seconds: a lead reached within this many seconds has come.
constexpr std::int64_t LeadTolerance = 1;

} // namespace

TAdvanceWarnings::TAdvanceWarnings(TShutdownEngine &engine, platform::DesktopNotifications &notices, LeadMinutes leads,
                                   std::int32_t askSeconds, SchedulerLog log, QObject *parent)
    : QObject(parent), m_engine(engine), m_notices(notices), m_leads(std::move(leads)), m_askSeconds(askSeconds),
      m_log(std::move(log))
{
    // A warning is worth its exact moment: a coarse timer could be late by a twentieth of a long wait.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TAdvanceWarnings::Check);

    TTaskListModel &tasks = m_engine.Tasks();
    Scheduler &scheduler = m_engine.ShutdownScheduler();
    // Queued, so that what is read is the state once the change is complete (a list marked running has its scheduler
    // started by then).
    // A list replaced at once (the control interface stops one and starts the next) first withdraws the notice of
    // the old one.
    connect(
        &tasks, &TTaskListModel::RunningChanged, this,
        [this](bool running) {
            if (running)
                Rearm();
            else
                Stopped();
        },
        Qt::QueuedConnection);
    connect(&scheduler, &Scheduler::ActionAsked, this, &TAdvanceWarnings::Asked);
    connect(&scheduler, &Scheduler::ActionPostponed, this, [this] {
        m_notices.Withdraw();
        Rearm();
    });
    for (const auto outcome : {&Scheduler::ActionPerformed, &Scheduler::ActionCancelled})
        connect(&scheduler, outcome, this, &TAdvanceWarnings::Stopped);
    connect(&scheduler, &Scheduler::ActionFailed, this, &TAdvanceWarnings::Stopped);
    connect(&scheduler, &Scheduler::ActionBlocked, this, &TAdvanceWarnings::Stopped);
    // Any other change (a resume, a condition met) may have brought a lead closer: looked at once.
    connect(&scheduler, &Scheduler::StateChanged, this, &TAdvanceWarnings::Check);
    m_notices.SetActionHandler([this](const std::u16string &key) { ActionChosen(QString::fromStdU16String(key)); });
}

TAdvanceWarnings::~TAdvanceWarnings()
{
    m_notices.SetActionHandler({});
    m_notices.Withdraw();
}

std::optional<std::int64_t> TAdvanceWarnings::LatestDueIn(const TTaskStatus &status)
{
    if (status.dueInSeconds)
        return status.dueInSeconds;
    if (!status.orMode)
        return std::nullopt;
    // With Or, the first moment known in advance is the latest the list can act, whatever the others do.
    std::optional<std::int64_t> due;
    for (const TConditionStatus &condition : status.conditions) {
        if (condition.remainingSeconds && !condition.met)
            due = due ? std::min(*due, *condition.remainingSeconds) : *condition.remainingSeconds;
    }
    return due;
}

void TAdvanceWarnings::Rearm()
{
    m_pending.clear();
    const TTaskStatus status = TaskStatus(m_engine);
    const std::optional<std::int64_t> due = status.running ? LatestDueIn(status) : std::nullopt;
    if (due) {
        // A lead already behind when the list starts or moves is not warned for: the user has just acted.
        for (const std::int32_t minutes : m_leads ? m_leads() : QList<std::int32_t>()) {
            const std::int64_t lead = minutes * SecondsPerMinute;
            if (lead > 0 && lead < *due - LeadTolerance)
                m_pending.push_back(lead);
        }
        std::sort(m_pending.begin(), m_pending.end(), std::greater<>());
        m_pending.erase(std::unique(m_pending.begin(), m_pending.end()), m_pending.end());
    }
    m_timer.stop();
    if (!m_pending.empty() && !m_engine.ShutdownScheduler().Asking())
        CheckWith(status);
}

void TAdvanceWarnings::Check()
{
    m_timer.stop();
    // The status is asked only while a lead waits: it may list the machine's processes.
    if (!m_pending.empty() && !m_engine.ShutdownScheduler().Asking())
        CheckWith(TaskStatus(m_engine));
}

void TAdvanceWarnings::CheckWith(const TTaskStatus &status)
{
    const std::optional<std::int64_t> due = status.running ? LatestDueIn(status) : std::nullopt;
    if (!due)
        return;
    // After a suspend several leads may have come at once: one warning tells the time left now.
    bool came = false;
    while (!m_pending.empty() && *due <= m_pending.front() + LeadTolerance) {
        m_pending.erase(m_pending.begin());
        came = true;
    }
    if (came && *due > 0) {
        // The first line is the summary when it gives the due moment; with Or it is the whole sentence instead.
        QStringList lines = StatusLines(status);
        const QString first = lines.isEmpty() ? QString() : lines.takeFirst();
        Show(status.dueInSeconds ? first
                                 : StatusWords().dueShort.arg(ActionVerb(status.actionKind), DurationText(*due)),
             lines, false);
    }
    if (!m_pending.empty())
        m_timer.start(std::chrono::seconds(*due - m_pending.front()));
}

std::optional<std::chrono::milliseconds> TAdvanceWarnings::NextWarningIn() const
{
    return m_timer.isActive() ? std::optional(std::chrono::milliseconds(m_timer.remainingTime())) : std::nullopt;
}

void TAdvanceWarnings::Asked(std::int32_t actionKind)
{
    m_timer.stop();
    m_pending.clear();
    QStringList lines = StatusLines(TaskStatus(m_engine));
    if (!lines.isEmpty())
        lines.removeFirst();
    // Kept on screen until answered: the confirmation window may be out of sight behind a full-screen program.
    Show(StatusWords().dueShort.arg(ActionVerb(actionKind), DurationText(m_askSeconds)), lines, true);
}

void TAdvanceWarnings::Stopped()
{
    m_timer.stop();
    m_pending.clear();
    m_notices.Withdraw();
}

void TAdvanceWarnings::Show(const QString &summary, const QStringList &lines, bool urgent)
{
    platform::DesktopNotice notice;
    notice.summary = summary.toStdU16String();
    notice.body = lines.join(u'\n').toStdU16String();
    notice.actions = {{CancelKey, m_labels.cancel.toStdU16String()}, {PostponeKey, m_labels.postpone.toStdU16String()}};
    notice.urgent = urgent;
    LogRun(summary);
    m_notices.Show(notice, [self = QPointer<TAdvanceWarnings>(this)](const std::u16string &error) {
        if (!self)
            return;
        if (error.empty()) {
            self->m_failureLogged = false;
        } else if (!self->m_failureLogged) {
            // Said once: the warnings go on being tried, and nothing else depends on them.
            self->m_failureLogged = true;
            const QString words = QString::fromStdU16String(error);
            if (self->m_log.error)
                self->m_log.error(LogPlace, u"Notify fail"_s, words);
            else
                CommonLogErrorEvent(LogPlace, u"Notify fail"_s, words);
        }
    });
}

void TAdvanceWarnings::ActionChosen(const QString &key)
{
    Scheduler &scheduler = m_engine.ShutdownScheduler();
    if (key == QStringView(CancelKey)) {
        LogRun(u"Cancel"_s);
        // While the user is asked, this is the question's answer, as if the window's Cancel were pressed.
        if (scheduler.Asking())
            scheduler.AnswerQuestion(SchedulerQuestions::ConfirmCancel);
        else
            m_engine.Stop();
        Stopped();
    } else if (key == QStringView(PostponeKey)) {
        LogRun(u"Postpone="_s + QString::number(PostponeSeconds));
        // While the user is asked, postponing answers the question.
        if (!scheduler.Postpone(PostponeSeconds))
            LogRun(u"Nothing to postpone"_s);
    }
}

void TAdvanceWarnings::LogRun(const QString &parameters) const
{
    if (m_log.run)
        m_log.run(LogPlace, parameters);
    else
        CommonLogRunEvent(LogPlace, parameters);
}

} // namespace corvane
