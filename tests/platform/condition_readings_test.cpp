// What the later condition kinds read: the traffic counters of a /proc/net/dev text, media players over MPRIS and
// the battery over UPower, both against python-dbusmock on private buses.

#include "platform/condition_readings.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// The two header lines of /proc/net/dev, placed before each case's lines; the parser must skip
// them.
constexpr char Heading[] = "Inter-|   Receive                                                |  Transmit\n"
                           " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
                           "drop fifo colls carrier compressed\n";

TEST(NetworkTrafficTest, ReceivedAndSentBytesAreSummedOverEveryInterfaceButLoopback)
{
    // "two interfaces" sums eth0 1000+200 and wlan0 30+4 to 1234 and leaves lo's 10000 out; only
    // loopback gives 0, not empty; 18446744073709551000+15 still fits in 64 bits; a short line, a
    // word in place of a number or no interface gives no total.
    const struct
    {
        const char *name;
        std::string lines;
        std::optional<std::uint64_t> total;
    } cases[] = {
        {"two interfaces",
         "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n"
         "  eth0: 1000 10 0 0 0 0 0 0 200 2 0 0 0 0 0 0\n"
         " wlan0: 30 1 0 0 0 0 0 0 4 1 0 0 0 0 0 0\n",
         1234},
        {"only loopback", "    lo: 5000 50 0 0 0 0 0 0 5000 50 0 0 0 0 0 0\n", 0},
        {"no blank after the colon", "eth0:18446744073709551000 1 0 0 0 0 0 0 15 1 0 0 0 0 0 0\n",
         18446744073709551015ULL},
        {"carriage returns", "  eth0: 7 1 0 0 0 0 0 0 3 1 0 0 0 0 0 0\r\n", 10},
        {"no interface", "", std::nullopt},
        {"a line cut short", "  eth0: 1000 10 0 0\n", std::nullopt},
        {"not a number", "  eth0: 1000 ten 0 0 0 0 0 0 200 2 0 0 0 0 0 0\n", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A char array plus a std::string makes one std::string holding the header and the case's
        // lines.
        EXPECT_EQ(platform::ParseNetDevTotal(Heading + c.lines), c.total);
    }
}

TEST(NetworkTrafficTest, TheFileIsReadAgainAtEachLook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dev"_s);
    // Each write truncates and rewrites both header and line, as a fresh copy of the counters.
    const auto write = [&path](const std::string &line) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(Heading) + QByteArray::fromStdString(line));
    };
    const std::unique_ptr<platform::NetworkTraffic> traffic = platform::NetworkTrafficFromFile(path.toStdString());
    // The file does not exist yet, so there is no total rather than zero.
    EXPECT_EQ(traffic->TotalBytes(), std::nullopt) << "no file yet";
    write("  eth0: 100 1 0 0 0 0 0 0 20 1 0 0 0 0 0 0\n");
    // 100 received plus 20 sent; after the rewrite 500 plus 20 gives 520, showing the file is read
    // again.
    EXPECT_EQ(traffic->TotalBytes(), 120u);
    write("  eth0: 500 1 0 0 0 0 0 0 20 1 0 0 0 0 0 0\n");
    EXPECT_EQ(traffic->TotalBytes(), 520u);
}

TEST(NetworkTrafficTest, ThisMachinesCountersCanBeRead)
{
    // Reads this machine's real counters; only the presence of a total is checked, since the
    // figures vary.
    const std::unique_ptr<platform::NetworkTraffic> traffic = platform::OpenNetworkTraffic();
    ASSERT_NE(traffic, nullptr);
    EXPECT_TRUE(traffic->TotalBytes().has_value());
}

const QString PlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString PlayerPath = u"/org/mpris/MediaPlayer2"_s;

// Tests run against s_bus, a private session bus from the base; SetUp stops when it is not
// running.
class MediaPlaybackTest : public test::SuiteBusTest<testing::Test, test::PrivateBus::Role::Session>
{
protected:
    void SetUp() override { ASSERT_TRUE(s_bus->IsRunning()); }

