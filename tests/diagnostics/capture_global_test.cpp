// The handler of unhandled exceptions, the error dialog behind its seam, and crashes by fatal signals.

#include "diagnostics/unhandled_exceptions.h"

#include "capture_test_support.h"
#include "diagnostics/locale_format.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::CaptureBench;
using ::testing::Contains;
using ::testing::ElementsAre;

// Shape of a raw stack frame line: a parenthesized address of at least eight uppercase hex digits,
// then a non-empty braced text. Both the unhandled-exception and signal tests check every line
// after the first line of the global error file against it.
const QRegularExpression FrameLine(u"^\\([0-9A-F]{8,}\\)\\{[^}]+\\}"_s);

// Stands in for the error dialog: records what it was asked to show and can act while it is "up".
class FakeErrorDialog final : public ErrorDialogView
{
public:
    // Counts as showing both while ShowModal runs and when a test marks the dialog visible, so the
    // handler sees it as up either way.
    bool IsShowing() const override { return m_modal || visible; }
    // The message is recorded before anything can fail, so it counts as shown even when showing
    // then throws.
    void ShowModal(const QString &message) override
    {
        shown.append(message);
        m_modal = true;
        if (whileShown)
            whileShown();
        m_modal = false;
        // Throwing only after m_modal is reset mimics a dialog that could not be shown, without
        // leaving IsShowing stuck at true.
        if (failShowing)
            throw std::runtime_error("cannot show");
    }

    QStringList shown;
    bool visible = false;
    bool failShowing = false;
    // Runs inside ShowModal while the dialog counts as showing; tests use it to snapshot files or
    // raise a nested error at that moment.
    std::function<void()> whileShown;

private:
    bool m_modal = false;
};

// noinline keeps this a separate frame, so the recorded stack can be checked to start in
// ThrowUnhandled.
[[gnu::noinline]] void ThrowUnhandled(const char *message)
{
    throw std::runtime_error(message);
}

class GlobalExceptionTest : public ::testing::Test
{
protected:
    GlobalExceptionTest()
    {
        // Ownership passes with the returned unique_ptr, so m_dialog stays valid only while its
        // receiver keeps the dialog; the counter shows whether dialogs are made or reused.
        m_except.SetErrorDialogFactory([this] {
            ++m_dialogsMade;
            auto dialog = std::make_unique<FakeErrorDialog>();
            m_dialog = dialog.get();
            return dialog;
        });
    }

    // What the application's notify does with an exception that escaped an event handler.
    void RaiseUnhandled(const char *message)
    {
        // The stack the tests expect comes from the throw inside ThrowUnhandled, not from this
        // catch.
        try {
            ThrowUnhandled(message);
        } catch (...) {
            m_except.GlobalException(nullptr, std::current_exception());
        }
    }

    // First line of the global error file: the stamp, a colon and space, then the message. The
    // clock stands still, so the stamp matches at any call.
    QString GlobalLine(const QString &message) const { return m_bench.Stamp() + u": "_s + message; }
    // Rebuilds a main-log line from the fake clock's instant, as milliseconds since the epoch
    // shown in local long-time format, followed by the category and text.
    QString RunLine(const QString &text) const
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_bench.clock.Now().time_since_epoch());
        return LongTimeText(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime)) + u" Log (common): "_s + text;
    }

    CaptureBench m_bench;
    // Declared after m_bench, so the writer and clock it holds by reference already exist.
    TExceptClass m_except{m_bench.writer, m_bench.clock};
    FakeErrorDialog *m_dialog = nullptr;
    int m_dialogsMade = 0;
};

