// The real program, started as the session would start it: with a private home, runtime folder and autostart
// folder, the offscreen platform, and both buses pointed at nothing (or the system bus at a private one with
// python-dbusmock's logind), so nothing it does can reach this machine's session or power.

#include "helpers/dbus_mock.h"
#include "helpers/virtual_display.h"
#include "system/program_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

using SystemTest = ProgramFixture;

TEST_F(SystemTest, VersionAndHelpAnswerWithoutADisplayAndExit)
{
    QProcess &version = Start({u"--version"_s});
    ASSERT_EQ(ExitCode(version), 0);
    EXPECT_EQ(version.readAllStandardOutput(), QByteArray("Corvane Shutdown " CORVANE_TEST_VERSION "\n"));

    QProcess &help = Start({u"--help"_s});
    ASSERT_EQ(ExitCode(help), 0);
    const QByteArray usage = help.readAllStandardOutput();
    for (const char *text : {"Usage:", "/startup", "/install", "/erase", "--version"})
        EXPECT_TRUE(usage.contains(text)) << text;
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "answering touches no settings";
}

TEST_F(SystemTest, InstallOpensThePostInstallPageInTheBrowserAndEnds)
{
    // A display of its own, whose keyboard is the server's default US layout, and a browser that notes the address.
    if (!VirtualDisplay::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const VirtualDisplay display(u"800x600x24"_s);
    ASSERT_TRUE(display.IsRunning());
    const QString opened = Root() + u"opened"_s;
    WriteFile(Root() + u"bin/xdg-open"_s, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
    ASSERT_TRUE(QFile::setPermissions(Root() + u"bin/xdg-open"_s, QFile::ReadOwner | QFile::ExeOwner));
    m_extraEnvironment.insert(u"DISPLAY"_s, display.Name());
    m_extraEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    m_extraEnvironment.insert(u"PATH"_s, Root() + u"bin:"_s + qEnvironmentVariable("PATH"));

    EXPECT_EQ(Run({u"/install"_s}), 0);
    WaitFor([&] { return QFile::exists(opened); });
    EXPECT_TRUE(QFile::exists(opened));
    EXPECT_EQ(ReadFile(opened), QByteArray(CORVANE_TEST_MAKER_URL "?utm_source=shutdown\n"));
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "nothing else is initialised";
}

TEST_F(SystemTest, InstallWithoutAnyDisplayStillHandsThePageToTheOpenerAndEndsQuietly)
{
    // A console session: the desktop platform is asked for, but no X or Wayland display exists.
    const QString opened = Root() + u"opened"_s;
    WriteFile(Root() + u"bin/xdg-open"_s, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
    ASSERT_TRUE(QFile::setPermissions(Root() + u"bin/xdg-open"_s, QFile::ReadOwner | QFile::ExeOwner));
    m_extraEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    m_extraEnvironment.insert(u"DISPLAY"_s, QString());
    m_extraEnvironment.insert(u"WAYLAND_DISPLAY"_s, QString());
    m_extraEnvironment.insert(u"PATH"_s, Root() + u"bin:"_s + qEnvironmentVariable("PATH"));

    QProcess &install = Start({u"/install"_s});
    ASSERT_EQ(ExitCode(install), 0);
    EXPECT_TRUE(install.readAllStandardError().isEmpty()) << "nothing is shown or printed";
    WaitFor([&] { return QFile::exists(opened); });
    EXPECT_EQ(ReadFile(opened), QByteArray(CORVANE_TEST_MAKER_URL "?utm_source=shutdown\n"));
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "nothing else is initialised";
}

TEST_F(SystemTest, AnInstalledCopyFindsItsLanguageFilesAndKeepsAStoredRussian)
{
    // Installed as a package installs it: the program in bin/, its language files in share/, nothing beside it.
    const QString prefix = Root() + u"prefix"_s;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CORVANE_TEST_CMAKE),
                  {u"--install"_s, QStringLiteral(CORVANE_TEST_BUILD_DIR), u"--prefix"_s, prefix});
    ASSERT_TRUE(install.waitForFinished(WaitMilliseconds * 4));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString program = prefix + u"/bin/corvane-shutdown"_s;
    ASSERT_TRUE(QFile::exists(program));
    ASSERT_TRUE(QFile::exists(prefix + u"/share/corvane-shutdown/lang/russian.lng"_s));
    ASSERT_FALSE(QFileInfo::exists(prefix + u"/bin/Language"_s));

    // A language whose file cannot be found falls back to English, which the next save would then record.
    WriteFile(UserSettingsFile(), Utf16File(u"[Options]\r\nLanguage=russian.lng\r\n"_s));
    QProcess &started = Start({}, program);
    ASSERT_TRUE(WaitUntilListening(started));
    ASSERT_EQ(Terminate(started), 0) << started.exitStatus() << started.exitCode()
                                     << started.readAllStandardError().toStdString();
    EXPECT_TRUE(ReadText(UserSettingsFile()).contains(u"Language=russian.lng"_s))
        << ReadText(UserSettingsFile()).toStdString();
}

TEST_F(SystemTest, AFirstRunWritesItsSettingsWhenTheSessionEndsIt)
{
    QProcess &program = Start({});
    ASSERT_TRUE(WaitUntilUp(program, UserSettingsFolder()));
    EXPECT_FALSE(QFile::exists(UserSettingsFile())) << "written when the program closes";

    ASSERT_EQ(Terminate(program), 0);
    ASSERT_TRUE(QFile::exists(UserSettingsFile()));
    const QString text = ReadText(UserSettingsFile());
    for (const QString &key : {u"[Options]"_s, u"LastDelay=600"_s, u"AutoStart=0"_s, u"Language=english.lng"_s})
        EXPECT_TRUE(text.contains(key)) << key.toStdString();
    EXPECT_TRUE(QDir(UserLogFolder()).exists());
}

TEST_F(SystemTest, ASecondStartEndsAtOnceAndSilentlyWhileTheFirstRuns)
{
    QProcess &first = Start({});
    ASSERT_TRUE(WaitUntilUp(first, UserSettingsFolder()));

    for (const QStringList &arguments : {QStringList{}, QStringList{u"/startup"_s}}) {
        QProcess &second = Start(arguments);
        EXPECT_EQ(ExitCode(second), 0);
        EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(second.readAllStandardError().isEmpty());
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(HoldsToken(first));
    EXPECT_EQ(Terminate(first), 0);
}

TEST_F(SystemTest, AKilledFirstInstanceDoesNotBlockTheNextStart)
{
    QProcess &first = Start({});
    ASSERT_TRUE(WaitUntilUp(first, UserSettingsFolder()));
    first.kill();
    ASSERT_TRUE(first.waitForFinished(WaitMilliseconds));
    // The next start shows that it is up by making the folder again.
    ASSERT_TRUE(QDir(UserSettingsFolder()).removeRecursively());

    QProcess &next = Start({});
    EXPECT_TRUE(WaitUntilUp(next, UserSettingsFolder()));
    EXPECT_EQ(Terminate(next), 0);
}

TEST_F(SystemTest, EraseRemovesTheAutostartEntryAndThePortableFoldersAndNothingElse)
{
    const QString program = InstalledProgram();
    WriteFile(ProgramDir() + u"Shutdown configuration/settings.ini"_s, "[Options]\r\n");
    WriteFile(ProgramDir() + u"Log/shutdown.log"_s, "old");
    WriteFile(ProgramDir() + u"Language/german.lng"_s, "kept");
    WriteFile(ProgramDir() + u"readme.txt"_s, "kept");
    WriteFile(AutostartEntry(), "[Desktop Entry]\nExec=/old/path /startup\n");
    WriteFile(ConfigHome() + u"autostart/other-tool.desktop"_s, "[Desktop Entry]\n");
    WriteFile(UserSettingsFile(), "[Options]\r\n");

    for (const QString &eraseSwitch : {u"/erase"_s, u"/eraseintel"_s}) {
        SCOPED_TRACE(eraseSwitch.toStdString());
        ASSERT_EQ(Run({eraseSwitch}, program), 0);
        EXPECT_FALSE(QFile::exists(AutostartEntry()));
        EXPECT_FALSE(QFileInfo::exists(ProgramDir() + u"Shutdown configuration"_s));
        EXPECT_FALSE(QFileInfo::exists(ProgramDir() + u"Log"_s));
        EXPECT_TRUE(QFile::exists(ProgramDir() + u"Language/german.lng"_s));
        EXPECT_TRUE(QFile::exists(ProgramDir() + u"readme.txt"_s));
        EXPECT_TRUE(QFile::exists(ConfigHome() + u"autostart/other-tool.desktop"_s));
        EXPECT_TRUE(QFile::exists(UserSettingsFile())) << "the per-user folder is not touched";
        EXPECT_FALSE(QFile::exists(UserLogFolder() + u"shutdown.log"_s)) << "no log is written";
    }
}

TEST_F(SystemTest, EraseWithNothingToEraseWritesNothing)
{
    const QString program = InstalledProgram();
    const QStringList before = Snapshot(Root());
    ASSERT_EQ(Run({u"/erase"_s}, program), 0);
    EXPECT_EQ(Snapshot(Root()), before);
}

TEST_F(SystemTest, AnEraseSwitchInCapitalsStartsNormally)
{
    const QString program = InstalledProgram();
    WriteFile(ProgramDir() + u"Log/shutdown.log"_s, "old");
    WriteFile(AutostartEntry(), "[Desktop Entry]\nExec=/old/path /startup\n");

    QProcess &started = Start({u"/ERASE"_s}, program);
    ASSERT_TRUE(WaitUntilUp(started, UserSettingsFolder()));
    EXPECT_TRUE(QFile::exists(ProgramDir() + u"Log/shutdown.log"_s));
    EXPECT_EQ(Terminate(started), 0);
    // A normal start makes the entry agree with the (default, off) option.
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
}

TEST_F(SystemTest, WithAutostartOnTheEntryStartsThisProgramHiddenAndTheSessionStillEndsIt)
{
    WriteFile(UserSettingsFile(), "[Options]\r\nAutoStart=1\r\n");

    QProcess &program = Start({u"/startup"_s});
    ASSERT_TRUE(WaitUntilUp(program, UserSettingsFolder()));
    WaitFor([&] { return QFile::exists(AutostartEntry()); });
    ASSERT_TRUE(QFile::exists(AutostartEntry()));
    const QByteArray exec =
        "Exec=" + QFile::encodeName(QFileInfo(ProgramUnderTest()).canonicalFilePath()) + " /startup\n";
    EXPECT_TRUE(ReadFile(AutostartEntry()).contains(exec)) << exec.toStdString();

    // Autostart keeps the program in the tray when the user closes it, never when the session ends.
    EXPECT_EQ(Terminate(program), 0);
}

TEST_F(SystemTest, LogindAnnouncingAPowerOffEndsTheProgramWithItsSettingsSaved)
{
    PrivateBus bus(PrivateBus::Role::System);
    ASSERT_TRUE(bus.IsRunning());
    DBusMock *logind = bus.StartTemplate(u"logind"_s);
    ASSERT_NE(logind, nullptr);
    // The bus points this process's DBUS_SYSTEM_BUS_ADDRESS at itself, and the program's start passes it on.
    ASSERT_EQ(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address());

    QProcess &program = Start({});
    ASSERT_TRUE(WaitUntilUp(program, UserSettingsFolder()));
    QDeadlineTimer deadline(WaitMilliseconds);
    // The program subscribes once its loop runs; the announcement is repeated until it has ended.
    while (program.state() == QProcess::Running && !deadline.hasExpired()) {
        logind->Call(u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s,
                     {u"org.freedesktop.login1.Manager"_s, u"PrepareForShutdown"_s, u"b"_s, QVariantList{true}});
        program.waitForFinished(PollMilliseconds * 10);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(ExitCode(program), 0);
    EXPECT_TRUE(QFile::exists(UserSettingsFile()));
}

} // namespace
} // namespace corvane::test
