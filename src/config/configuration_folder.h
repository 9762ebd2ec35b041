#pragma once

#include "config/common_settings.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace corvane {

namespace platform {
class FamilyBus;
struct FamilyNotification;
} // namespace platform

/// The settings file below the configuration folder, used as the portable-mode marker at start-up.
inline constexpr char16_t SettingsFileMarker[] = u"Shutdown configuration/settings.ini";
/// The theme used when none is stored, until a dark desktop or the shared key says otherwise.
inline constexpr char16_t InitialDefaultSkin[] = u"Aluminum";
/// Rows of the numbered message table that moving the configuration folder shows.
inline constexpr int IncorrectPathMessage = 196;
inline constexpr int CopySettingsQuestionMessage = 209;

/// The folder dialog and the two message boxes of moving the configuration folder, shown by the window side
/// (owned by the main window, with the application's title as caption).
class ConfigurationFolderDialogs
{
public:
    ConfigurationFolderDialogs() = default;
    ConfigurationFolderDialogs(const ConfigurationFolderDialogs &) = delete;
    ConfigurationFolderDialogs &operator=(const ConfigurationFolderDialogs &) = delete;
    virtual ~ConfigurationFolderDialogs() = default;

    /// Lets the user pick a folder, starting at startFolder; empty when the dialog was cancelled.
    virtual QString SelectFolder(const QString &startFolder) = 0;
    /// Shows an error message box with the text.
    virtual void ShowError(const QString &text) = 0;
    /// Asks a question with Yes and No buttons; true for Yes.
    virtual bool AskYesNo(const QString &text) = 0;
};

/// What the configuration reaches outside itself; tests give temporary folders.
struct ConfigurationServices
{
    /// The running program's folder, ending in a separator (portable mode and erasing look there).
    QString programFolder;
    /// The per-user registry store that holds the shared key.
    std::filesystem::path registryStoreFile;
    /// The family's channel; null means the platform's own, made when first needed. Must outlive the object.
    platform::FamilyBus *familyBus = nullptr;
};

/// The services of the running program: its own folder, the user's registry store and the session's family bus.
ConfigurationServices SystemConfigurationServices();

/// The configuration folder with what derives from it, and the family's common settings: the process-wide values
/// of start-up and configuration, in one place. Used on the user-interface thread.
class TConfiguration final
{
public:
    explicit TConfiguration(ConfigurationServices services);
    TConfiguration(const TConfiguration &) = delete;
    TConfiguration &operator=(const TConfiguration &) = delete;
    ~TConfiguration();

    // Hooks set by the parts that own what they answer; each may be left unset.

    /// Answers whether the desktop's work area starts below the top of the screen; unset answers false.
    void SetWorkAreaProbe(std::function<bool()> probe) { m_workAreaProbe = std::move(probe); }
    /// Answers the colour (0xRRGGBB) of window backgrounds, e.g. a text field's base colour; unset counts as white.
    void SetWindowColourProbe(std::function<std::uint32_t()> probe) { m_windowColourProbe = std::move(probe); }
    /// Receives the error log's file name whenever the log folder is chosen (the error capture, once it exists);
    /// a name already chosen is handed over at once.
    void SetErrorLogFileReceiver(std::function<void(const QString &)> receiver);
    /// Creates the shared data module with the translation component; CommonInit calls it.
    void SetDataModuleFactory(std::function<void()> factory) { m_dataModuleFactory = std::move(factory); }
    /// Answers a row of the numbered message table; unset or empty rows fall back to the English texts.
    void SetMessageSource(std::function<QString(int)> source) { m_messageSource = std::move(source); }

    /// The start-up step shared with the family's tools: common settings, registered messages, data module.
    void CommonInit();
    /// Reads the shared key into the common settings.
    void LoadCommonSettings();
    /// Writes the common settings and the configuration folder ("SaveDir") into the shared key, creating it.
    /// False when the key cannot be opened; a failed write raises ERegistryException.
    bool SaveCommonSettings();