TEST_F(GlobalExceptionTest, UnhandledOnTheMainThreadWritesEverythingThenShowsTheDialog)
{
    // Filled inside whileShown, so they show what was on disk before the dialog appeared, not
    // after the handler returned.
    QStringList errorLogAtShow, globalAtShow, mainLogAtShow;
    bool inHandlerAtShow = false;
    m_bench.writer.CommonLogRunEvent(u"Working"_s);
    // This factory snapshots the files and the in-handler flag at show time; unlike the fixture's,
    // it does not count dialogs.
    m_except.SetErrorDialogFactory([&] {
        auto dialog = std::make_unique<FakeErrorDialog>();
        dialog->whileShown = [&] {
            errorLogAtShow = test::FileLines(m_bench.ErrorLog());
            globalAtShow = test::FileLines(m_bench.GlobalErrorFile());
            mainLogAtShow = test::FileLines(m_bench.MainLog());
            inHandlerAtShow = m_except.InHandler();
        };
        m_dialog = dialog.get();
        return dialog;
    });

    RaiseUnhandled("disk on fire");

    ASSERT_NE(m_dialog, nullptr);
    EXPECT_THAT(m_dialog->shown, ElementsAre(u"disk on fire"_s));
    // Set while the dialog is up and cleared once the handler returns.
    EXPECT_TRUE(inHandlerAtShow);
    EXPECT_FALSE(m_except.InHandler());

    EXPECT_THAT(errorLogAtShow, Contains(test::HasText(u" Exception std::runtime_error occured in "_s)))
        << "the entry was written at the throw";
    // At least the message line and one frame.
    ASSERT_GE(globalAtShow.size(), 2);
    EXPECT_EQ(globalAtShow[0], GlobalLine(u"disk on fire"_s));
    for (const QString &frame : globalAtShow.mid(1))
        EXPECT_TRUE(FrameLine.match(frame).hasMatch()) << frame.toStdString();
    EXPECT_TRUE(globalAtShow[1].contains(u"ThrowUnhandled"_s)) << "the stack of the unhandled exception";
    // The global file starts with the UTF-16LE byte order mark.
    EXPECT_EQ(test::FileStart(m_bench.GlobalErrorFile(), 2), "\xFF\xFE");

    // The line after the handler's run line must be the start of SaveAllLogs, showing the main log
    // was flushed before the dialog.
    const QString handlerLine = RunLine(u"GlobalException: disk on fire Parameters: See error.log"_s);
    const qsizetype at = mainLogAtShow.indexOf(handlerLine);
    ASSERT_GE(at, 0) << "the main log was written before the dialog: " << mainLogAtShow.join(u'\n').toStdString();
    EXPECT_EQ(mainLogAtShow.value(at + 1), RunLine(u"SaveAllLogs begin"_s));
}

TEST_F(GlobalExceptionTest, SecondUnhandledWhileTheDialogIsUpIsOnlyRecorded)
{
    // Makes the dialog once; clearing its list afterwards leaves only what the third error shows.
    RaiseUnhandled("first");
    ASSERT_NE(m_dialog, nullptr);
    // While the third error's dialog is up, a nested second error arrives; it must be recorded
    // without being shown.
    m_dialog->whileShown = [this] { RaiseUnhandled("second"); };
    m_dialog->shown.clear();

    RaiseUnhandled("third");

    EXPECT_THAT(m_dialog->shown, ElementsAre(u"third"_s)) << "the message shown is not replaced";
    EXPECT_EQ(m_dialogsMade, 1) << "the dialog is made once and reused";
    const QString errorLog = test::FileLines(m_bench.ErrorLog()).join(u'\n');
    EXPECT_TRUE(errorLog.contains(u"Message: second"_s)) << "its entry is written all the same";
    // The nested error does not overwrite the global file's first line, which stays with the third
    // error.
    EXPECT_EQ(test::FileLines(m_bench.GlobalErrorFile()).value(0), GlobalLine(u"third"_s));
    // Flushes to disk so the main log can be checked for the nested error's missing run line.
    m_bench.writer.SaveAllLogs(false);
    EXPECT_FALSE(test::FileLines(m_bench.MainLog()).join(u'\n').contains(u"GlobalException: second"_s));
}

TEST_F(GlobalExceptionTest, VisibleDialogIsNotShownAgainButTheErrorIsHandled)
{
    RaiseUnhandled("first");
    ASSERT_NE(m_dialog, nullptr);
    // As if the dialog were still open: IsShowing is true without any ShowModal running.
    m_dialog->visible = true;

    RaiseUnhandled("while visible");

    EXPECT_THAT(m_dialog->shown, ElementsAre(u"first"_s));
    EXPECT_EQ(test::FileLines(m_bench.GlobalErrorFile()).value(0), GlobalLine(u"while visible"_s));
    EXPECT_THAT(test::FileLines(m_bench.MainLog()),
                Contains(RunLine(u"GlobalException: while visible Parameters: See error.log"_s)));
}

