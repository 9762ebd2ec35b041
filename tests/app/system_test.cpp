// The real program, started as the session would start it: with a private home, runtime folder and autostart
// folder, the offscreen platform, and both buses pointed at nothing (or the system bus at a private one with
// python-dbusmock's logind), so nothing it does can reach this machine's session or power.

#include "platform/textfile.h"
#include "support/brix_utils.h"
#include "support/dbus_mock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

// Generous: the program is expected to answer in well under a second, but a loaded machine may be slow.
constexpr int WaitMilliseconds = 30000;
constexpr int PollMilliseconds = 50;

const QString Program = QStringLiteral(CORVANE_TEST_PROGRAM);

// A folder's entries below it with their sizes and modification times, to tell whether anything was written.
QStringList Snapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        entries << QDir(folder).relativeFilePath(info.filePath()) + u' ' + QString::number(info.size()) + u' ' +
                       QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    return entries;
}

class SystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const QString &folder : {Home(), Runtime(), ProgramDir()})
            ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        for (const auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(WaitMilliseconds);
            }
        }
    }

    QString Root() const { return m_root.path() + u'/'; }
    QString Home() const { return Root() + u"home/"_s; }
    QString ConfigHome() const { return Home() + u".config/"_s; }
    QString Runtime() const { return Root() + u"runtime/"_s; }
    QString ProgramDir() const { return Root() + u"program/"_s; }
    QString UserFolder() const { return Home() + u"Documents/Corvane files/"_s; }
    QString UserSettingsFolder() const { return UserFolder() + u"Shutdown configuration/"_s; }
    QString AutostartEntry() const { return ConfigHome() + u"autostart/corvane-shutdown.desktop"_s; }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, m_path.isEmpty() ? qEnvironmentVariable("PATH") : m_path);
        if (!m_display.isEmpty()) {
            environment.insert(u"DISPLAY"_s, m_display);
            environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        }
        environment.insert(u"HOME"_s, Home());
        environment.insert(u"XDG_CONFIG_HOME"_s, ConfigHome());
        environment.insert(u"XDG_DATA_HOME"_s, Home() + u".local/share"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, Runtime());
        environment.insert(u"LANG"_s, u"C.UTF-8"_s);
        if (!environment.contains(u"QT_QPA_PLATFORM"_s))
            environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The private system bus of a test that started one, else nothing: never the machine's own.
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s,
                           m_privateSystemBus.isEmpty() ? QString::fromLatin1(NoBusAddress) : m_privateSystemBus);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromLatin1(NoBusAddress));
        // Under sanitizers the program reports with the options and suppressions the tests run with.
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (qEnvironmentVariableIsSet(name))
                environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        }
        return environment;
    }

    QProcess &Start(const QStringList &arguments, const QString &program = Program)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment());
        process->setWorkingDirectory(Root());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(WaitMilliseconds)) << process->errorString().toStdString();
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Runs the program to its end; its exit code, or nothing when it did not end normally in time.
    std::optional<int> Run(const QStringList &arguments, const QString &program = Program)
    {
        QProcess &process = Start(arguments, program);
        if (!process.waitForFinished(WaitMilliseconds) || process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process.exitCode();
    }

    // Whether the process holds the single-instance token, as the kernel's lock table tells.
    bool HoldsToken(const QProcess &process) const
    {
        struct stat info
        {};
        if (::stat(QFile::encodeName(Runtime() + u"CorvaneShutdownSRV"_s).constData(), &info) != 0)
            return false;
        QFile locks(u"/proc/locks"_s);
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QByteArray inodeField = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino));
        const QByteArray pid = QByteArray::number(process.processId());
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"
            if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4] == pid && fields[5].endsWith(inodeField))
                return true;
        }
        return false;
    }

    // Waits until the process holds the token and has loaded its settings, so that it listens for the end.
    bool WaitUntilUp(const QProcess &process, const QString &settingsFolder) const
    {
        QDeadlineTimer deadline(WaitMilliseconds);
        while (!deadline.hasExpired()) {
            if (process.state() != QProcess::Running)
                return false;
            if (HoldsToken(process) && QDir(settingsFolder).exists())
                return true;
            QThread::msleep(PollMilliseconds);
        }
        return false;
    }

    // Ends the process as the session does; its exit code, or nothing when it did not end normally in time.
    static std::optional<int> Terminate(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(WaitMilliseconds) || process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process.exitCode();
    }

    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The program as installed in the test's program folder, where portable mode and erasing look.
    QString InstalledProgram() const
    {
        const QString copy = ProgramDir() + u"corvane-shutdown"_s;
        std::error_code error;
        std::filesystem::create_hard_link(PathFromText(Program), PathFromText(copy), error);
        if (error)
            QFile::copy(Program, copy);
        return copy;
    }

    QTemporaryDir m_root;
    QString m_privateSystemBus;
    QString m_display;
    QString m_path;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(SystemTest, VersionAndHelpAnswerWithoutADisplayAndExit)
{
    QProcess &version = Start({u"--version"_s});
    ASSERT_TRUE(version.waitForFinished(WaitMilliseconds));
    EXPECT_EQ(version.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(version.readAllStandardOutput(), QByteArray("Corvane Shutdown " CORVANE_TEST_VERSION "\n"));

    QProcess &help = Start({u"--help"_s});
    ASSERT_TRUE(help.waitForFinished(WaitMilliseconds));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray usage = help.readAllStandardOutput();
    for (const char *text : {"Usage:", "/startup", "/install", "/erase", "--version"})
        EXPECT_TRUE(usage.contains(text)) << text;
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "answering touches no settings";
}

TEST_F(SystemTest, InstallOpensThePostInstallPageInTheBrowserAndEnds)
{
    // A display of its own, whose keyboard is the server's default US layout, and a browser that notes the address.
    const QString server = u"/usr/bin/Xvfb"_s;
    if (!QFile::exists(server))
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess xvfb;
    xvfb.start(server, {u"-displayfd"_s, u"1"_s, u"-noreset"_s, u"-screen"_s, u"0"_s, u"800x600x24"_s, u"-nolisten"_s,
                        u"tcp"_s});
    ASSERT_TRUE(xvfb.waitForReadyRead(WaitMilliseconds));
    const QString display = u':' + QString::fromLatin1(xvfb.readLine().trimmed());
    const QString opened = Root() + u"opened"_s;
    WriteFile(Root() + u"bin/xdg-open"_s, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
    ASSERT_TRUE(QFile::setPermissions(Root() + u"bin/xdg-open"_s, QFile::ReadOwner | QFile::ExeOwner));
    m_display = display;
    m_path = Root() + u"bin:"_s + qEnvironmentVariable("PATH");

    EXPECT_EQ(Run({u"/install"_s}), 0);
    QDeadlineTimer deadline(WaitMilliseconds);
    while (!QFile::exists(opened) && !deadline.hasExpired())
        QThread::msleep(PollMilliseconds);
    QFile file(opened);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(CORVANE_TEST_MAKER_URL "?utm_source=shutdown\n"));
    EXPECT_FALSE(QDir(Home() + u"Documents"_s).exists()) << "nothing else is initialised";
    xvfb.terminate();
    xvfb.waitForFinished(WaitMilliseconds);
}

TEST_F(SystemTest, AFirstRunWritesItsSettingsWhenTheSessionEndsIt)
{
    QProcess &program = Start({});
    ASSERT_TRUE(WaitUntilUp(program, UserSettingsFolder()));
    EXPECT_FALSE(QFile::exists(UserSettingsFolder() + u"settings.ini"_s)) << "written when the program closes";

    ASSERT_EQ(Terminate(program), 0);
    const std::optional<std::string> bytes =
        platform::ReadFileBytes(PathFromText(UserSettingsFolder() + u"settings.ini"_s));
    ASSERT_TRUE(bytes.has_value());
    const QString text = QString::fromStdU16String(platform::DecodeText(*bytes));
    for (const QString &key : {u"[Options]"_s, u"LastDelay=600"_s, u"AutoStart=0"_s, u"Language=english.lng"_s})
        EXPECT_TRUE(text.contains(key)) << key.toStdString();
    EXPECT_TRUE(QDir(UserFolder() + u"Log"_s).exists());
}

TEST_F(SystemTest, ASecondStartEndsAtOnceAndSilentlyWhileTheFirstRuns)
{
    QProcess &first = Start({});
    ASSERT_TRUE(WaitUntilUp(first, UserSettingsFolder()));

    for (const QStringList &arguments : {QStringList{}, QStringList{u"/startup"_s}}) {
        QProcess &second = Start(arguments);
        ASSERT_TRUE(second.waitForFinished(WaitMilliseconds));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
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
    WriteFile(UserSettingsFolder() + u"settings.ini"_s, "[Options]\r\n");

    for (const QString &eraseSwitch : {u"/erase"_s, u"/eraseintel"_s}) {
        SCOPED_TRACE(eraseSwitch.toStdString());
        ASSERT_EQ(Run({eraseSwitch}, program), 0);
        EXPECT_FALSE(QFile::exists(AutostartEntry()));
        EXPECT_FALSE(QFileInfo::exists(ProgramDir() + u"Shutdown configuration"_s));
        EXPECT_FALSE(QFileInfo::exists(ProgramDir() + u"Log"_s));
        EXPECT_TRUE(QFile::exists(ProgramDir() + u"Language/german.lng"_s));
        EXPECT_TRUE(QFile::exists(ProgramDir() + u"readme.txt"_s));
        EXPECT_TRUE(QFile::exists(ConfigHome() + u"autostart/other-tool.desktop"_s));
        EXPECT_TRUE(QFile::exists(UserSettingsFolder() + u"settings.ini"_s)) << "the per-user folder is not touched";
        EXPECT_FALSE(QFile::exists(UserFolder() + u"Log/shutdown.log"_s)) << "no log is written";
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
    WriteFile(UserSettingsFolder() + u"settings.ini"_s, "[Options]\r\nAutoStart=1\r\n");

    QProcess &program = Start({u"/startup"_s});
    ASSERT_TRUE(WaitUntilUp(program, UserSettingsFolder()));
    QDeadlineTimer deadline(WaitMilliseconds);
    while (!QFile::exists(AutostartEntry()) && !deadline.hasExpired())
        QThread::msleep(PollMilliseconds);
    QFile entry(AutostartEntry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray exec = "Exec=" + QFile::encodeName(QFileInfo(Program).canonicalFilePath()) + " /startup\n";
    EXPECT_TRUE(entry.readAll().contains(exec)) << exec.toStdString();

    // Autostart keeps the program in the tray when the user closes it, never when the session ends.
    EXPECT_EQ(Terminate(program), 0);
}

TEST_F(SystemTest, LogindAnnouncingAPowerOffEndsTheProgramWithItsSettingsSaved)
{
    PrivateBus bus(PrivateBus::Role::System);
    ASSERT_TRUE(bus.IsRunning());
    DBusMock *logind = bus.StartTemplate(u"logind"_s);
    ASSERT_NE(logind, nullptr);
    m_privateSystemBus = bus.Address();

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
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(UserSettingsFolder() + u"settings.ini"_s));
}

} // namespace
} // namespace corvane::test