    /// Chooses the configuration folder and what derives from it; a marker (relative to the program's folder)
    /// also decides portable mode.
    void GetConfigurationFolder(const QString &marker);
    /// Lets the user move the configuration folder, copying its files on request, and tells the family.
    /// True when the folder was moved.
    bool ChangeConfigurationFolderForLite(ConfigurationFolderDialogs &dialogs);
    /// Follows another tool's move of the configuration folder: chooses the folder anew and rereads the settings.
    void ConfigurationFolderMoved();
    /// Acts on a family notification that the configuration folder moved; true when it was one.
    bool HandleFamilyNotification(const platform::FamilyNotification &notification);

    /// The configuration folder, ending in a separator once set.
    const QString &ConfigFolder() const { return m_configFolder; }
    /// Replaces the configuration folder (the "Portable mode" item).
    void SetConfigFolder(const QString &folder) { m_configFolder = folder; }
    /// Whether the configuration folder is the program's own folder.
    bool PortableMode() const { return m_portableMode; }
    /// Sets portable mode (the "Portable mode" item).
    void SetPortableMode(bool portable) { m_portableMode = portable; }
    /// Whether the program's folder is writable, so portable mode may be offered.
    bool PortableAllowed() const { return m_portableAllowed; }
    /// The configuration folder's "Log/" folder.
    const QString &LogFolder() const { return m_logFolder; }
    /// Whether the main log is written (no "no-logs.txt" in the log folder).
    bool LogsEnabled() const { return m_logsEnabled; }
    /// The error log's file name in the log folder.
    const QString &ErrorLogFile() const { return m_errorLogFile; }
    /// Whether window backgrounds are not pure white.
    bool DarkBackground() const { return m_darkBackground; }
    /// The theme used when none is stored.
    const QString &DefaultSkin() const { return m_defaultSkin; }
    /// The running program's folder, ending in a separator.
    const QString &ProgramFolder() const { return m_services.programFolder; }
    /// The per-user registry store that holds the shared key.
    const std::filesystem::path &RegistryStoreFile() const { return m_services.registryStoreFile; }

    /// The family's common settings.
    const TCommonSettings &CommonSettings() const { return m_common; }
    /// The family's common settings, for changing.
    TCommonSettings &CommonSettings() { return m_common; }

    /// The family bus the configuration notifies through (and the main window listens on).
    platform::FamilyBus &Bus();
    /// The registered number of the family's notification; 0 until CommonInit.
    std::uint32_t MonitorCommandMessage() const { return m_monitorCommandMessage; }
    /// The registered number of the desktop's "taskbar created" broadcast; 0 until CommonInit.
    std::uint32_t TaskbarCreatedMessage() const { return m_taskbarCreatedMessage; }

private:
    void ChoosePortableFolder(const QString &marker);
    void ChooseSharedFolder();
    void ChooseDefaultFolder();
    void ApplyLogFolder();
    void ChooseDefaultSkin();
    QString MessageText(int row, const char16_t *fallback) const;
    void NotifyFolderMoved();

    ConfigurationServices m_services;
    std::unique_ptr<platform::FamilyBus> m_ownBus;

    std::function<bool()> m_workAreaProbe;
    std::function<std::uint32_t()> m_windowColourProbe;
    std::function<void(const QString &)> m_errorLogFileReceiver;
    std::function<void()> m_dataModuleFactory;
    std::function<QString(int)> m_messageSource;

    QString m_configFolder;
    bool m_portableMode = false;
    bool m_portableAllowed = false;
    QString m_logFolder;
    bool m_logsEnabled = true;
    QString m_errorLogFile;
    bool m_darkBackground = false;
    QString m_defaultSkin = QString::fromUtf16(InitialDefaultSkin);

    TCommonSettings m_common;
    std::uint32_t m_monitorCommandMessage = 0;
    std::uint32_t m_taskbarCreatedMessage = 0;
};

/// The program's one configuration, over the system's services; code that needs it takes a reference.
TConfiguration &ProcessConfiguration();

} // namespace corvane
