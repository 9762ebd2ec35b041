// The entry of a crash by a fatal signal: the last lines of the main log it lists, and how the next start
// completes it with the located call stack and tells the user, leaving alone what is not as the handler wrote it.

#include "diagnostics/crash_record.h"

#include "capture_test_support.h"
#include "diagnostics/unhandled_exceptions.h"
#include "diagnostics/user_notice.h"
#include "platform/exceptions.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::CaptureBench;
using test::HasText;
using ::testing::Contains;
using ::testing::Not;

const QString LocatedHeading = u"Call stack with source lines, looked up at the next start:"_s;

// In the first page, which is never mapped; not null, so that a sanitizer's null check lets the write fault.
volatile int *volatile UnmappedTarget = reinterpret_cast<volatile int *>(0x10);
volatile int AfterTheCall = 0;

// The faulting write is on CrashLine, the call of the function that faults on CallLine.
constexpr int CrashLine = __LINE__ + 3;
[[gnu::noinline]] void CrashHere()
{
    *UnmappedTarget = 1;
}

constexpr int CallLine = __LINE__ + 3;
[[gnu::noinline]] void CallCrashHere()
{
    CrashHere();
    // Work after the call keeps it a call, not a jump, so this frame stays on the stack.
    AfterTheCall = AfterTheCall + 1;
}

fs::path PathOf(const QString &name)
{
    return fs::path(QFile::encodeName(name).toStdString());
}

std::string FileBytes(const QString &name)
{
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CrashRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetUserNotices(); }
    void TearDown() override { ResetUserNotices(); }

    // Lets a child of this process crash where CrashHere faults, with the handlers of a running program.
    void CrashAChild()
    {
        TExceptClass except(m_bench.writer, m_bench.clock);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // No core file from a crash the test asked for.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            CallCrashHere();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not crash";
    }

    fs::path Marker() const { return platform::CrashMarkerFile(PathOf(m_bench.ErrorLog())); }

    CaptureBench m_bench;
};

TEST_F(CrashRecordTest, EntryListsTheLastLinesOfTheMainLogSavedOrNot)
{
    m_bench.writer.CommonLogRunEvent(u"Saved line"_s);
    m_bench.writer.SaveAllLogs(false);
    // Still in memory when the signal comes: the log thread writes it only later.
    m_bench.writer.CommonLogRunEvent(u"Waiting line"_s);
    ASSERT_NO_FATAL_FAILURE(CrashAChild());

    const QStringList entry = m_bench.EntryFor(u"SIGSEGV"_s);
    const qsizetype heading = entry.indexOf(u"Last log entries:"_s);
    const qsizetype stack = entry.indexOf(u"Call stack: "_s);
    ASSERT_EQ(heading, 2) << entry.join(u'\n').toStdString();
    ASSERT_GT(stack, heading);
    const QStringList lastLines = entry.mid(heading + 1, stack - heading - 1);
    EXPECT_THAT(lastLines, Contains(HasText(u" Log (common): Saved line"_s)));
    ASSERT_FALSE(lastLines.isEmpty());
    EXPECT_TRUE(lastLines.back().endsWith(u" Log (common): Waiting line"_s)) << lastLines.back().toStdString();
    EXPECT_LE(lastLines.size(), 21);
}

