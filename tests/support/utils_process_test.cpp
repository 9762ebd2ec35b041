/*
 * Tests ProcessTerminate in two ways: against real child processes started with posix_spawn, and
 * against a scripted Environment and ProcessLister that hand it a chosen answer at each step. Each
 * test captures the main log and counts the lines that name the process number; RunLine and
 * ErrorLine build the regular expressions for a normal line and an error line. The death tests run
 * the call in a separate process, so ending the own process or dropping rights never reaches the
 * test runner. Child owns each spawned process and kills and reaps any the test left uncollected.
 */
#include "support/brix_utils.h"

#include "platform/environment.h"
#include "platform/processes.h"
#include "helpers/utils_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment explicitly, so the test's own environ is passed on to each
// child.
extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

/// A child process the test starts; one that the test did not collect is killed and collected at the end.
class Child
{
public:
    // argv is taken by value so the terminating null can be appended here; argv[0] must be a full
    // path because posix_spawn does not search PATH.
    explicit Child(std::vector<const char *> argv)
    {
        argv.push_back(nullptr);
        const int error =
            posix_spawn(&m_pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv.data()), environ);
        // A failed spawn leaves m_pid at 0, which the ASSERT_GT checks in the tests and the
        // destructor both read as no process.
        EXPECT_EQ(error, 0) << "cannot start " << argv[0];
        if (error != 0)
            m_pid = 0;
    }
    // Copying is deleted so only one object ever kills and reaps a given process number.
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        // The check matters: kill with 0 would signal the test's whole process group, and a
        // collected number may already belong to another process.
        if (m_pid > 0) {
            // SIGKILL ends a child that still runs; the waitpid after it removes the child's entry
            // from the process table.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t Pid() const { return m_pid; }

    /// Collects the child and returns its wait status.
    int Collect()
    {
        // Blocks until the child ends; clearing m_pid afterwards keeps the destructor from killing
        // the number again.
        int status = 0;
        EXPECT_EQ(waitpid(m_pid, &status, 0), m_pid);
        m_pid = 0;
        return status;
    }

private:
    pid_t m_pid = 0;
};

QString RunLine(const QString &text)
{
    // The text is escaped so its colons and spaces match literally, and the trailing $ anchors the
    // number: the pattern for 70001 does not match a line ending in 700012.
    return u"Log \\(common\\): ProcessTerminate Parameters: "_s + QRegularExpression::escape(text) + u"$"_s;
}

QString ErrorLine(const QString &message, std::int64_t pid, std::uint32_t code)
{
    // The pattern stops after "Last error (code):", so whatever text follows the code is not
    // checked.
    return u"Err \\(common\\): Function: ProcessTerminate Message: "_s + QRegularExpression::escape(message) +
           u" Parameters: PID="_s + QString::number(pid) + u" Last error \\("_s + QString::number(code) + u"\\):"_s;
}

TEST(ProcessTerminateTest, EndsAProcessThatRuns)
{
    test::LogCapture log;
    Child child({"/bin/sleep", "60"});
    ASSERT_GT(child.Pid(), 0);

    const QString pid = QString::number(child.Pid());
    EXPECT_TRUE(ProcessTerminate(child.Pid()));
    // Collecting the child here makes its wait status the one produced by ProcessTerminate's kill,
    // not by Child's destructor.
    const int status = child.Collect();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // A SIGKILL status together with exactly one success line shows the process was found running
    // and was ended once.
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), RunLine(u"TerminateProcess success: "_s + pid)), 1);
}

TEST(ProcessTerminateTest, ProcessThatHasEndedIsLeftAlone)
{
    test::LogCapture log;
    Child child({"/bin/sh", "-c", "exit 7"});
    ASSERT_GT(child.Pid(), 0);
    // Wait for the end without collecting it, so the process stays in the table with its exit status.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOWAIT), 0);

    // The process has ended but is still in the table; ProcessTerminate must report success
    // without signalling it.
    EXPECT_TRUE(ProcessTerminate(child.Pid()));
    const QString pid = QString::number(child.Pid());
    const int status = child.Collect();
    // Exit status 7 surviving intact proves no signal reached the ended process.
    ASSERT_TRUE(WIFEXITED(status)) << "the ended process was signalled";
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), RunLine(u"Process already terminated: "_s + pid)), 1);
}

TEST(ProcessTerminateTest, ProcessNumberThatNoProcessHasCountsAsEnded)
{
    test::LogCapture log;
    // Above the largest process number the kernel hands out.
    constexpr std::int64_t kUnused = INT_MAX;
    // A number no process holds counts as success and takes the "already terminated 2" branch
    // rather than the plain one.
    EXPECT_TRUE(ProcessTerminate(kUnused));
    EXPECT_EQ(
        test::LogCapture::Count(log.MainLog(), RunLine(u"Process already terminated 2: "_s + QString::number(kUnused))),
        1);
}

