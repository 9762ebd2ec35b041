#pragma once

#include <QString>

#include <cstdint>

namespace corvane {

/// What the scheduler asks of the outside world before it acts: whether to ask the user at all, and the question.
/// The user interface asks it with the confirmation window. The question is opened and left open: the answer comes
/// back later as a call of Scheduler::AnswerQuestion, never from a loop run inside the scheduler.
class SchedulerQuestions
{
public:
    /// Answers of the question other than a number of seconds to postpone by.
    static constexpr std::int32_t ConfirmPerform = 1;
    static constexpr std::int32_t ConfirmCancel = 3;

    SchedulerQuestions() = default;
    SchedulerQuestions(const SchedulerQuestions &) = delete;
    SchedulerQuestions &operator=(const SchedulerQuestions &) = delete;
    virtual ~SchedulerQuestions() = default;

    /// Whether to ask before acting (setting ShowConfirmationWindow).
    virtual bool ShowConfirmationWindow() const = 0;
    /// Opens the question about the action kind and returns at once; its answer (1 perform, 3 cancel, else seconds
    /// to postpone by) goes to Scheduler::AnswerQuestion. overriding names the other programs' holds a forced action
    /// will cut off ("who: why"), empty when it cuts off nobody.
    virtual void ShowShutdownConfirmWindow(std::int32_t actionKind, const QString &overriding) = 0;
    /// The open question was answered elsewhere (a notice, the bus) or is no longer asked: it goes without an answer.
    virtual void CloseShutdownConfirmWindow() {}
};

} // namespace corvane
