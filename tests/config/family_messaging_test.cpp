/*
 * Tests the family messaging layer. The Scrambling tests check MsgEn and MsgDe against a table of
 * worked values, and check that the stored password form round-trips with PasswordScrambleKey. The
 * MonitorMessaging tests run SendMessageToMonitor and Broadcast over a FamilyBus. That is either
 * the platform's bus on a private session bus shared by the whole suite, with a D-Bus mock acting
 * as the monitor, or EndingBus, which ends every delivery one fixed way. Each test then reads the
 * main log back from its own temporary folder to check the Log and Err lines written. A last test
 * checks that RegisterMessageName gives a stable number for each name.
 */
#include "config/family_messaging.h"
#include "diagnostics/logwriter.h"
#include "platform/family_bus.h"
#include "platform/textfile.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

struct ScrambleCase
{
    const char16_t *text;
    const char16_t *key;
    const char16_t *scrambled;
};

// gtest prints each parameter through this. The text is printed as hex of its UTF-8 form, because
// the table holds characters that do not print, followed by the key.
void PrintTo(const ScrambleCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).toUtf8().toHex().constData() << " with key "
        << QString::fromUtf16(c.key).toStdString();
}

class Scrambling : public ::testing::TestWithParam<ScrambleCase>
{};

TEST_P(Scrambling, EnAddsKeyAndHalfItsLengthAndDeUndoesIt)
{
    const ScrambleCase c = GetParam();
    QString text = QString::fromUtf16(c.text);
    // MsgEn adds to each character the key character at the same position in turn, plus half the
    // key length, wrapping within 16 bits. MsgDe subtracts the same amount, so the second check
    // expects the original text.
    MsgEn(text, QString::fromUtf16(c.key));
    // Worked values: "AAA" with "ab" gives 0x41+0x61+1 = 0xA3, then 0x41+0x62+1 = 0xA4, then 0xA3.
    // 0xFFFF+0x61+1 = 0x10061 keeps 0x0061, which shows the wrap. "x" with "abcdef" gives
    // 0x78+0x61+3 = 0xDC. Empty text stays empty.
    EXPECT_EQ(text, QString::fromUtf16(c.scrambled));
    MsgDe(text, QString::fromUtf16(c.key));
    EXPECT_EQ(text, QString::fromUtf16(c.text));
}

// Key "ab" has k = 1: characters move by 'a'+1 and 'b'+1 in turn. Key "abcdef" has k = 3.
INSTANTIATE_TEST_SUITE_P(Table, Scrambling,
                         ::testing::Values(ScrambleCase{u"", u"abcdef", u""},
                                           ScrambleCase{u"AAA", u"ab", u"\u00A3\u00A4\u00A3"},
                                           ScrambleCase{u"\uFFFF\uFFF0", u"ab", u"\u0061\u0053"},
                                           ScrambleCase{u"x", u"abcdef", u"\u00DC"}));

TEST(Scrambling, StoredFormIsMsgDeAndReadsBackThroughMsgEn)
{
    const QString key = PasswordScrambleKey();
    // Six characters gives a half-length of 3, as in the table's "abcdef" cases.
    ASSERT_EQ(key.size(), 6);
    // Characters near the top of the range make both the subtraction and the addition wrap and
    // still come back.
    const QString password = u"p\u00E4ss w\u00F6rd \uFFFE"_s;
    QString stored = password;
    // Either direction undoes the other. Here MsgDe produces the stored form and MsgEn restores
    // the password.
    MsgDe(stored, key);
    EXPECT_NE(stored, password);
    MsgEn(stored, key);
    EXPECT_EQ(stored, password);
}

// The default session connection is made once per process, so the whole suite shares one private bus.
class MonitorMessaging : public test::SuiteBusTest<::testing::Test, test::PrivateBus::Role::Session>
{
protected:
    // Each test logs into its own temporary folder and gets a fresh bus from the platform factory,
    // on the suite's shared session bus.
    void SetUp() override
    {
        ASSERT_TRUE(s_bus->IsRunning());
        ASSERT_TRUE(m_logDir.isValid());
        SetLogFolder(m_logDir.path() + u'/');
        m_bus = platform::CreateFamilyBus();
    }

    void TearDown() override
    {
        // Flushes pending entries while the temporary folder still exists, then clears the folder
        // so later tests don't write into it.
        SaveAllLogs(false);
        SetLogFolder(QString());
    }

