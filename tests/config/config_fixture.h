#pragma once

// Shared pieces of the configuration tests: a private home with its XDG folders, a "program folder", a registry
// store and a log folder, all below one temporary folder; a family bus that records what it is given; scripted
// folder dialogs; and a guard that makes a file or folder refuse changes, also for root.

#include "config/configuration_folder.h"
#include "helpers/dbus_mock.h"
#include "helpers/family_bus_double.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace corvane::test {

/// Folder dialogs that answer from a script and remember what they were asked.
class ScriptedDialogs final : public ConfigurationFolderDialogs
{
public:
    QString SelectFolder(const QString &startFolder) override;
    void ShowError(const QString &text) override;
    bool AskYesNo(const QString &text) override;

    QString choice;
    bool answerYes = false;
    QStringList startFolders;
    QStringList errors;
    QStringList questions;
};

/// Makes a file or folder refuse changes until destroyed: the file system's immutable flag, which binds root too,
/// or, where the file system lacks it, the permission bits for anyone but root.
class ChangeRefused
{
public:
    explicit ChangeRefused(const QString &path);
    ChangeRefused(const ChangeRefused &) = delete;
    ChangeRefused &operator=(const ChangeRefused &) = delete;
    ~ChangeRefused();

    /// Whether changes are refused now; when not, Reason says why.
    bool Active() const { return m_active; }
    const std::string &Reason() const { return m_reason; }

private:
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
    std::string m_reason;
};

/// A private home ($HOME, $XDG_CONFIG_HOME), a program folder, a registry store and a log folder below one
/// temporary folder. Folder texts end in "/".
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString Root() const;
    QString Home() const { return Root() + u"home/"; }
    QString ConfigHome() const { return Home() + u".config/"; }
    QString ProgramDir() const { return Root() + u"program/"; }
    QString ScratchLog() const { return Root() + u"log/"; }
    std::filesystem::path StoreFile() const;

    ConfigurationServices Services() { return ConfigurationServices{ProgramDir(), StoreFile(), &m_bus}; }

    /// Writes a file (and its folders) with the given bytes.
    static void WriteFile(const QString &path, const QByteArray &bytes = {});
    /// Writes $XDG_CONFIG_HOME/user-dirs.dirs with one line.
    void WriteUserDirs(const QByteArray &line) const;
    /// The lines of the main log in a log folder, after writing everything queued.
    static QStringList MainLog(const QString &logFolder);
    /// Whether some line of the log contains the text.
    static bool Contains(const QStringList &log, const QString &text);
    /// The names below a folder, relative to it, sorted; folders end in "/".
    static QStringList Tree(const QString &folder);

    QTemporaryDir m_root;
    std::optional<ScopedEnvironmentVariable> m_homeVariable;
    std::optional<ScopedEnvironmentVariable> m_configVariable;
    RecordingFamilyBus m_bus;
};

} // namespace corvane::test

/// Readable test output for texts (found by argument-dependent lookup, so it lives beside QString).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
