// The error-log entries the recorder writes for thrown exceptions.

#include "capture_nodebug.h"
#include "capture_test_support.h"

#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace Qt::Literals::StringLiterals;

// Exception classes of the network component pack, which are never recorded.
class EIdNotASocket : public std::runtime_error
{
public:
    EIdNotASocket() : std::runtime_error("not a socket") {}
};
class EIdConnectTimeout : public std::runtime_error
{
public:
    EIdConnectTimeout() : std::runtime_error("connect timeout") {}
};
class EIdSocketError : public std::runtime_error
{
public:
    EIdSocketError() : std::runtime_error("socket error") {}
};

namespace corvane {
namespace {

using test::CaptureBench;
using test::EntrySeparator;
using ::testing::Contains;

// A frame line starts with eight or more upper-case hex digits in parentheses, followed by a
// non-empty name in braces.
const QRegularExpression FrameLine(u"^\\([0-9A-F]{8,}\\)\\{[^}]+\\}"_s);

// Handles its own failure, as routines do: the caller never sees the exception.
[[gnu::noinline]] int ParseOrZero(int &throwLine)
{
    try {
        // Records the line of the throw below. Both the entry's place line and its first frame
        // must name this line.
        throwLine = __LINE__ + 1;
        throw std::runtime_error("bad number");
    } catch (const std::runtime_error &) {
        // The exception never escapes, so an entry can only come from the exception being noted
        // when it was thrown.
        return 0;
    }
}

TEST(CaptureEntryTest, HandledExceptionLeavesAnEntryWithItsPlaceAndCallStack)
{
    CaptureBench bench;
    // A main-log line written first, which the entry's "Last log entries" section must show.
    bench.writer.CommonLogRunEvent(u"Before the error"_s);
    int throwLine = 0;
    EXPECT_EQ(ParseOrZero(throwLine), 0);

    const QStringList entry = bench.EntryFor(u"std::runtime_error"_s);
    // Seven is the minimum: place, message, heading, one log line, "Call stack", and two
    // separators.
    ASSERT_GE(entry.size(), 7) << entry.join(u'\n').toStdString();
    const QRegularExpression first(
        u"^"_s + QRegularExpression::escape(bench.Stamp()) +
        u" Exception std::runtime_error occured in (.*ParseOrZero.*) at (\\d+) in file (.+)$"_s);
    const QRegularExpressionMatch place = first.match(entry[0]);
    ASSERT_TRUE(place.hasMatch()) << entry[0].toStdString();
    EXPECT_EQ(place.captured(2).toInt(), throwLine);
    EXPECT_TRUE(place.captured(3).endsWith(u"capture_entry_test.cpp"_s)) << place.captured(3).toStdString();
    EXPECT_EQ(entry[1], u"Message: bad number"_s);
    EXPECT_EQ(entry[2], u"Last log entries:"_s);
    EXPECT_TRUE(entry[3].endsWith(u" Log (common): Before the error"_s)) << "the main log was written first";

    const qsizetype stackAt = entry.indexOf(u"Call stack: "_s);
    ASSERT_GT(stackAt, 3);
    // Frames run from just after "Call stack" to just before the two closing separators. With
    // stackAt 5 and 12 lines, that is mid(6, 4): indices 6 to 9, with the separators at 10 and 11.
    const QStringList frames = entry.mid(stackAt + 1, entry.size() - stackAt - 3);
    ASSERT_GE(frames.size(), 2);
    for (const QString &frame : frames)
        EXPECT_TRUE(FrameLine.match(frame).hasMatch()) << frame.toStdString();
    EXPECT_TRUE(frames[0].contains(u"ParseOrZero"_s)) << "the stack starts where the exception was thrown";
    EXPECT_TRUE(frames[0].endsWith(u" at "_s + QString::number(throwLine) + u" in file "_s + place.captured(3)));
    EXPECT_THAT(frames, Contains(test::HasText(u"HandledExceptionLeavesAnEntryWithItsPlaceAndCallStack"_s)));
    EXPECT_EQ(entry.mid(entry.size() - 2), QStringList({EntrySeparator, EntrySeparator}));

    // The error log starts with the FF FE byte order mark of little-endian UTF-16.
    EXPECT_EQ(test::FileStart(bench.ErrorLog(), 2), "\xFF\xFE");
    EXPECT_FALSE(bench.writer.LogFileBusy()) << "the busy flag does not outlive the entry";
}

TEST(CaptureEntryTest, WithoutDebugInformationThePlaceIsAnAddress)
{
    CaptureBench bench;
    try {
        // "no line table" is the message carried by this exception, and the place line below must
        // give a bare address instead of a function, line and file.
        test::ThrowWithoutDebugInfo();
    } catch (const std::invalid_argument &) {
    }
    const QStringList entry = bench.EntryFor(u"std::invalid_argument"_s);
    ASSERT_FALSE(entry.isEmpty());
    const QRegularExpression first(u"^"_s + QRegularExpression::escape(bench.Stamp()) +
                                   u" Exception std::invalid_argument occured at address ([0-9A-F]{8})$"_s);
    const QRegularExpressionMatch place = first.match(entry[0]);
    ASSERT_TRUE(place.hasMatch()) << entry[0].toStdString();
    EXPECT_EQ(entry[1], u"Message: no line table"_s);
    // The first frame is the same place, named by the module's symbols but without a source line.
    const qsizetype stackAt = entry.indexOf(u"Call stack: "_s);
    ASSERT_GE(stackAt, 0);
    const QString top = entry.value(stackAt + 1);
    // The first frame carries the same address as the place line.
    EXPECT_TRUE(top.startsWith(u"("_s + place.captured(1) + u"){"_s)) << top.toStdString();
    EXPECT_TRUE(top.endsWith(u"ThrowWithoutDebugInfo()"_s)) << top.toStdString();
}

TEST(CaptureEntryTest, ExceptionOnAnotherThreadIsRecordedWithThatThreadsStack)
{
    CaptureBench bench;
    // The worker catches its own exception and is joined before the entry is read.
    std::thread([] {
        try {
            throw std::length_error("from the worker");
        } catch (const std::exception &) {
        }
    }).join();
    const QStringList entry = bench.EntryFor(u"std::length_error"_s);
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry[1], u"Message: from the worker"_s);
    // The lambda's frames carry the name of the enclosing test function, so the test name appears
    // in the worker's stack.
    EXPECT_THAT(entry, Contains(test::HasText(u"ExceptionOnAnotherThreadIsRecordedWithThatThreadsStack"_s)))
        << "the worker's own frames";
}

TEST(CaptureEntryTest, ObjectsThatAreNoExceptionClassHaveNoMessageLine)
{
    CaptureBench bench;
    try {
        // An int has no message, so the line after the place is the log heading.
        throw 404;
    } catch (int) {
    }
    const QStringList entry = bench.EntryFor(u"int"_s);
    ASSERT_GE(entry.size(), 2);
    EXPECT_EQ(entry[1], u"Last log entries:"_s);
}

TEST(CaptureEntryTest, WithoutStackTrackingTheEntryHasNoCallStack)
{
    CaptureBench bench;
    bench.handler.SetStackTrackingEnable(false);
    try {
        throw std::runtime_error("no stack");
    } catch (...) {
    }
    const QStringList entry = bench.EntryFor(u"std::runtime_error"_s);
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_FALSE(entry.contains(u"Call stack: "_s));
    // The entry still closes with its two separators.
    EXPECT_EQ(entry.mid(entry.size() - 2), QStringList({EntrySeparator, EntrySeparator}));
}

TEST(CaptureEntryTest, CasesThatLeaveNoEntry)
{
    // Each case builds its own bench, so a switch set in prepare cannot carry over into the next
    // case.
    struct Case
    {
        const char *name;
        std::function<void(CaptureBench &)> prepare;
        std::function<void()> raise;
    };
    const auto runtimeError = [] { throw std::runtime_error("ordinary"); };
    const std::vector<Case> cases{
        {"EIdNotASocket", [](CaptureBench &) {}, [] { throw EIdNotASocket(); }},
        {"EIdConnectTimeout", [](CaptureBench &) {}, [] { throw EIdConnectTimeout(); }},
        {"EIdSocketError", [](CaptureBench &) {}, [] { throw EIdSocketError(); }},
        {"another entry is being written", [](CaptureBench &b) { b.writer.SetLogFileBusy(true); }, runtimeError},
        {"recording switched off", [](CaptureBench &b) { b.handler.SetExceptionLogging(false); }, runtimeError},
        {"writing switched off", [](CaptureBench &b) { b.handler.SetLogToFile(false); }, runtimeError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureBench bench;
        c.prepare(bench);
        try {
            c.raise();
        } catch (...) {
        }
        // Searches the whole error log for any " Exception " line instead of one exception type's
        // entry, because the cases throw different classes.
        EXPECT_FALSE(test::FileLines(bench.ErrorLog()).join(u'\n').contains(u" Exception "_s));
    }
}

} // namespace
} // namespace corvane