TEST_F(CrashRecordTest, NextStartNamesFunctionAndLineOfEachFrameAndTellsTheUserOnce)
{
    ASSERT_NO_FATAL_FAILURE(CrashAChild());
    ASSERT_TRUE(fs::exists(Marker()));
    const QStringList before = m_bench.EntryFor(u"SIGSEGV"_s);

    const std::optional<CrashRecord> record = CompleteCrashRecord(m_bench.writer);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->completed);
    EXPECT_EQ(record->signalName, u"SIGSEGV"_s);
    EXPECT_FALSE(fs::exists(Marker()));

    const QStringList entry = m_bench.EntryFor(u"SIGSEGV"_s);
    const qsizetype located = entry.indexOf(LocatedHeading);
    ASSERT_GT(located, 0) << entry.join(u'\n').toStdString();
    // The raw frames stay as the handler wrote them; the located ones follow, one for each, before the separators.
    EXPECT_EQ(entry.mid(0, located), before.mid(0, before.size() - 2));
    EXPECT_EQ(entry.size(), before.size() + 1 + record->frames);
    EXPECT_EQ(entry.mid(entry.size() - 2), QStringList({test::EntrySeparator, test::EntrySeparator}));
    const QString file = u" in file "_s;
    EXPECT_THAT(entry[located + 1], HasText(u"CrashHere() at "_s + QString::number(CrashLine) + file))
        << "the faulting instruction itself is looked up";
    EXPECT_THAT(entry[located + 1], HasText(u"crash_record_test.cpp"_s));
    EXPECT_THAT(entry[located + 2], HasText(u"CallCrashHere() at "_s + QString::number(CallLine) + file))
        << "a return address is looked up inside its call, not at the line after it";
    EXPECT_GE(record->framesLocated, 2);

    const std::vector<UserNotice> told = UserNoticesTold();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(QString::fromStdU16String(told[0].subject), m_bench.ErrorLog());
    EXPECT_THAT(QString::fromStdU16String(told[0].reason),
                HasText(u"ended unexpectedly the last time it ran (Segmentation fault)"_s));

    EXPECT_FALSE(CompleteCrashRecord(m_bench.writer).has_value()) << "told once";
    EXPECT_EQ(m_bench.EntryFor(u"SIGSEGV"_s), entry);
}

TEST_F(CrashRecordTest, EntriesWrittenAfterTheCrashStayWhole)
{
    ASSERT_NO_FATAL_FAILURE(CrashAChild());
    QStringList later{u"Written by the next start"_s, test::EntrySeparator, test::EntrySeparator};
    m_bench.writer.SaveLogToFile(m_bench.ErrorLog(), later);

    ASSERT_TRUE(CompleteCrashRecord(m_bench.writer).value().completed);
    const QStringList lines = test::FileLines(m_bench.ErrorLog());
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({u"Written by the next start"_s, test::EntrySeparator, test::EntrySeparator}));
    EXPECT_EQ(lines.count(LocatedHeading), 1);
}

TEST_F(CrashRecordTest, ModuleReplacedSinceTheCrashIsNotLookedUp)
{
    ASSERT_NO_FATAL_FAILURE(CrashAChild());
    // As if this program had been built anew after the crash.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    fs::last_write_time(Marker(), fs::last_write_time(program) - std::chrono::hours(1));

    ASSERT_TRUE(CompleteCrashRecord(m_bench.writer).value().completed);
    const QStringList entry = m_bench.EntryFor(u"SIGSEGV"_s);
    EXPECT_THAT(entry, Not(Contains(HasText(u"CrashHere()"_s))));
    EXPECT_THAT(entry, Contains(LocatedHeading));
}

// A marker that names no crash's entry: the user still hears of the crash, the error log is not touched.
struct DamagedMarker
{
    const char *name;
    const char *marker;
    bool eraseLog;
};

class DamagedCrashRecordTest : public CrashRecordTest, public ::testing::WithParamInterface<DamagedMarker>
{};

TEST_P(DamagedCrashRecordTest, ErrorLogIsLeftAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(CrashAChild());
    if (GetParam().eraseLog)
        fs::remove(PathOf(m_bench.ErrorLog()));
    if (GetParam().marker != nullptr)
        std::ofstream(Marker(), std::ios::binary | std::ios::trunc) << GetParam().marker;
    const std::string before = FileBytes(m_bench.ErrorLog());

    const std::optional<CrashRecord> record = CompleteCrashRecord(m_bench.writer);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->completed);
    EXPECT_EQ(FileBytes(m_bench.ErrorLog()), before);
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_EQ(UserNoticesTold().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, DamagedCrashRecordTest,
    ::testing::Values(DamagedMarker{"NotANumber", "twelve\n", false}, DamagedMarker{"Empty", "", false},
                      DamagedMarker{"InsideTheByteOrderMark", "1\n", false},
                      DamagedMarker{"PastTheEnd", "999999999\n", false},
                      DamagedMarker{"InTheMiddleOfALine", "6\n", false}, DamagedMarker{"ErrorLogGone", nullptr, true}),
    [](const ::testing::TestParamInfo<DamagedMarker> &info) { return std::string(info.param.name); });

TEST(CrashRecordWithoutCrashTest, NothingWaitsWithoutAMarker)
{
    ResetUserNotices();
    CaptureBench bench;
    EXPECT_FALSE(CompleteCrashRecord(bench.writer).has_value());
    EXPECT_TRUE(UserNoticesTold().empty());
}

} // namespace
} // namespace corvane
