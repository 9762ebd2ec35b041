#pragma once

#include "platform/autostart.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace corvane {

class TBrixMemIniFile;
class TConfiguration;

/// The folder below the configuration folder that holds the settings file.
inline constexpr char16_t ShutdownConfigurationSubfolder[] = u"Shutdown configuration/";
/// The settings file and its one section.
inline constexpr char16_t ShutdownSettingsFileName[] = u"settings.ini";
inline constexpr char16_t ShutdownSettingsSection[] = u"Options";
/// The language file used when none is stored.
inline constexpr char16_t DefaultLanguageFile[] = u"english.lng";
/// The name of the autostart entry and the switch it starts the program with.
inline constexpr char16_t AutostartEntryName[] = u"Corvane Shutdown";
inline constexpr char16_t StartupSwitch[] = u"/startup";
/// How many preset delays "LastExsact" may index; any other stored index counts as 0 (no delay).
inline constexpr std::int32_t ExsactPresetCount = 12;
/// The window position used for a stored "Top" without "Left" (and the other way round).
inline constexpr int DefaultWindowTop = 200;
inline constexpr int DefaultWindowLeft = 200;

/// The user's last choices, kept between runs; the initial values are the defaults of a first run.
struct TShutdownSettingValues
{
    /// Item index of the condition group (a condition kind).
    std::int32_t LastCondition = 0;
    /// Seconds in the Delay editor.
    std::int32_t LastDelay = 600;
    /// Index (0 to 11) of the preset delay last chosen for the Specific-time editor.
    std::int32_t LastExsact = 0;
    /// Seconds in the Idle-time editor.
    std::int32_t LastIdle = 600;
    /// Seconds in the CPU-usage duration editor.
    std::int32_t LastCPUtime = 600;
    /// Percent in the CPU-usage threshold editor.
    std::int32_t LastCPU = 10;
    /// "Force if hung" ticked.
    bool LastForce = true;
    /// Start with the session, and stay in the tray after acting.
    bool AutoStart = false;
    /// Ask through the confirmation window before acting.
    bool ShowConfirmationWindow = true;

    bool operator==(const TShutdownSettingValues &) const = default;
};

/// What the condition page's editors show, durations in seconds.
struct ShutdownEditorValues
{
    std::int32_t ConditionIndex = 0;
    std::int32_t DelaySeconds = 0;
    /// Index of the preset delay: the Specific-time editor shows the time of day that many minutes from now.
    std::int32_t SpecificTimePreset = 0;
    std::int32_t IdleSeconds = 0;
    std::int32_t CpuSeconds = 0;
    double CpuThreshold = 0;
    bool Force = false;

    bool operator==(const ShutdownEditorValues &) const = default;
};

/// What the settings need from the main window: its editors, position, theme, language and tray icon.
class ShutdownSettingsWindow
{
public:
    ShutdownSettingsWindow() = default;
    ShutdownSettingsWindow(const ShutdownSettingsWindow &) = delete;
    ShutdownSettingsWindow &operator=(const ShutdownSettingsWindow &) = delete;
    virtual ~ShutdownSettingsWindow() = default;

    /// The values the condition page's editors hold now.
    virtual ShutdownEditorValues EditorValues() const = 0;
    /// Puts values into the condition page's editors.
    virtual void SetEditorValues(const ShutdownEditorValues &values) = 0;
    /// Places the window at a stored position instead of centring it.
    virtual void PlaceWindow(int top, int left) = 0;
    /// The window's top edge in screen pixels.
    virtual int WindowTop() const = 0;
    /// The window's left edge in screen pixels.
    virtual int WindowLeft() const = 0;
    /// Applies a skin by name; an unknown name leaves a skin that exists.
    virtual void ApplySkin(const QString &skin) = 0;
    /// The name of the skin in use.
    virtual QString CurrentSkin() const = 0;
    /// Makes a language file current, loads it and translates the shared data module.
    virtual void ApplyLanguage(const QString &languageFile) = 0;
    /// The file name of the language in use.
    virtual QString CurrentLanguage() const = 0;
    /// Makes the tray icon visible.
    virtual void ShowTrayIcon() = 0;
};

/// The command an autostart entry runs: the program followed by "/startup".
platform::AutostartCommand StartupCommand(const std::filesystem::path &program);

/// Adds (add) or removes the session's autostart entry of that name, logging what it did; a failure is logged and
/// answers false. A missing entry is not removed and not logged.
bool CheckSimpleStartup(platform::AutostartEntries &entries, bool add, const platform::AutostartCommand &command,
                        const QString &valueName);

/// Where a window restored to frame's position goes: there when its title strip lies on one of the screens,
/// otherwise moved onto the first screen, so a stored position never strands the window out of reach.
QPoint ReachableWindowPosition(const QRect &frame, const QList<QRect> &screens);

/// The shutdown settings: the in-memory values, the file "settings.ini" in the shutdown configuration folder, and
/// the theme and language shared with the family through the shared registry key (which is never created here).
/// Used on the user-interface thread.
class TShutdownSettings final
{
public:
    /// configuration and autostart must outlive the object; startupCommand is what the autostart entry runs.
    TShutdownSettings(const TConfiguration &configuration, platform::AutostartEntries &autostart,
                      platform::AutostartCommand startupCommand);
    TShutdownSettings(const TShutdownSettings &) = delete;
    TShutdownSettings &operator=(const TShutdownSettings &) = delete;

    /// The in-memory settings.
    const TShutdownSettingValues &Values() const { return m_values; }
    /// The in-memory settings, for the window's own handlers to change.
    TShutdownSettingValues &Values() { return m_values; }

    /// The folder of the settings file, ending in a separator; empty until derived.
    const QString &ShutdownConfigFolder() const { return m_shutdownConfigFolder; }
    /// The settings file's path; empty until the folder is derived.
    QString SettingsFile() const;
    /// Derives the folder from the configuration folder (at the first load and when portable mode is toggled).
    void UpdateShutdownConfigFolder();

    /// Reads the file and the shared key, applies theme, language and position, fills the editors, makes the
    /// autostart entry agree with AutoStart and, when it is on, shows the tray icon.
    void LoadShutdownSettings(ShutdownSettingsWindow &window);
    /// Takes the editors' values and rewrites the file in one step, keeping what else it holds. False when the
    /// file could not be written; the previous file is then left whole.
    bool SaveShutdownSettings(const ShutdownSettingsWindow &window);
    /// Writes the current language and skin to the shared key when it exists. A write that fails after its retry
    /// raises ERegistryException for the application's handler of unhandled errors.
    void SaveShutdownManagerSettings(const ShutdownSettingsWindow &window);
    /// Adds or removes the autostart entry as AutoStart says; false when that failed.
    bool CheckAutoStart();

private:
    void ReadValues(const TBrixMemIniFile &file);
    void ApplyThemeAndLanguage(const TBrixMemIniFile &file, ShutdownSettingsWindow &window) const;

    const TConfiguration &m_configuration;
    platform::AutostartEntries &m_autostart;
    const platform::AutostartCommand m_startupCommand;
    TShutdownSettingValues m_values;
    QString m_shutdownConfigFolder;
};

} // namespace corvane
