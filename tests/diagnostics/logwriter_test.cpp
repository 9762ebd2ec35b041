// The log writer: its files, its thread, repeats, the error block and closing.

#include "logwriter_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {
TEST_F(LogWriterTest, MainLogIsUtf16LeWithOneMarkAndCrLf)
{
    m_writer.CommonLogRunEvent(u"ShutdownTimer"_s);
    m_writer.CommonLogRunEvent(u"shutdown_manager.FillForm"_s, u"Total actions=2"_s);
    m_writer.SaveAllLogs(false);

    const std::string first = "\xFF\xFE" + Utf16Le(Run(u"ShutdownTimer"_s) + u"\r\n"_s) +
                              Utf16Le(Run(u"shutdown_manager.FillForm Parameters: Total actions=2"_s) + u"\r\n"_s) +
                              Utf16Le(Flushed() + u"\r\n"_s);
    EXPECT_EQ(FileBytes(MainLog()), first);

    // Moving the fake clock 61 seconds changes what Run computes, so the appended lines must carry
    // the new time.
    m_clock.Advance(std::chrono::seconds(61));
    m_writer.CommonLogRunEvent(u"Later \u00E9\U0001F600"_s);
    m_writer.SaveAllLogs(false);
    EXPECT_EQ(FileBytes(MainLog()),
              first + Utf16Le(Run(u"Later \u00E9\U0001F600"_s) + u"\r\n"_s) + Utf16Le(Flushed() + u"\r\n"_s))
        << "appending adds no second byte order mark and stamps the new time";
}

TEST_F(LogWriterTest, CallersDoNotWriteTheMainLog)
{
    // With ManualTiming the thread cannot write within the test, so a missing file shows the
    // calling thread did not write either.
    m_writer.CommonLogRunEvent(u"Queued"_s);
    EXPECT_TRUE(m_writer.HasLogThread()) << "the first accepted line starts the thread";
    EXPECT_FALSE(QFile::exists(MainLog())) << "a logged line waits in memory for the writer";
}