TEST(ProcessTerminateTest, NumbersThatNameGroupsOfProcessesReachNoProcess)
{
    // kill(2) reads 0 as the own process group and -1 as every process; probing sends no signal.
    auto &environment = platform::SystemEnvironment();
    // 1 << 32 and (1 << 32) - 1 do not fit a 32-bit process number; cut to 32 bits they would read
    // as 0 and -1, which kill treats as groups.
    for (const std::int64_t pid :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-2}, std::numeric_limits<std::int64_t>::min(),
          std::int64_t{1} << 32, (std::int64_t{1} << 32) - 1}) {
        EXPECT_EQ(environment.OpenProcess(pid).access, platform::ProcessAccess::NotFound) << pid;
        // Such numbers are neither found nor ended, so no branch mistakes them for a real process.
        EXPECT_FALSE(environment.ProcessHasEnded(pid)) << pid;
    }
}

TEST(ProcessTerminateDeathTest, OwnProcessEndsWithTheStillActiveCodeCutTo8Bits)
{
    // The threadsafe style starts the child from a fresh run of the test binary instead of a plain
    // fork, which suits tests in a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 259 leaves the process; the parent sees its low 8 bits.
    EXPECT_EXIT(ProcessTerminate(getpid()), ::testing::ExitedWithCode(259 & 0xFF), "");
}

TEST(ProcessTerminateDeathTest, ProcessOfAnotherUserIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Distinct exit codes let the parent tell a refusal, an unexpected success and a failed drop
    // of rights apart; only kRefused passes.
    constexpr int kRefused = 0;
    constexpr int kEnded = 1;
    constexpr int kCannotDropRights = 2;
    constexpr uid_t kNobody = 65534;
    constexpr std::int64_t kInit = 1;
    // The child gives up its rights first, so the first process is out of its reach whoever runs the test.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
                std::_Exit(kCannotDropRights);
            std::_Exit(ProcessTerminate(kInit) ? kEnded : kRefused);
        },
        ::testing::ExitedWithCode(kRefused), "");
}

/// A system whose answers each step of a termination reads from a script.
class ScriptedEnvironment final : public platform::Environment
{
public:
    // Each ProcessTerminate step pops one scripted answer from the front; answers left over mean
    // the call took fewer steps than the case describes.
    std::deque<platform::ProcessAccessResult> opens;
    std::deque<bool> ended;
    // Every TerminateProcess call returns this same result, and terminateCodes records the exit
    // code of each call.
    platform::SystemCallResult terminate{true, 0};
    std::vector<int> terminateCodes;

    // These members return empty values; only the three process members below are scripted.
    std::filesystem::path HomeFolder() const override { return {}; }
    std::filesystem::path DocumentsFolder() const override { return {}; }
    std::filesystem::path ApplicationDataFolder() const override { return {}; }
    std::filesystem::path ProgramsFolder() const override { return {}; }
    std::filesystem::path CommonProgramsFolder() const override { return {}; }
    std::filesystem::path ExecutablePath() const override { return {}; }
    std::u16string CurrentUserName() const override { return {}; }
    std::optional<std::uint32_t> AccountId(const std::u16string &) const override { return std::nullopt; }
    bool OpenAddress(const std::u16string &) override { return false; }
    // The tests use process numbers from 70001 upward, so none of them equals this own process
    // number.
    std::int64_t CurrentProcessId() const override { return 1; }

    platform::ProcessAccessResult OpenProcess(std::int64_t) override
    {
        // Running out records a failure but still answers NotFound, so the call under test can end
        // and report.
        EXPECT_FALSE(opens.empty()) << "the process was opened more often than scripted";
        if (opens.empty())
            return {platform::ProcessAccess::NotFound, 0};
        const auto next = opens.front();
        opens.pop_front();
        return next;
    }
    bool ProcessHasEnded(std::int64_t) override
    {
        EXPECT_FALSE(ended.empty()) << "the exit status was asked more often than scripted";
        if (ended.empty())
            return false;
        const bool next = ended.front();
        ended.pop_front();
        return next;
    }
    // The exit code is recorded even when the scripted result is a refusal, so a refused kill
    // still shows up in terminateCodes.
    platform::SystemCallResult TerminateProcess(std::int64_t, int exitCode) override
    {
        terminateCodes.push_back(exitCode);
        return terminate;
    }
};

// ProcessExists answers the same fixed value for every number, and ListProcesses always gives no
// list.
class ListedProcesses final : public platform::ProcessLister
{
public:
    explicit ListedProcesses(bool listed) : m_listed(listed) {}
    std::optional<std::vector<platform::ProcessEntry>> ListProcesses() override { return std::nullopt; }
    bool ProcessExists(std::int64_t) override { return m_listed; }

private:
    bool m_listed;
};

