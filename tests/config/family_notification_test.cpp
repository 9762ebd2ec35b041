/*
 * Checks that a configuration-folder move travels over the family bus in both directions, on a
 * private session bus shared by the suite. In the first test, TConfiguration moves its folder
 * through scripted dialogs, and both a D-Bus mock monitor and a SiblingListener on another
 * connection must receive the folder-changed command. In the second test, the SaveDir value in the
 * shared registry store is changed without the configuration knowing, and a Notify signal is then
 * sent. The configuration, subscribed the way the main window subscribes, must then switch to the
 * new folder and its Log subfolder.
 */
#include "config/configuration_folder.h"
#include "config/family_messaging.h"
#include "config_fixture.h"
#include "platform/family_bus.h"
#include "support/registry_wrapper.h"
#include "helpers/dbus_mock.h"
#include "helpers/event_wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// Object path, interface and member of the family signal, used both to listen for it and to send
// it.
const QString FamilyPath = u"/org/corvane/Family"_s;
const QString FamilyInterface = u"org.corvane.Family"_s;
const QString FamilySignal = u"Notify"_s;

} // namespace

// Another tool of the family, listening for broadcasts on its own connection.
class SiblingListener final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiblingListener)

public:
    SiblingListener() = default;

    QList<QVariantList> received;

public Q_SLOTS:
    // Keeps each signal's arguments: the message name, then the two parameters.
    void OnNotify(const QDBusMessage &message) { received.append(message.arguments()); }
};

namespace {

// The default session connection is made once per process, so the whole suite shares one private bus.
class FamilyNotificationTest : public test::SuiteBusTest<test::ConfigTest, test::PrivateBus::Role::Session>
{
protected:
    void SetUp() override
    {
        test::ConfigTest::SetUp();
        ASSERT_TRUE(s_bus->IsRunning());
    }

    // The configuration on the platform's own family bus.
    ConfigurationServices BusServices() const { return ConfigurationServices{ProgramDir(), StoreFile(), nullptr}; }
};

TEST_F(FamilyNotificationTest, AMoveReachesTheMonitorAndTheOtherTools)
{
    test::DBusMock *monitor = test::StartFamilyMonitor(*s_bus);
    ASSERT_NE(monitor, nullptr);
    SiblingListener sibling;
    ASSERT_TRUE(s_bus->Connection().connect(QString(), FamilyPath, FamilyInterface, FamilySignal, &sibling,
                                            SLOT(OnNotify(QDBusMessage))));

    TConfiguration configuration(BusServices());
    configuration.SetConfigFolder(Root() + u"old/"_s);
    test::ScriptedDialogs dialogs;
    dialogs.choice = Root() + u"new/"_s;
    // ScriptedDialogs answers the folder choice with new/, so the move needs no user.
    ASSERT_TRUE(configuration.ChangeConfigurationFolderForLite(dialogs));

    const uint message = platform::RegisterMessageName(MonitorCommandMessageName);
    QList<QVariantList> commands;
    EXPECT_TRUE(
        test::ProcessEventsUntil([&] { return !(commands = monitor->GetMethodCalls(u"Command"_s)).isEmpty(); }));
    // The monitor gets the registered number of the command name, while sibling tools get the name
    // as text. Both get parameters 2 and 0.
    EXPECT_EQ(commands, QList<QVariantList>({{message, 2LL, 0LL}}));
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return !sibling.received.isEmpty(); }));
    EXPECT_EQ(sibling.received, QList<QVariantList>({{QString::fromUtf16(MonitorCommandMessageName), 2LL, 0LL}}));
    monitor->Stop();
}

TEST_F(FamilyNotificationTest, AnotherToolsNotificationMovesThisProgramToo)
{
    {
        TBrixRegistry registry(StoreFile());
        ASSERT_TRUE(registry.OpenKey(QString::fromUtf16(SharedRegistryKey), true));
        registry.WriteString(u"SaveDir"_s, Root() + u"first/"_s);
    }
    TConfiguration configuration(BusServices());
    // Loads the folder from the registry store, which names first/ at this point.
    configuration.GetConfigurationFolder(QString());
    ASSERT_EQ(configuration.ConfigFolder(), Root() + u"first/"_s);
    // As the main window does: every notification goes to the configuration.
    ASSERT_TRUE(configuration.Bus().Subscribe(
        [&configuration](const platform::FamilyNotification &n) { configuration.HandleFamilyNotification(n); }));

    {
        TBrixRegistry registry(StoreFile());
        ASSERT_TRUE(registry.OpenKey(QString::fromUtf16(SharedRegistryKey), true));
        // Only the store changes. The configuration learns of the change through the signal below.
        registry.WriteString(u"SaveDir"_s, Root() + u"second/"_s);
    }
    QDBusMessage signal = QDBusMessage::createSignal(FamilyPath, FamilyInterface, FamilySignal);
    signal << QString::fromUtf16(MonitorCommandMessageName) << qlonglong(MonitorCommandFolderChanged) << qlonglong(0);
    ASSERT_TRUE(s_bus->Connection().send(signal));

    EXPECT_TRUE(test::ProcessEventsUntil([&] { return configuration.ConfigFolder() == Root() + u"second/"_s; }));
    // The log folder follows the configuration folder.
    EXPECT_EQ(configuration.LogFolder(), Root() + u"second/Log/"_s);
}

} // namespace
} // namespace corvane

#include "family_notification_test.moc"
