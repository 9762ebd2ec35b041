#pragma once
// The scheduler's test bench: logind's power service as a strict mock, the task list with the answers to the
// scheduler's question and a record of its reports, an idle time and a process list the test sets, a clock the test
// moves, and a scheduler over them that writes its log into a list.

#include "engine/scheduler.h"
#include "helpers/fake_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

/// A hold that counts itself while it lives.
class CountedHold final : public platform::AwakeHold
{
public:
    explicit CountedHold(int &held) : m_held(held) { ++m_held; }
    ~CountedHold() override { --m_held; }

private:
    int &m_held;
};

class MockPowerService : public platform::PowerService
{
public:
    std::unique_ptr<platform::AwakeHold> KeepAwake(const std::u16string &, const std::u16string &why) override
    {
        ++holdsTaken;
        lastWhy = why;
        return std::make_unique<CountedHold>(holdsHeld);
    }

    void OnResume(std::function<void()> listener) override { resumed = std::move(listener); }

    int holdsTaken = 0;
    int holdsHeld = 0;
    std::u16string lastWhy;
    std::function<void()> resumed;

    MOCK_METHOD(platform::PowerCallResult, PowerOff, (bool force), (override));
    MOCK_METHOD(platform::PowerCallResult, Reboot, (bool force), (override));
    MOCK_METHOD(platform::PowerCallResult, Suspend, (bool force), (override));
    MOCK_METHOD(platform::PowerCallResult, Hibernate, (bool force), (override));
    MOCK_METHOD(platform::PowerCallResult, LogOff, (bool force), (override));
    MOCK_METHOD(platform::PowerCallResult, LockSession, (), (override));
    MOCK_METHOD(bool, CanSuspend, (), (override));
    MOCK_METHOD(bool, CanHibernate, (), (override));
    MOCK_METHOD(std::u16string, BlockedBy, (platform::PowerRequest request), (override));
};

/// The outside world as the scheduler sees it: the task list, the answers to its question, and a record of what
/// it reported. A question is answered as it opens, from answers ("Cancel" once they run out), unless the test
/// holds questions open to answer them itself.
class FakeHost final : public SchedulerQuestions
{
public:
    TShutdownAction &AddRow(std::int32_t kind, std::int32_t condition, std::int32_t seconds = 0)
    {
        TShutdownAction action;
        action.ActionKind = kind;
        action.Condition = condition;
        action.Seconds = seconds;
        return tasks.Action(tasks.Add(action));
    }

    /// Records the scheduler's reports as words.
    void Watch(Scheduler &scheduler)
    {
        QObject::connect(&scheduler, &Scheduler::ActionPerformed, [this] { reports.push_back("performed"); });
        QObject::connect(&scheduler, &Scheduler::ActionCancelled, [this] { reports.push_back("cancelled"); });
        QObject::connect(&scheduler, &Scheduler::ActionPostponed, [this] { reports.push_back("postponed"); });
        QObject::connect(&scheduler, &Scheduler::ActionFailed, [this] { reports.push_back("failed"); });
        QObject::connect(&scheduler, &Scheduler::ActionBlocked, [this](std::int32_t, const QString &blockedBy) {
            reports.push_back("blocked by " + blockedBy.toStdString());
        });
    }

    bool ShowConfirmationWindow() const override { return confirm; }

    void ShowShutdownConfirmWindow(std::int32_t actionKind, const QString &overriding) override
    {
        asked.push_back(actionKind);
        overridings.push_back(overriding);
        if (holdQuestions || !scheduler)
            return;
        std::int32_t answer = ConfirmCancel;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        scheduler->AnswerQuestion(answer);
    }

    void CloseShutdownConfirmWindow() override { ++closed; }

    TTaskListModel tasks;
    Scheduler *scheduler = nullptr;
    bool holdQuestions = false;
    // How often the scheduler said the question is over.
    int closed = 0;
    bool confirm = true;
    std::deque<std::int32_t> answers;
    std::vector<std::int32_t> asked;
    // Whose holds each question said the action would cut off.
    std::vector<QString> overridings;
    std::vector<std::string> reports;
};

class FakeIdle final : public platform::IdleTimeSource
{
public:
    std::optional<std::chrono::milliseconds> SinceLastInput() override { return idle; }
    std::optional<std::chrono::milliseconds> idle = 0ms;
};

class FakeLister final : public platform::ProcessLister
{
public:
    std::optional<std::vector<platform::ProcessEntry>> ListProcesses() override { return processes; }
    bool ProcessExists(std::int64_t) override { return false; }
    void WhenWatchedEnds(std::function<void()> call) override { ended = std::move(call); }
    void StopWatching() override { ++stops; }
    bool FoundAreWatched() const override { return watched; }

    void Running(std::initializer_list<std::u16string> names)
    {
        processes.emplace();
        std::int64_t pid = 100;
        for (const auto &name : names)
            processes->push_back({pid++, name});
    }

    std::optional<std::vector<platform::ProcessEntry>> processes = std::vector<platform::ProcessEntry>{};
    // What the scheduler asked to be told when a process it found ends, and how often it stopped the watching.
    std::function<void()> ended;
    int stops = 0;
    // Whether the end of what the list found is told (a process descriptor for each).
    bool watched = false;
};

class SchedulerTest : public testing::Test
{
protected:
    SchedulerTest()
    {
        // Forced requests ask who they override; nobody, unless a test says otherwise.
        EXPECT_CALL(powerService, BlockedBy(testing::_)).Times(testing::AnyNumber()).WillRepeatedly([](auto) {
            return std::u16string();
        });
        scheduler.SetQuestions(&window);
        window.scheduler = &scheduler;
        window.Watch(scheduler);
    }

    static constexpr auto TickStep =
        std::chrono::duration_cast<std::chrono::milliseconds>(Scheduler::ShutdownTimerInterval);

    /// Moves the clock one timer interval on and ticks; true when the tick led to ExecuteAction.
    bool Tick()
    {
        clock.Advance(TickStep);
        return TickNow();
    }

    bool TickNow()
    {
        const std::size_t before = window.asked.size() + window.reports.size();
        scheduler.ShutdownTimer();
        return window.asked.size() + window.reports.size() > before;
    }

    /// The number of the first tick (1-based) that led to ExecuteAction, or 0 within maxTicks.
    int TicksUntilFired(int maxTicks)
    {
        for (int tick = 1; tick <= maxTicks; ++tick) {
            if (Tick())
                return tick;
        }
        return 0;
    }

    bool Logged(const QString &line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    long CountLogged(const QString &line) const { return std::count(log.begin(), log.end(), line); }

    FakeClock clock{LocalMoment(2024, 6, 12, 9, 0, 0)};
    FakeHost window;
    testing::StrictMock<MockPowerService> powerService;
    PowerOperations power{powerService, clock};
    std::atomic<std::int32_t> cpu{0};
    FakeIdle idle;
    FakeLister lister;
    std::vector<QString> log;
    Scheduler scheduler{
        window.tasks,
        power,
        clock,
        cpu,
        idle,
        lister,
        SchedulerLog{[this](const QString &place, const QString &text) { log.push_back(place + u'|' + text); },
                     [this](const QString &function, const QString &message, const QString &parameters) {
                         log.push_back(u"error "_s + function + u'|' + message + u'|' + parameters);
                     }}};
};

} // namespace corvane::test