    // A player on the bus under org.mpris.MediaPlayer2.<name> that reports status.
    test::DBusMock *StartPlayer(const QString &name, const QString &status)
    {
        // The mock owns the player's bus name on the MPRIS object path; AddProperty gives it
        // PlaybackStatus on the Player interface. A null result is returned for callers to assert
        // on.
        test::DBusMock *player =
            s_bus->StartMock(u"org.mpris.MediaPlayer2."_s + name, PlayerPath, u"org.mpris.MediaPlayer2"_s);
        if (player) {
            EXPECT_TRUE(player
                            ->Call(u"org.freedesktop.DBus.Mock"_s, u"AddProperty"_s,
                                   {PlayerInterface, u"PlaybackStatus"_s, QVariant::fromValue(QDBusVariant(status))})
                            .type() == QDBusMessage::ReplyMessage);
        }
        return player;
    }

    static void SetStatus(test::DBusMock &player, const QString &status)
    {
        // UpdateProperties changes the status, which python-dbusmock also signals as
        // PropertiesChanged, so the watcher hears it without asking again.
        player.Call(u"org.freedesktop.DBus.Mock"_s, u"UpdateProperties"_s,
                    {PlayerInterface, QVariantMap{{u"PlaybackStatus"_s, status}}});
    }

    // The players as "name=status", in the order of their names.
    static QStringList Seen(const platform::MediaPlayback &playback)
    {
        QStringList seen;
        for (const platform::MediaPlayback::Player &player : playback.Players())
            seen.append(QString::fromStdU16String(player.name) + u'=' + QString::fromStdU16String(player.status));
        return seen;
    }
};

TEST_F(MediaPlaybackTest, PlayersAreFollowedAsTheyStartPauseAppearAndLeave)
{
    test::DBusMock *vlc = StartPlayer(u"vlc"_s, u"Playing"_s);
    ASSERT_NE(vlc, nullptr);
    const std::unique_ptr<platform::MediaPlayback> playback = platform::OpenMediaPlayback();
    ASSERT_NE(playback, nullptr);
    int changes = 0;
    playback->WhenChanged([&changes] { ++changes; });
    // Players are found through the event loop, so the loop is spun until the list matches; the
    // message prints what was seen instead.
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return Seen(*playback) == QStringList{u"vlc=Playing"_s}; }))
        << Seen(*playback).join(u' ').toStdString();
    EXPECT_TRUE(playback->AnyPlaying());

    SetStatus(*vlc, u"Paused"_s);
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !playback->AnyPlaying(); }));
    // The callback given to WhenChanged ran at least once by the time the pause was seen.
    EXPECT_GT(changes, 0) << "the change is told";

    test::DBusMock *other = StartPlayer(u"other"_s, u"Playing"_s);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return playback->AnyPlaying(); })) << "a new player is seen";
    // Stopping the second player takes its name off the bus; the list must drop it and keep the
    // first player, now paused.
    other->Stop();
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return Seen(*playback) == QStringList{u"vlc=Paused"_s}; }))
        << Seen(*playback).join(u' ').toStdString();
    vlc->Stop();
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return playback->Players().empty(); }));
    // With the list empty, nothing plays.
    EXPECT_FALSE(playback->AnyPlaying()) << "no player plays";
}

TEST_F(MediaPlaybackTest, APlayerWhoseStatusCannotBeReadCountsAsPlaying)
{
    // A player without the Player interface's status answers Get with an error.
    test::DBusMock *mute = s_bus->StartMock(u"org.mpris.MediaPlayer2.mute"_s, PlayerPath, u"org.mpris.MediaPlayer2"_s);
    ASSERT_NE(mute, nullptr);
    const std::unique_ptr<platform::MediaPlayback> playback = platform::OpenMediaPlayback();
    ASSERT_NE(playback, nullptr);
    // The condition never holds, so the loop runs the full 500 ms to let the lookups finish.
    test::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(Seen(*playback), QStringList{u"mute="_s});
    // An unreadable status shows as empty in the list and counts as playing.
    EXPECT_TRUE(playback->AnyPlaying());
}