TEST_F(GlobalExceptionTest, OnAnotherThreadOnlyTheFileAndAnErrorLine)
{
    // The thread is joined before any check, so all its writes have finished.
    std::thread([this] { RaiseUnhandled("worker failed"); }).join();

    // Off the main thread, no dialog is made; only the global file and an error line naming the
    // thread case.
    EXPECT_EQ(m_dialogsMade, 0);
    EXPECT_FALSE(m_except.InHandler());
    const QStringList global = test::FileLines(m_bench.GlobalErrorFile());
    ASSERT_GE(global.size(), 2);
    EXPECT_EQ(global[0], GlobalLine(u"worker failed"_s));
    EXPECT_THAT(test::FileLines(m_bench.ErrorLog()),
                Contains(test::HasText(u" Err (common): Function: GlobalException Message: worker failed "
                                       u"Parameters: non main thread"_s)));
}

TEST_F(GlobalExceptionTest, EscapedFromALogCallNoDialogAndTheLoggerIsIdleAgain)
{
    try {
        ThrowUnhandled("inside a log call");
    } catch (...) {
        // As if it had escaped while a line was being composed.
        m_bench.writer.SetLoggerIdle(false);
        m_except.GlobalException(nullptr, std::current_exception());
    }

    EXPECT_EQ(m_dialogsMade, 0);
    // The handler makes the logger idle again and still writes both files, without a dialog.
    EXPECT_TRUE(m_bench.writer.LoggerIdle());
    EXPECT_EQ(test::FileLines(m_bench.GlobalErrorFile()).value(0), GlobalLine(u"inside a log call"_s));
    EXPECT_THAT(test::FileLines(m_bench.ErrorLog()),
                Contains(test::HasText(u" Err (common): Function: GlobalException Message: inside a log call "
                                       u"Parameters: See error.log"_s)));
}

TEST_F(GlobalExceptionTest, DialogThatCannotBeShownIsLoggedAndTheNextErrorShowsItAgain)
{
    RaiseUnhandled("first");
    ASSERT_NE(m_dialog, nullptr);
    // From here ShowModal records each message and then throws.
    m_dialog->failShowing = true;
    RaiseUnhandled("second");
    EXPECT_THAT(test::FileLines(m_bench.ErrorLog()),
                Contains(test::HasText(u" Err (common): Function: GlobalException Message: ShowModal fail"_s)));
    // The failure is logged and the in-handler flag is not left set.
    EXPECT_FALSE(m_except.InHandler());

    m_dialog->failShowing = false;
    RaiseUnhandled("third");
    // "second" is listed because ShowModal records before throwing; the dialog made for "first" is
    // reused afterwards.
    EXPECT_THAT(m_dialog->shown, ElementsAre(u"first"_s, u"second"_s, u"third"_s));
}

TEST_F(GlobalExceptionTest, WithoutARecordedStackTheGlobalFileIsLeftAlone)
{
    try {
        ThrowUnhandled("tracked");
    } catch (...) {
        // Writes the global file straight from the stack recorded at this throw, without the rest
        // of the handler.
        m_except.SaveGlobalErrorState(std::current_exception());
    }
    ASSERT_EQ(test::FileLines(m_bench.GlobalErrorFile()).value(0), GlobalLine(u"tracked"_s));

    // With tracking off, the next throw records no stack, so the file keeps the "tracked" line.
    m_bench.handler.SetStackTrackingEnable(false);
    try {
        ThrowUnhandled("untracked");
    } catch (...) {
        m_except.SaveGlobalErrorState(std::current_exception());
    }
    EXPECT_EQ(test::FileLines(m_bench.GlobalErrorFile()).value(0), GlobalLine(u"tracked"_s));
}

// ---- Crashes, each in a child process ----

// In the first page, which is never mapped; not null, so that a sanitizer's null check lets the write fault.
constexpr std::uintptr_t UnmappedAddress = 0x10;

[[gnu::noinline]] void WriteToUnmappedMemory()
{
    // Volatile on both the pointer and its target keeps the compiler from dropping the load of the
    // address or the faulting store.
    volatile int *volatile target = reinterpret_cast<volatile int *>(UnmappedAddress);
    *target = 1;
}

// One fatal-signal case: the name shown in the entry, the signal number, the message expected in
// both files and the function that causes it.
struct Crash
{
    const char *name;
    int signal;
    const char *message;
    void (*cause)();
};