TEST_F(LogWriterTest, BackgroundThreadWritesWithoutBeingAsked)
{
    // The writer uses its own 5 ms and 20 ms timing so its thread writes soon. The loop polls
    // every 10 ms, up to 500 times, about five seconds in all.
    test::FakeClock clock(test::LocalMoment(2026, 3, 1, 9, 0, 0));
    LogWriter writer(clock, LogWriterTiming{std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
    writer.SetLogFolder(m_folder);
    writer.CommonLogRunEvent(u"By the thread"_s);
    QStringList lines;
    for (int attempt = 0; attempt < 500 && lines.isEmpty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = FileLines(MainLog());
    }
    // Exactly one line is expected: the thread's own write adds no "SaveAllLogs begin" line,
    // unlike an explicit SaveAllLogs.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(RunPrefix + u"By the thread"_s));
}

// The wake-ups of the log writer's threads so far: the voluntary context switches of every thread named after it.
long LogThreadWakeups()
{
    // Reads Linux's /proc/self/task. A thread whose comm or status file cannot be opened, or whose
    // name differs, adds nothing to the total.
    long total = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "corvane-log")
            continue;
        QFile status(tasks.filePath(task + u"/status"_s));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

// With nothing to write the thread sleeps without a time-out, however short its intervals; a new line wakes it.
TEST_F(LogWriterTest, AQuietWriterSleepsUntilALineComes)
{
    test::FakeClock clock(test::LocalMoment(2026, 3, 1, 9, 0, 0));
    constexpr auto Interval = std::chrono::milliseconds(5);
    LogWriter writer(clock, LogWriterTiming{Interval, 4 * Interval});
    writer.SetLogFolder(m_folder);
    const auto waitForLines = [this](int count) {
        QStringList lines;
        for (int attempt = 0; attempt < 500 && lines.size() < count; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines = FileLines(MainLog());
        }
        return lines.size();
    };
    writer.CommonLogRunEvent(u"First"_s);
    ASSERT_EQ(waitForLines(1), 1);
    // Waits fifty intervals so the write is done and the thread has gone idle before counting
    // starts.
    std::this_thread::sleep_for(10 * Interval); // the thread goes to sleep after writing

    const long before = LogThreadWakeups();
    std::this_thread::sleep_for(60 * Interval);
    // Sixty 5 ms intervals pass between the counts, and at most two wake-ups are allowed.
    EXPECT_LE(LogThreadWakeups() - before, 2) << "an interval-driven thread would have woken about 60 times";

    writer.CommonLogRunEvent(u"Second"_s);
    // The second line must still arrive, which shows the sleeping thread was woken by the new
    // line.
    EXPECT_EQ(waitForLines(2), 2);
}

TEST_F(LogWriterTest, DestroyingTheWriterWritesWhatIsQueued)
{
    {
        // ManualTiming writes nothing before the scope ends, so the line in the file comes from
        // the destructor. No flush line appears, unlike with SaveAllLogs.
        LogWriter writer(m_clock, ManualTiming);
        writer.SetLogFolder(m_folder);
        writer.CommonLogRunEvent(u"Last words"_s);
    }
    EXPECT_THAT(FileLines(MainLog()), ElementsAre(Run(u"Last words"_s)));
}

TEST_F(LogWriterTest, RepeatedLineIsSummarisedBeforeTheNextDifferentOne)
{
    // The first of four identical lines is written; the other three are only counted. The count is
    // written as an unstamped "Multiple logs" line once a different line arrives.
    for (int i = 0; i < 4; ++i)
        m_writer.CommonLogRunEvent(u"ShutdownTimer"_s);
    m_writer.CommonLogRunEvent(u"Other"_s);
    m_writer.SaveAllLogs(false);
    EXPECT_THAT(FileLines(MainLog()),
                ElementsAre(Run(u"ShutdownTimer"_s), u"Multiple logs: Log (common): ShutdownTimer Count: 3"_s,
                            Run(u"Other"_s), Flushed()));
}

TEST_F(LogWriterTest, ErrorRepeatsSurviveOrdinaryLinesInBetween)
{
    const QString error = u" Err (common): Function: Load"_s;
    m_writer.CommonLogErrorEvent(u"Load"_s, QString(), QString());
    m_writer.CommonLogRunEvent(u"A"_s);
    // The second Load error repeats the last error even though "A" came between, so it is not
    // written again. Its count appears just before the flush line of that error call. The "A"
    // after that flush is written anew, since the last line was the flush line.
    m_writer.CommonLogErrorEvent(u"Load"_s, QString(), QString());
    m_writer.CommonLogRunEvent(u"A"_s);
    m_writer.CommonLogRunEvent(u"A"_s);
    m_writer.CommonLogRunEvent(u"B"_s);
    m_writer.SaveAllLogs(false);
    EXPECT_EQ(m_writer.LastErrorText(), error);
    // Each error call also flushes (its block needs the current main log), which adds the "SaveAllLogs begin"
    // lines; their own repeats are summarised like any other.
    EXPECT_THAT(FileLines(MainLog()),
                ElementsAre(Stamp() + error, Flushed(), Run(u"A"_s), u"Multiple errors:"_s + error + u" Count: 1"_s,
                            Flushed(), Run(u"A"_s), u"Multiple logs: Log (common): A Count: 1"_s, Run(u"B"_s),
                            Flushed()));
}

TEST_F(LogWriterTest, PendingRepeatCountIsWrittenWhenTheLogsClose)
{
    // Of three Ticks, the first is written and two are counted. With the writer terminating,
    // closing writes the pending count but adds no "SaveAllLogs begin" line of its own.
    m_writer.CommonLogRunEvent(u"Tick"_s);
    m_writer.CommonLogRunEvent(u"Tick"_s);
    m_writer.CommonLogRunEvent(u"Tick"_s);
    m_writer.MarkApplicationTerminating();
    m_writer.CloseAllLogs();
    EXPECT_THAT(FileLines(MainLog()), ElementsAre(Run(u"Tick"_s), u"Multiple logs: Log (common): Tick Count: 2"_s));
}

struct ErrorTextCase
{
    const char *name;
    QString message;
    QString parameters;
    std::uint32_t lastError;
    QString expected;
};

void PrintTo(const ErrorTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class ErrorTextTable : public LogWriterTest, public ::testing::WithParamInterface<ErrorTextCase>
{};

TEST_P(ErrorTextTable, ComposesTheErrorText)
{
    const ErrorTextCase &c = GetParam();
    // lastError 0 adds nothing to the text, as the first three cases show.
    m_writer.CommonLogErrorEvent(u"Fn"_s, c.message, c.parameters, true, c.lastError);
    EXPECT_EQ(m_writer.LastErrorText(), c.expected);
}

// Worked cases: code 2 adds "Last error (2):" followed by the system text for that code, with no
// blank after the colon. 4294967295 is printed unsigned, while the system text reads the same bits
// as -1.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTextTable,
    ::testing::Values(
        ErrorTextCase{"FunctionOnly", {}, {}, 0, u" Err (common): Function: Fn"_s},
        ErrorTextCase{"Message", u"General fail"_s, {}, 0, u" Err (common): Function: Fn Message: General fail"_s},
        ErrorTextCase{"Parameters", {}, u"Dir=/x"_s, 0, u" Err (common): Function: Fn Parameters: Dir=/x"_s},
        ErrorTextCase{
            "Everything", u"M"_s, u"P"_s, 2,
            u" Err (common): Function: Fn Message: M Parameters: P Last error (2):No such file or directory"_s},
        ErrorTextCase{"CodeIsUnsigned",
                      {},
                      {},
                      4294967295u,
                      u" Err (common): Function: Fn Last error (4294967295):Unknown error -1"_s}));

TEST_F(LogWriterTest, ErrorBlockCarriesTheLastMainLogLines)
{
    m_writer.CommonLogRunEvent(u"Before"_s);
    m_writer.CommonLogErrorEvent(u"Fn"_s, u"Broken"_s, QString(), true, 0);
    const QString text = u" Err (common): Function: Fn Message: Broken"_s;
    // The main log holds: Before, the error line, then the flush line, which the block leaves out.
    EXPECT_THAT(FileLines(ErrorLog()), ElementsAre(DateStamp() + u": "_s + text, u"Last log entries:"_s,
                                                   Run(u"Before"_s), Stamp() + text, Separator, Separator));
    // The error log also begins with the UTF-16LE byte order mark.
    EXPECT_EQ(FileBytes(ErrorLog()).substr(0, 2), "\xFF\xFE");
}

struct LastLogsCase
{
    const char *name;
    // firstCopied and lastCopied index the file's original lines.
    int linesInFile; // -1: no main log
    bool writeLogs;
    int firstCopied;
    int lastCopied; // of the file's original lines; -1: none
};

void PrintTo(const LastLogsCase &c, std::ostream *os)
{
    *os << c.name;
}

class AddLastLogsTable : public LogWriterTest, public ::testing::WithParamInterface<LastLogsCase>
{};

TEST_P(AddLastLogsTable, CopiesAtMost21LinesAndNeverTheLast)
{
    const LastLogsCase &c = GetParam();
    // std::max keeps the -1 "no file" case from becoming a negative count.
    const QStringList original = Numbered(u"line "_s, std::max(c.linesInFile, 0));
    if (c.linesInFile >= 0)
        PutLog(MainLog(), original);
    m_writer.SetWriteLogs(c.writeLogs);

    QStringList block{u"head"_s};
    // With writeLogs on, AddLastLogs first flushes, which appends a flush line; that flush line
    // then becomes the one left out.
    m_writer.AddLastLogs(block);

    QStringList expected{u"head"_s, u"Last log entries:"_s};
    for (int i = c.firstCopied; c.lastCopied >= 0 && i <= c.lastCopied; ++i)
        expected.append(original[i]);
    EXPECT_EQ(block, expected);
    // AddLastLogs must leave the file no longer marked busy once it returns.
    EXPECT_FALSE(m_writer.LogFileBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddLastLogsTable,
    ::testing::Values(
        // Without writing, the last of five lines is left out; with writing, the flush line is the one left out.
        LastLogsCase{"FiveLinesNotWritten", 5, false, 0, 3}, LastLogsCase{"FiveLinesWritten", 5, true, 0, 4},
        LastLogsCase{"ThirtyLinesNotWritten", 30, false, 8, 28}, LastLogsCase{"OneLineNotWritten", 1, false, 0, -1},
        LastLogsCase{"EmptyFile", 0, false, 0, -1}, LastLogsCase{"MissingFile", -1, false, 0, -1}));

TEST_F(LogWriterTest, AddLastLogsReadsAUtf8MainLogToo)
{
    // The file has no byte order mark and uses LF endings, so it is read as UTF-8. "drei", the
    // last line, is left out as usual.
    PutBytes(MainLog(), "caf\xC3\xA9\nzwei\ndrei\n");
    m_writer.SetWriteLogs(false);
    QStringList block;
    m_writer.AddLastLogs(block);
    EXPECT_THAT(block, ElementsAre(u"Last log entries:"_s, u"caf\u00E9"_s, u"zwei"_s));
}

TEST_F(LogWriterTest, AfterClosingRunLinesAreRefusedButErrorsReachTheErrorLog)
{
    m_writer.CommonLogRunEvent(u"Open"_s);
    // Closing flushes "Open" and a flush line, then ends the thread.
    m_writer.CloseAllLogs();
    const QStringList mainLog = FileLines(MainLog());
    EXPECT_THAT(mainLog, ElementsAre(Run(u"Open"_s), Flushed()));
    EXPECT_TRUE(m_writer.LogsClosed());
    EXPECT_FALSE(m_writer.HasLogThread());

    m_writer.CommonLogRunEvent(u"Closed"_s);
    EXPECT_FALSE(m_writer.HasLogThread()) << "a refused line must not start a new thread";
    // The refused line did not replace the last logged text, which is still the closing flush
    // line.
    EXPECT_EQ(m_writer.LastLogText(), u" Log (common): SaveAllLogs begin"_s);

    // An error is still accepted after closing. Its block copies the main log but leaves out that
    // log's last line, the flush line, so only "Open" appears.
    m_writer.CommonLogErrorEvent(u"Fn"_s, u"late"_s, QString());
    m_writer.SaveAllLogs(false);
    EXPECT_EQ(FileLines(MainLog()), mainLog) << "no main-log line after closing";
    EXPECT_THAT(FileLines(ErrorLog()), ElementsAre(DateStamp() + u":  Err (common): Function: Fn Message: late"_s,
                                                   u"Last log entries:"_s, Run(u"Open"_s), Separator, Separator));
}

TEST_F(LogWriterTest, TerminatingRefusesLinesButQueuedOnesAreWritten)
{
    m_writer.CommonLogRunEvent(u"Queued"_s);
    m_writer.MarkApplicationTerminating();
    // The line queued before terminating is written at close. The one after is refused, and no
    // flush line is added.
    m_writer.CommonLogRunEvent(u"While the windows close"_s);
    m_writer.CloseAllLogs();
    EXPECT_THAT(FileLines(MainLog()), ElementsAre(Run(u"Queued"_s)));
}

TEST_F(LogWriterTest, NoLogsMarkerStopsOnlyTheMainLog)
{
    PutLog(MainLog(), {u"old 1"_s, u"old 2"_s, u"old 3"_s});
    // SetWriteLogs(false) stops only main-log writing. The error block still copies the old lines,
    // less the last one, as usual.
    m_writer.SetWriteLogs(false);
    m_writer.CommonLogRunEvent(u"Not written"_s);
    m_writer.CommonLogErrorEvent(u"Fn"_s, QString(), QString());
    m_writer.SaveAllLogs(false);
    EXPECT_THAT(FileLines(MainLog()), ElementsAre(u"old 1"_s, u"old 2"_s, u"old 3"_s));
    EXPECT_THAT(FileLines(ErrorLog()),
                ElementsAre(DateStamp() + u":  Err (common): Function: Fn"_s, u"Last log entries:"_s, u"old 1"_s,
                            u"old 2"_s, Separator, Separator));
}

TEST_F(LogWriterTest, NoLogsMarkerWithoutAMainLogGivesAnEmptySection)
{
    m_writer.SetWriteLogs(false);
    // With no main log the block holds just its heading and the two separators, and the main log
    // is not created.
    m_writer.CommonLogErrorEvent(u"Fn"_s, QString(), QString());
    EXPECT_FALSE(QFile::exists(MainLog()));
    EXPECT_THAT(FileLines(ErrorLog()), ElementsAre(DateStamp() + u":  Err (common): Function: Fn"_s,
                                                   u"Last log entries:"_s, Separator, Separator));
}

struct FilesAllowedCase
{
    const char *name;
    LogFilesAllowed allowed;
    bool portable;
    bool writes;
};

void PrintTo(const FilesAllowedCase &c, std::ostream *os)
{
    *os << c.name;
}

class FilesAllowedTable : public LogWriterTest, public ::testing::WithParamInterface<FilesAllowedCase>
{};

TEST_P(FilesAllowedTable, AWriterToldNotToWriteWritesNoFile)
{
    const FilesAllowedCase &c = GetParam();
    // Every writing route is tried: a run line, an error, SaveLogToFile and closing. When writing
    // is allowed, exactly the three files exist in the Log folder.
    m_writer.SetFilesAllowed(c.allowed);
    m_writer.SetPortableMode(c.portable);
    m_writer.SetLogFolder(m_folder + u"Log/"_s);
    m_writer.CommonLogRunEvent(u"Run"_s);
    m_writer.CommonLogErrorEvent(u"Fn"_s, QString(), QString());
    QStringList direct{u"entry"_s};
    m_writer.SaveLogToFile(m_folder + u"Log/other.log"_s, direct);
    m_writer.CloseAllLogs();
    if (c.writes) {
        EXPECT_THAT(QDir(m_folder + u"Log"_s).entryList(QDir::Files),
                    ElementsAre(u"other.log"_s, u"shutdown.log"_s, u"shutdown_error.log"_s));
    } else {
        EXPECT_THAT(FolderEntries(), IsEmpty()) << "not even the log folder may be created";
    }
}

// NoneWhenPortable blocks files only in portable mode; All writes even when portable.
INSTANTIATE_TEST_SUITE_P(Table, FilesAllowedTable,
                         ::testing::Values(FilesAllowedCase{"None", LogFilesAllowed::None, false, false},
                                           FilesAllowedCase{"NonePortable", LogFilesAllowed::None, true, false},
                                           FilesAllowedCase{"NoneWhenPortableInPortableMode",
                                                            LogFilesAllowed::NoneWhenPortable, true, false},
                                           FilesAllowedCase{"NoneWhenPortableOtherwise",
                                                            LogFilesAllowed::NoneWhenPortable, false, true},
                                           FilesAllowedCase{"AllPortable", LogFilesAllowed::All, true, true}));

TEST_F(LogWriterTest, LinesWaitUntilTheFolderIsKnown)
{
    LogWriter writer(m_clock, ManualTiming);
    // With no folder set, the line and its flush line stay in memory and the folder remains empty.
    // After SetLogFolder the next save writes everything in order, creating the Log folder.
    writer.CommonLogRunEvent(u"Early"_s);
    writer.SaveAllLogs(false);
    EXPECT_THAT(FolderEntries(), IsEmpty());
    writer.SetLogFolder(m_folder + u"Log/"_s);
    writer.CommonLogRunEvent(u"Known"_s);
    writer.SaveAllLogs(false);
    EXPECT_THAT(FileLines(m_folder + u"Log/shutdown.log"_s),
                ElementsAre(Run(u"Early"_s), Flushed(), Run(u"Known"_s), Flushed()));
}

TEST_F(LogWriterTest, LinesForAnUncreatableFileStayPendingUntilItCanBeCreated)
{
    // A plain file where a folder should be makes the log folder impossible to create, even for root.
    PutBytes(m_folder + u"blocked"_s, "x");
    // "blocked" is a plain file, so the Log folder beneath it cannot be made. First and Second,
    // with their flush lines, stay pending until the file is removed; the next save then writes
    // all six in order.
    m_writer.SetLogFolder(m_folder + u"blocked/Log/"_s);
    m_writer.CommonLogRunEvent(u"First"_s);
    m_writer.SaveAllLogs(false);
    m_writer.CommonLogRunEvent(u"Second"_s);
    m_writer.SaveAllLogs(false);

    ASSERT_TRUE(QFile::remove(m_folder + u"blocked"_s));
    m_writer.CommonLogRunEvent(u"Third"_s);
    m_writer.SaveAllLogs(false);
    EXPECT_THAT(FileLines(m_folder + u"blocked/Log/shutdown.log"_s),
                ElementsAre(Run(u"First"_s), Flushed(), Run(u"Second"_s), Flushed(), Run(u"Third"_s), Flushed()));
}

TEST_F(LogWriterTest, AFolderWithANulWritesNowhere)
{
    // The NUL makes the folder and the file name unusable. Nothing is created anywhere, and the
    // list given to SaveLogToFile keeps its lines.
    m_writer.SetLogFolder(m_folder + u"cut"_s + QChar(u'\0') + u"rest/"_s);
    m_writer.CommonLogRunEvent(u"Run"_s);
    m_writer.CommonLogErrorEvent(u"Fn"_s, QString(), QString());
    m_writer.SaveAllLogs(false);
    QStringList direct{u"entry"_s};
    m_writer.SaveLogToFile(m_folder + u"x"_s + QChar(u'\0') + u".log"_s, direct);
    EXPECT_THAT(FolderEntries(), IsEmpty());
    EXPECT_EQ(direct.size(), 1) << "a name no file can have keeps its lines, as an uncreatable file does";
}

TEST_F(LogWriterTest, SaveLogToFileCreatesTheLogFolderAndEmptiesTheList)
{
    m_writer.SetLogFolder(m_folder + u"a/b/Log/"_s);
    QStringList lines{u"one"_s, u"two"_s};
    // SaveLogToFile creates the missing a/b/Log folders, writes the lines as UTF-16LE with one
    // mark and CR LF endings, and empties the list once written.
    m_writer.SaveLogToFile(m_folder + u"a/b/Log/entry.log"_s, lines);
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_EQ(FileBytes(m_folder + u"a/b/Log/entry.log"_s), "\xFF\xFE" + Utf16Le(u"one\r\ntwo\r\n"_s));

    m_writer.SetLogFolder(QString());
    QStringList kept{u"three"_s};
    m_writer.SaveLogToFile(m_folder + u"a/b/Log/entry.log"_s, kept);
    EXPECT_EQ(kept.size(), 1) << "nothing is written while the log folder is unknown";
}

TEST_F(LogWriterTest, EightThreadsLoseNothingAndKeepTheirOrder)
{
    constexpr int Threads = 8;
    // About 500 KB in all: past the rotation size once, but within the two generations kept, so every line
    // must be in shutdown_prev.log followed by shutdown.log.
    constexpr int LinesPerThread = 1000;
    // A busy background writer, so collection and disk writes run while the threads log.
    LogWriter writer(m_clock, LogWriterTiming{std::chrono::milliseconds(1), std::chrono::milliseconds(3)});
    // 8 threads × 1000 lines share one writer whose thread collects and writes every few
    // milliseconds. The checks then read the previous generation first, then the main log.
    writer.SetLogFolder(m_folder);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&writer, t] {
            const QString place = u"T"_s + QString::number(t) + u' ';
            for (int i = 0; i < LinesPerThread; ++i)
                writer.CommonLogRunEvent(place + QString::number(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    writer.SaveAllLogs(false);

    // Every line carries the same stamp, because the fake clock never moves.
    const QString prefix = Stamp() + RunPrefix + u'T';
    std::vector<int> next(Threads, 0);
    int flushes = 0;
    for (const QString &line : FileLines(m_folder + u"shutdown_prev.log"_s) + FileLines(MainLog())) {
        if (line == Flushed()) {
            ++flushes;
            continue;
        }
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        // After the prefix a line reads like "3 417": the thread's number, then its own counter.
        const QStringList parts = line.mid(prefix.size()).split(u' ');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        bool numbers = false;
        const int t = parts[0].toInt(&numbers);
        ASSERT_TRUE(numbers && t >= 0 && t < Threads) << line.toStdString();
        // Each thread's counters must appear as 0, 1, 2 and so on with no gap or repeat, across
        // both files.
        ASSERT_EQ(parts[1], QString::number(next[t])) << "thread " << t << " out of order, torn or repeated";
        ++next[t];
    }
    EXPECT_THAT(next, ElementsAreArray(std::vector<int>(Threads, LinesPerThread)));
    // Only the final SaveAllLogs adds a flush line; the background thread's writes add none.
    EXPECT_EQ(flushes, 1);
}

// The process-wide writer is shared by the whole test program, so the cases that close it or let the
// application quit run in a child process of their own.
class ProcessLogWriterDeathTest : public ::testing::Test
{
protected:
    // The threadsafe style runs the child by re-executing the test program, rather than forking a
    // process that already has the writer's thread.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// std::_Exit skips atexit handlers and static destructors, so the process writer's own shutdown
// cannot run after the check. stderr is flushed by hand because _Exit need not flush streams.
[[noreturn]] void ExitWith(const QString &failure)
{
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(failure.isEmpty() ? 0 : 1);
}

// Returns an empty text on a match; otherwise it returns the actual lines joined by " | " as the
// failure message.
QString Expect(const QStringList &actual, const QStringList &expected)
{
    return actual == expected ? QString() : u"got: "_s + actual.join(u" | "_s);
}

TEST_F(ProcessLogWriterDeathTest, LinesAfterTheQuitRequestAreRefused)
{
    // After the quit request the process writer refuses lines, and closing adds no flush line, so
    // the file must hold only "Before quit".
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            SetLogFolder(dir.path() + u'/');
            CommonLogRunEvent(u"Before quit"_s);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec();
            CommonLogRunEvent(u"After quit"_s);
            CloseAllLogs();
            QStringList places;
            for (const QString &line : FileLines(dir.path() + u"/shutdown.log"_s))
                places.append(line.section(u": "_s, 1));
            ExitWith(Expect(places, {u"Before quit"_s}));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ProcessLogWriterDeathTest, FreeFunctionsDriveTheProcessWriter)
{
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            const QString folder = dir.path() + u"/Log/"_s;
            SetLogFolder(folder);
            SetLogFilesAllowed(LogFilesAllowed::All);
            SetWriteLogs(true);
            QString failure;
            if (GetLogFolder() != folder || !GetWriteLogs() || !GetLoggerIdle())
                failure = u"settings not kept"_s;
            CommonLogRunEvent(u"One"_s, u"p"_s);
            CommonLogErrorEvent(u"Two"_s, u"m"_s, QString(), true, 0);
            if (GetLastErrorText() != u" Err (common): Function: Two Message: m"_s)
                failure = u"last error text: "_s + GetLastErrorText();
            // Closing repeats the flush line of the error call just before, so its count is written.
            CloseAllLogs();
            CommonLogRunEvent(u"Three"_s);
            SaveAllLogs(false);
            QStringList places;
            for (const QString &line : FileLines(folder + u"shutdown.log"_s))
                places.append(line.section(u": "_s, 1));
            if (failure.isEmpty())
                failure = Expect(places, {u"One Parameters: p"_s, u"Function: Two Message: m"_s, u"SaveAllLogs begin"_s,
                                          u"Log (common): SaveAllLogs begin Count: 1"_s});
            if (failure.isEmpty() && FileLines(folder + u"shutdown_error.log"_s).value(1) != u"Last log entries:"_s)
                failure = u"no error block"_s;
            ExitWith(failure);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace corvane