    // The main log as written so far, one entry per line.
    QStringList MainLog()
    {
        // Saves pending entries first, because lines from SendMessageToMonitor may not be on disk
        // yet.
        SaveAllLogs(false);
        const auto text = platform::ReadTextFile(QString(m_logDir.path() + u"/shutdown.log"_s).toStdString());
        // A log that was never written reads as empty, so the size assertions in the tests fail
        // cleanly.
        if (!text)
            return {};
        // Entries end in CRLF. SkipEmptyParts drops the empty piece after the last terminator.
        return QString::fromStdU16String(*text).split(u"\r\n"_s, Qt::SkipEmptyParts);
    }

    static test::DBusMock *StartMonitor() { return test::StartFamilyMonitor(*s_bus); }

    QTemporaryDir m_logDir;
    std::unique_ptr<platform::FamilyBus> m_bus;
};

TEST_F(MonitorMessaging, WithoutMonitorAnswersFalseAndLogsIt)
{
    // No monitor was started, so the send must fail. The first log line records the message number
    // and the second says why the send failed.
    EXPECT_FALSE(SendMessageToMonitor(*m_bus, 49321, 2, 0, 0));
    const QStringList log = MainLog();
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(log.at(0).endsWith(u" Log (common): SendMessageToMonitor Parameters: Msg=49321"_s))
        << log.at(0).toStdString();
    EXPECT_TRUE(log.at(1).endsWith(u" Log (common): SendMessageToMonitor Parameters: Monitor is not found"_s))
        << log.at(1).toStdString();
}

// A bus whose every delivery ends one way, with the system's words for it.
class EndingBus final : public platform::FamilyBus
{
public:
    explicit EndingBus(platform::MonitorDelivery ending) : m_ending(ending) {}
    // The arguments are ignored: every send returns the ending given at construction.
    platform::MonitorDelivery SendToMonitor(std::uint32_t, std::int64_t, std::int64_t,
                                            std::chrono::milliseconds) override
    {
        return m_ending;
    }
    std::u16string LastError() const override { return u"Call: the system's words"; }
    bool Broadcast(const platform::FamilyNotification &) override { return false; }
    bool Subscribe(std::function<void(const platform::FamilyNotification &)>) override { return false; }

private:
    platform::MonitorDelivery m_ending;
};

TEST_F(MonitorMessaging, AMonitorThatCannotBeFoundOrReadIsAnErrorOfTheStepThatFailed)
{
    const struct
    {
        platform::MonitorDelivery ending;
        QString message;
    } cases[] = {
        {platform::MonitorDelivery::Unreachable, u"CreateFileMapping fail"_s},
        {platform::MonitorDelivery::Unreadable, u"MapViewOfFile fail"_s},
    };
    // Each failing ending must add exactly one Msg= line and exactly one Err line, and that Err
    // line must name the step that failed.
    for (const auto &c : cases) {
        EndingBus bus(c.ending);
        // Counts lines before the send, so only what this send adds is checked while the log grows
        // across cases.
        const qsizetype before = MainLog().size();
        EXPECT_FALSE(SendMessageToMonitor(bus, 49321, 2, 0, 1000));
        const QStringList added = MainLog().mid(before);
        EXPECT_EQ(added.filter(u" Log (common): SendMessageToMonitor Parameters: Msg=49321"_s).size(), 1)
            << added.join(u'\n').toStdString();
        const QString error = u" Err (common): Function: SendMessageToMonitor Message: "_s + c.message;
        EXPECT_EQ(added.filter(error).size(), 1) << added.join(u'\n').toStdString();
        EXPECT_EQ(added.filter(u" Err (common): "_s).size(), 1) << added.join(u'\n').toStdString();
    }
}

TEST_F(MonitorMessaging, PostAndSendReachTheMonitorWithTheirParameters)
{
    test::DBusMock *monitor = StartMonitor();
    ASSERT_NE(monitor, nullptr);

    // Both sends succeed once the mock is present. The second send passes a negative value and
    // 2^40 to show that both 64-bit parameters arrive unchanged.
    EXPECT_TRUE(SendMessageToMonitor(*m_bus, 49321, 2, 0, 0));
    EXPECT_TRUE(SendMessageToMonitor(*m_bus, 49322, -7, 1LL << 40, 2000));

    // A posted message is not waited for: give the mock a moment to record it.
    QList<QVariantList> calls;
    // Keeps the event loop running and re-reads the mock's list until two Command calls are
    // recorded.
    test::ProcessEventsUntil([&] { return (calls = monitor->GetMethodCalls(u"Command"_s)).size() >= 2; });
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0), (QVariantList{49321u, 2LL, 0LL}));
    EXPECT_EQ(calls.at(1), (QVariantList{49322u, -7LL, 1LL << 40}));
    monitor->Stop();
}