// The paths a real process reaches only by racing with its end or with its owner's rights.
TEST(ProcessTerminateTest, EveryOutcomeIsLoggedWithTheProcessNumber)
{
    using platform::ProcessAccess;
    constexpr platform::ProcessAccessResult kGranted{ProcessAccess::Granted, 0};
    // The second value is the code an error line must report, as in "second look refused while
    // listed", which expects code 1 from kDenied.
    constexpr platform::ProcessAccessResult kDenied{ProcessAccess::Denied, 1};
    constexpr platform::ProcessAccessResult kGone{ProcessAccess::NotFound, 3};
    constexpr platform::ProcessAccessResult kFailed{ProcessAccess::Failed, 12};
    constexpr platform::SystemCallResult kKilled{true, 0};
    constexpr platform::SystemCallResult kKillRefused{false, 38};

    struct Case
    {
        const char *name;
        std::deque<platform::ProcessAccessResult> opens;
        std::deque<bool> ended;
        platform::SystemCallResult terminate;
        bool listed;
        bool expected;
        QString runText; // the run line's text before the number; empty when an error line is expected
        QString errorMessage;
        std::uint32_t errorCode;
        bool killed;
    };
    // Each opens entry answers one OpenProcess call and each ended entry one ProcessHasEnded call,
    // and killed says whether TerminateProcess was reached. For example, "kill refused, still
    // there" opens twice, finds the process not ended twice, has the kill refused, opens a third
    // time and finds it listed, so it returns false with error code 38.
    const Case cases[] = {
        {"refused at once", {kDenied}, {}, kKilled, true, false, u"Access denied: "_s, {}, 0, false},
        {"gone at once", {kGone}, {}, kKilled, true, true, u"Process already terminated 2: "_s, {}, 0, false},
        {"failed at once", {kFailed}, {}, kKilled, true, true, u"Process already terminated 2: "_s, {}, 0, false},
        {"ended at once", {kGranted}, {true}, kKilled, true, true, u"Process already terminated: "_s, {}, 0, false},
        {"gone before the second look",
         {kGranted, kGone},
         {false},
         kKilled,
         true,
         true,
         u"EnumWindowsProc success: "_s,
         {},
         0,
         false},
        {"second look refused while listed",
         {kGranted, kDenied},
         {false},
         kKilled,
         true,
         false,
         {},
         u"Can't open process"_s,
         1,
         false},
        {"second look failed, no longer listed",
         {kGranted, kFailed},
         {false},
         kKilled,
         false,
         true,
         u"Process already stopped"_s,
         {},
         0,
         false},
        {"ended before the kill",
         {kGranted, kGranted},
         {false, true},
         kKilled,
         true,
         true,
         u"EnumWindowsProc success: "_s,
         {},
         0,
         false},
        {"killed",
         {kGranted, kGranted},
         {false, false},
         kKilled,
         true,
         true,
         u"TerminateProcess success: "_s,
         {},
         0,
         true},
        {"kill refused, still there",
         {kGranted, kGranted, kGranted},
         {false, false},
         kKillRefused,
         true,
         false,
         {},
         u"Can't terminate process"_s,
         38,
         true},
        {"kill refused, gone meanwhile",
         {kGranted, kGranted, kGone},
         {false, false},
         kKillRefused,
         true,
         true,
         u"EnumWindowsProc success: "_s,
         {},
         0,
         true},
        {"kill refused, no longer listed",
         {kGranted, kGranted, kGranted},
         {false, false},
         kKillRefused,
         false,
         true,
         u"EnumWindowsProc success: "_s,
         {},
         0,
         true},
    };

    test::LogCapture log;
    // The first case runs with 70001.
    std::int64_t pid = 70000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++pid; // a number of its own keeps each line apart from the last and from the repeat filter
        // A fresh environment for each case keeps answers a case left unused from feeding the next
        // one.
        ScriptedEnvironment environment;
        environment.opens = c.opens;
        environment.ended = c.ended;
        environment.terminate = c.terminate;
        ListedProcesses processes(c.listed);

        EXPECT_EQ(ProcessTerminate(pid, environment, processes), c.expected);
        EXPECT_TRUE(environment.opens.empty()) << "scripted answers were not asked for";
        EXPECT_TRUE(environment.ended.empty()) << "scripted answers were not asked for";
        // A reached kill must pass exit code 259 exactly once; a case that never kills must leave
        // the list empty.
        EXPECT_EQ(environment.terminateCodes, c.killed ? std::vector<int>{259} : std::vector<int>{});

        // The capture lives across all cases, so lines pile up; the number of its own is what
        // singles out this case's line.
        const QStringList lines = log.MainLog();
        if (!c.runText.isEmpty()) {
            EXPECT_EQ(test::LogCapture::Count(lines, RunLine(c.runText + QString::number(pid))), 1);
        } else {
            const QString line = ErrorLine(c.errorMessage, pid, c.errorCode);
            EXPECT_EQ(test::LogCapture::Count(lines, line), 1);
            // The error line must also form exactly one error block in the captured log.
            EXPECT_EQ(log.ErrorBlocks(line), 1);
        }
        // Non-digits on both sides of the number keep the line for 70001 from also counting one
        // for 700010.
        EXPECT_EQ(test::LogCapture::Count(lines, u"ProcessTerminate.*\\D"_s + QString::number(pid) + u"(\\D|$)"_s), 1)
            << "exactly one line per call";
    }
}

} // namespace
} // namespace corvane