TEST(MediaPlaybackWithoutBusTest, NoSessionBusMeansNoPlayback)
{
    // The session bus address points at no bus, so OpenMediaPlayback returns null instead of an
    // object listing no players.
    const test::ScopedEnvironmentVariable noBus("DBUS_SESSION_BUS_ADDRESS", test::NoBusAddress);
    EXPECT_EQ(platform::OpenMediaPlayback(), nullptr);
}

// UPower lives on the system bus, so these tests use a private system bus.
class BatteryStateTest : public test::SuiteBusTest<testing::Test, test::PrivateBus::Role::System>
{
protected:
    void SetUp() override { ASSERT_TRUE(s_bus->IsRunning()); }

    // UPower's display device: type (2, a battery), state (1 charging, 2 discharging), percentage, present.
    static void SetDisplay(test::DBusMock &upower, std::uint32_t type, std::uint32_t state, double percent,
                           bool present = true)
    {
        // Only type, state, percentage and present vary between tests; the other arguments stay
        // the same in each call.
        upower.Call(u"org.freedesktop.DBus.Mock"_s, u"SetupDisplayDevice"_s,
                    {type, state, percent, 50.0, 100.0, 10.0, qint64(3600), qint64(0), present, u"battery"_s,
                     std::uint32_t(1)});
    }
};

TEST_F(BatteryStateTest, TheDisplayDeviceIsReadAndFollowed)
{
    test::DBusMock *upower = s_bus->StartTemplate(u"upower"_s);
    ASSERT_NE(upower, nullptr);
    // A battery discharging at 42 percent.
    SetDisplay(*upower, 2, 2, 42.0);
    const std::unique_ptr<platform::BatteryState> battery = platform::OpenBatteryState();
    ASSERT_NE(battery, nullptr);
    int changes = 0;
    battery->WhenChanged([&changes] { ++changes; });
    // Read at once after opening, without spinning the event loop.
    ASSERT_TRUE(battery->Current().has_value());
    EXPECT_TRUE(battery->Current()->present);
    EXPECT_TRUE(battery->Current()->discharging);
    EXPECT_DOUBLE_EQ(battery->Current()->percent, 42.0);

    // The battery now charges at 43 percent; the change arrives by signal, so the loop is spun
    // until it shows.
    SetDisplay(*upower, 2, 1, 43.0);
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return battery->Current() && !battery->Current()->discharging; }));
    EXPECT_DOUBLE_EQ(battery->Current()->percent, 43.0);
    EXPECT_GT(changes, 0) << "the change is told";

    // Once the service stops, Current becomes empty again.
    upower->Stop();
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !battery->Current(); })) << "the service went";
}

TEST_F(BatteryStateTest, AMachineWithoutABatteryOrWithoutTheServiceIsToldApart)
{
    {
        // Before UPower starts, the object still opens, but Current has no value.
        const std::unique_ptr<platform::BatteryState> battery = platform::OpenBatteryState();
        ASSERT_NE(battery, nullptr);
        EXPECT_FALSE(battery->Current().has_value()) << "no UPower on the bus";
    }
    test::DBusMock *upower = s_bus->StartTemplate(u"upower"_s);
    ASSERT_NE(upower, nullptr);
    // A desktop: the display device is no battery.
    SetDisplay(*upower, 1, 0, 0.0, false);
    const std::unique_ptr<platform::BatteryState> battery = platform::OpenBatteryState();
    // This object is opened after the service started, so Current has a value, with present false.
    ASSERT_TRUE(battery->Current().has_value());
    EXPECT_FALSE(battery->Current()->present);
}

} // namespace
} // namespace corvane
