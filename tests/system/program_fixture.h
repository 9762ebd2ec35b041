#pragma once

// Starts the real program as the session would: with a private home, runtime folder and autostart folder, the
// offscreen platform (or a display of the test's own), and both buses pointed at nothing (or the system bus at a
// private one with python-dbusmock's logind), so nothing it does can reach this machine's session or power.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::test {

/// The program under test, as built.
QString ProgramUnderTest();

/// A folder's entries below it with their sizes and modification times, to tell whether anything was written.
QStringList Snapshot(const QString &folder);

class ProgramFixture : public ::testing::Test
{
protected:
    /// Generous: the program is expected to answer in well under a second, but a loaded machine may be slow.
    static constexpr int WaitMilliseconds = 30000;
    static constexpr int PollMilliseconds = 50;

    void SetUp() override;
    void TearDown() override;

    QString Root() const { return m_root.path() + u'/'; }
    QString Home() const { return Root() + u"home/"; }
    QString ConfigHome() const { return Home() + u".config/"; }
    QString Runtime() const { return Root() + u"runtime/"; }
    QString ProgramDir() const { return Root() + u"program/"; }
    QString UserFolder() const { return Home() + u"Documents/Corvane files/"; }
    QString UserSettingsFolder() const { return UserFolder() + u"Shutdown configuration/"; }
    QString UserSettingsFile() const { return UserSettingsFolder() + u"settings.ini"; }
    QString UserLogFolder() const { return UserFolder() + u"Log/"; }
    QString RegistryStoreFile() const { return ConfigHome() + u"corvane/registry.reg"; }
    QString AutostartEntry() const { return ConfigHome() + u"autostart/corvane-shutdown.desktop"; }

    /// The environment every start gets; a test may change it before starting.
    QProcessEnvironment Environment() const;

    /// Starts the program; modifier, when given, runs in the child between fork and exec.
    QProcess &Start(const QStringList &arguments, const QString &program = ProgramUnderTest(),
                    const std::function<void()> &modifier = {});
    /// Runs the program to its end; its exit code, or nothing when it did not end normally in time.
    std::optional<int> Run(const QStringList &arguments, const QString &program = ProgramUnderTest());

    /// Polls condition until it holds (true) or the time is up (false).
    static bool WaitFor(const std::function<bool()> &condition, int milliseconds = WaitMilliseconds);
    /// Whether the process holds the single-instance token, as the kernel's lock table tells.
    bool HoldsToken(const QProcess &process) const;
    /// Waits until the process holds the token and has loaded its settings, so that it listens for the end.
    bool WaitUntilUp(const QProcess &process, const QString &settingsFolder) const;
    /// Whether the process catches SIGTERM: it has installed its end-of-session handling, which the kernel shows.
    static bool CatchesTermination(const QProcess &process);
    /// Waits until the process is up with the per-user settings folder and catches SIGTERM, so that the end of the
    /// session reaches it.
    bool WaitUntilListening(const QProcess &process) const;
    /// Ends the process as the session does; its exit code, or nothing when it did not end normally in time.
    static std::optional<int> Terminate(QProcess &process, int waitMilliseconds = WaitMilliseconds);
    /// Waits for the process to end, unless it has; its exit code, or nothing when it did not end normally in time.
    static std::optional<int> ExitCode(QProcess &process, int waitMilliseconds = WaitMilliseconds);

    /// Writes bytes to path, creating its folder.
    static void WriteFile(const QString &path, const QByteArray &bytes);
    /// The file's bytes; empty when it cannot be read.
    static QByteArray ReadFile(const QString &path);
    /// A UTF-16LE text with byte order mark and CR LF line ends, as the program writes its own files.
    static QByteArray Utf16File(const QString &text);
    /// The text of a file the program wrote (any of the encodings it reads); empty when unreadable.
    static QString ReadText(const QString &path);
    /// The main log and the error log of the per-user folder, one after the other.
    QString UserLogs() const;

    /// The program as installed in the test's program folder, where portable mode, erasing and the language
    /// folder beside the program look.
    QString InstalledProgram() const;

    /// Extra variables for the next starts (for example DISPLAY).
    QProcessEnvironment m_extraEnvironment;

private:
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace corvane::test