TEST_F(MonitorMessaging, SlowMonitorTimesOutWithRunAndErrorLines)
{
    test::DBusMock *monitor = StartMonitor();
    ASSERT_NE(monitor, nullptr);
    // Replaces Command with a method that sleeps three seconds, well past the 300 ms timeout
    // below.
    ASSERT_TRUE(monitor->AddMethod(QString(), {u"Command"_s, u"uxx"_s, QString(), u"import time; time.sleep(3)"_s}));

    EXPECT_FALSE(SendMessageToMonitor(*m_bus, 49321, 2, 0, 300));
    const QStringList log = MainLog();
    ASSERT_GE(log.size(), 3);
    // After the Msg= line come the Timeout Log line and then the Err line carrying the last-error
    // text.
    EXPECT_TRUE(log.at(1).endsWith(u" Log (common): SendMessageToMonitor Parameters: Timeout"_s))
        << log.at(1).toStdString();
    EXPECT_TRUE(
        log.at(2).contains(u" Err (common): Function: SendMessageToMonitor Message: Timeout Last error (1460):"_s))
        << log.at(2).toStdString();
    monitor->Stop();
}

TEST_F(MonitorMessaging, MonitorThatRefusesTheCallIsASendFailure)
{
    test::DBusMock *monitor = StartMonitor();
    ASSERT_NE(monitor, nullptr);
    // Command now raises a D-Bus error with its own name. That name and its text must reach the
    // Err line.
    ASSERT_TRUE(
        monitor->AddMethod(QString(), {u"Command"_s, u"uxx"_s, QString(),
                                       u"raise dbus.exceptions.DBusException('no', name='org.corvane.Refused')"_s}));

    EXPECT_FALSE(SendMessageToMonitor(*m_bus, 49321, 2, 0, 1000));
    const QStringList log = MainLog();
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(
        log.at(1).contains(u" Err (common): Function: SendMessageToMonitor Message: SendMessage fail WM_TRAYSTART"_s))
        << log.at(1).toStdString();
    EXPECT_TRUE(log.at(1).contains(u"org.corvane.Refused: no"_s)) << "the bus's own error name and words";
    monitor->Stop();
}

TEST_F(MonitorMessaging, BroadcastReachesOtherProcessesButNotTheSender)
{
    QList<platform::FamilyNotification> received;
    // Collects every notification that the bus hands to this process.
    ASSERT_TRUE(m_bus->Subscribe([&received](const platform::FamilyNotification &n) { received.append(n); }));

    // Our own broadcast is left out...
    ASSERT_TRUE(m_bus->Broadcast({std::u16string(MonitorCommandMessageName), MonitorCommandFolderChanged, 0}));
    // ...while another connection's is delivered.
    QDBusMessage signal = QDBusMessage::createSignal(u"/org/corvane/Family"_s, u"org.corvane.Family"_s, u"Notify"_s);
    // Same shape as the bus's Notify signal: the message name, then two 64-bit parameters.
    signal << QString::fromUtf16(MonitorCommandMessageName) << qlonglong(MonitorCommandFolderChanged) << qlonglong(5);
    // Sent on the suite's own connection, which is a different sender from m_bus.
    ASSERT_TRUE(s_bus->Connection().send(signal));

    test::ProcessEventsUntil([&] { return !received.isEmpty(); });
    // Time for a second, wrong delivery to arrive.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).message, std::u16string(MonitorCommandMessageName));
    EXPECT_EQ(received.at(0).param1, MonitorCommandFolderChanged);
    EXPECT_EQ(received.at(0).param2, 5);
}

TEST(RegisteredMessages, SameNameSameNumberInTheRegisteredRange)
{
    // The same name must give the same number and a different name a different number, inside
    // 0xC000 to 0xFFFF.
    const auto a = platform::RegisterMessageName(MonitorCommandMessageName);
    EXPECT_EQ(a, platform::RegisterMessageName(MonitorCommandMessageName));
    EXPECT_NE(a, platform::RegisterMessageName(u"TaskbarCreated"));
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
}

} // namespace
} // namespace corvane
