#pragma once

// Shared pieces of the settings tests: a main window that records what the settings give it, and a configuration
// folder, registry store, autostart folder and log folder below one temporary folder.

#include "config/configuration_folder.h"
#include "engine/shutdown_settings.h"
#include "platform/autostart.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace corvane::test {

/// What the condition page's editors show, durations in seconds.
struct ShutdownEditorValues
{
    std::int32_t ConditionIndex = 0;
    std::int32_t DelaySeconds = 0;
    /// Index of the preset delay: the Specific-time editor shows the time of day that many minutes from now.
    std::int32_t SpecificTimePreset = 0;
    std::int32_t IdleSeconds = 0;
    std::int32_t CpuSeconds = 0;
    std::int32_t CpuThreshold = 0;
    bool Force = false;

    bool operator==(const ShutdownEditorValues &) const = default;
};

/// A main window that keeps what the settings give it, as the real one applies them. ApplySkin keeps only the
/// skins it knows, as the real skin manager does, and falls back to the first of them otherwise.
class RecordingSettingsWindow final
{
public:
    void SetEditorValues(const ShutdownEditorValues &values);
    void PlaceWindow(int top, int left);
    void ApplySkin(const QString &skin);
    void ApplyLanguage(const QString &languageFile);
    void ShowTrayIcon() { trayShown = true; }

    QStringList knownSkins{QStringLiteral("Aluminum"), QStringLiteral("Default"), QStringLiteral("Graphite")};
    ShutdownEditorValues editors;
    bool editorsSet = false;
    std::optional<QPoint> placed; // x = left, y = top
    int top = 0;
    int left = 0;
    QStringList appliedSkins;
    QStringList appliedLanguages;
    QString skin = QStringLiteral("Aluminum");
    QString language = QStringLiteral("english.lng");
    bool trayShown = false;
};

/// Loads the settings as the main window does: the file's skin, language and position, then the values into the
/// editors, then the autostart entry and, with AutoStart, the tray icon.
void LoadInto(TShutdownSettings &settings, RecordingSettingsWindow &window);
/// Saves the settings as the main window does: the editors' values into the in-memory settings, then the file.
bool SaveFrom(TShutdownSettings &settings, const RecordingSettingsWindow &window);

/// A configuration folder, registry store, autostart folder and log folder below one temporary folder, and the
/// settings over them. Folder texts end in "/".
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString Root() const;
    QString ConfigDir() const { return Root() + u"config/"; }
    QString ShutdownDir() const { return ConfigDir() + u"Shutdown configuration/"; }
    QString SettingsPath() const { return ShutdownDir() + u"settings.ini"; }
    QString LogDir() const { return Root() + u"log/"; }
    std::filesystem::path StoreFile() const;
    std::filesystem::path AutostartDir() const;
    std::filesystem::path AutostartFile() const;

    /// Writes settings.ini as UTF-8 with the given text.
    void WriteSettings(const QByteArray &text) const;
    /// The text of settings.ini, whatever its encoding; empty when it cannot be read.
    QString SettingsText() const;
    /// Creates the shared key with the given string values (name, value pairs).
    void CreateSharedKey(const QList<std::pair<QString, QString>> &values) const;
    /// Whether the shared key exists.
    bool SharedKeyExists() const;
    /// A string value of the shared key; nothing when it is missing.
    std::optional<QString> SharedValue(const QString &name) const;
    /// The lines of the main log, after writing everything queued.
    QStringList LogLines() const;
    /// Whether some line of the main log contains the text.
    bool LogContains(const QString &text) const;

    /// Loads through a new settings object, as a new run does.
    TShutdownSettings &Reload();

    QTemporaryDir m_root;
    std::unique_ptr<TConfiguration> m_configuration;
    std::unique_ptr<platform::AutostartEntries> m_autostart;
    std::unique_ptr<TShutdownSettings> m_settings;
    RecordingSettingsWindow m_window;
};

} // namespace corvane::test