class FatalSignalTest : public ::testing::TestWithParam<Crash>
{};

TEST_P(FatalSignalTest, CrashLeavesTheGlobalErrorFileAndAnEntry)
{
    const Crash crash = GetParam();
    // Set up before fork, so the child inherits the installed handlers and the temporary folder,
    // and the parent reads the files after the child dies.
    CaptureBench bench;
    TExceptClass except(bench.writer, bench.clock);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // No core file from a crash the test asked for.
        const rlimit noCore{0, 0};
        // Zero core-file limit, only in the child.
        setrlimit(RLIMIT_CORE, &noCore);
        crash.cause();
        // Reached only if cause returned; _exit runs no atexit handlers or static destructors in
        // the child.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's own handler comes next and ends the process its own way.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#else
    // The process must still die of the same signal after the handler has written its files.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), crash.signal) << "the signal's own action ends the process";
#endif

    // Only the leading date and time shape is checked on this path, not the fake clock's value.
    const QRegularExpression moment(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"_s);
    const QString message = QString::fromLatin1(crash.message);
    const QStringList global = test::FileLines(bench.GlobalErrorFile());
    ASSERT_GE(global.size(), 2);
    EXPECT_TRUE(moment.match(global[0]).hasMatch()) << global[0].toStdString();
    EXPECT_TRUE(global[0].endsWith(u": "_s + message)) << global[0].toStdString();
    for (const QString &frame : global.mid(1))
        EXPECT_TRUE(FrameLine.match(frame).hasMatch()) << frame.toStdString();
    EXPECT_EQ(test::FileStart(bench.GlobalErrorFile(), 2), "\xFF\xFE");

    const QString signalName = QString::fromLatin1(crash.name);
    const QStringList entry = bench.EntryFor(signalName);
    // At least: entry start, message, heading, call stack line, one frame and two separators.
    ASSERT_GE(entry.size(), 7);
    // The captured address is the faulting instruction, which the first stack frame must begin
    // with.
    const QRegularExpression first(u" Exception "_s + signalName + u" occured at address ([0-9A-F]{8,})$"_s);
    const QRegularExpressionMatch place = first.match(entry[0]);
    ASSERT_TRUE(place.hasMatch()) << entry[0].toStdString();
    EXPECT_TRUE(moment.match(entry[0]).hasMatch()) << entry[0].toStdString();
    EXPECT_EQ(entry[1], u"Message: "_s + message);
    EXPECT_EQ(entry[2], u"Last log entries:"_s);
    const qsizetype stack = entry.indexOf(u"Call stack: "_s);
    // The call stack line must come after the "Last log entries:" heading.
    ASSERT_GT(stack, 2);
    ASSERT_LT(stack + 1, entry.size());
    EXPECT_TRUE(entry[stack + 1].startsWith(u"("_s + place.captured(1) + u"){"_s))
        << "the stack starts at the faulting instruction: " << entry[stack + 1].toStdString();
    EXPECT_EQ(entry.mid(entry.size() - 2), QStringList({test::EntrySeparator, test::EntrySeparator}));
}

// Each case is named by its signal; SIGBUS and SIGFPE are raised directly rather than caused by a
// fault.
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest,
                         ::testing::Values(Crash{"SIGSEGV", SIGSEGV, "Segmentation fault", WriteToUnmappedMemory},
                                           Crash{"SIGABRT", SIGABRT, "Aborted", [] { std::abort(); }},
                                           Crash{"SIGBUS", SIGBUS, "Bus error", [] { std::raise(SIGBUS); }},
                                           Crash{"SIGFPE", SIGFPE, "Floating point exception",
                                                 [] { std::raise(SIGFPE); }}),
                         [](const ::testing::TestParamInfo<Crash> &info) { return std::string(info.param.name); });

// A null new-action pointer makes sigaction only read the current action, before, during and after
// one handler object's life.
TEST(FatalSignalHandlersTest, RemovedWithTheHandlerObject)
{
    struct sigaction before
    {};
    sigaction(SIGSEGV, nullptr, &before);
    {
        CaptureBench bench;
        TExceptClass except(bench.writer, bench.clock);
        struct sigaction during
        {};
        sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    }
    struct sigaction after
    {};
    sigaction(SIGSEGV, nullptr, &after);
    // Once the object is destroyed, the action from before it is back in place.
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

} // namespace
} // namespace corvane
