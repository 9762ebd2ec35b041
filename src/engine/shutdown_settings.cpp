#include "engine/shutdown_settings.h"

#include "config/common_settings.h"
#include "config/config_paths.h"
#include "config/configuration.h"
#include "diagnostics/logwriter.h"
#include "support/brix_inifile.h"
#include "support/brix_registry.h"
#include "support/common_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr char16_t StartupPlace[] = u"CheckSimpleStartup";
constexpr char16_t ThemeKey[] = u"Theme";
constexpr char16_t LanguageKey[] = u"Language";
constexpr char16_t TopKey[] = u"Top";
constexpr char16_t LeftKey[] = u"Left";
// The part of a window that must lie on a screen for the user to reach and drag it.
constexpr int TitleStripHeight = 30;
constexpr int MinimumVisibleWidth = 50;

struct IntegerKey
{
    const char16_t *name;
    std::int32_t TShutdownSettingValues::*member;
};

struct BooleanKey
{
    const char16_t *name;
    bool TShutdownSettingValues::*member;
};

// The file's keys of the in-memory settings, in the order they are written (the integers first).
constexpr std::array<IntegerKey, 6> IntegerKeys = {{
    {u"LastCondition", &TShutdownSettingValues::LastCondition},
    {u"LastDelay", &TShutdownSettingValues::LastDelay},
    {u"LastExsact", &TShutdownSettingValues::LastExsact},
    {u"LastIdle", &TShutdownSettingValues::LastIdle},
    {u"LastCPUtime", &TShutdownSettingValues::LastCPUtime},
    {u"LastCPU", &TShutdownSettingValues::LastCPU},
}};

constexpr std::array<BooleanKey, 3> BooleanKeys = {{
    {u"LastForce", &TShutdownSettingValues::LastForce},
    {u"AutoStart", &TShutdownSettingValues::AutoStart},
    {u"ShowConfirmationWindow", &TShutdownSettingValues::ShowConfirmationWindow},
}};

QString Text(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QString Section()
{
    return Text(ShutdownSettingsSection);
}

// The threshold editor may hold a fraction; halves go to the even neighbour.
std::int32_t RoundThreshold(double value, std::int32_t previous)
{
    if (!std::isfinite(value))
        return previous;
    const double rounded = std::nearbyint(value);
    return static_cast<std::int32_t>(std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

} // namespace

platform::AutostartCommand StartupCommand(const std::filesystem::path &program)
{
    return platform::AutostartCommand{program, {std::u16string(StartupSwitch)}};
}

bool CheckSimpleStartup(platform::AutostartEntries &entries, bool add, const platform::AutostartCommand &command,
                        const QString &valueName)
{
    const QString place = Text(StartupPlace);
    CommonLogRunEvent(place, u"begin"_s);
    const std::u16string name = valueName.toStdU16String();
    const QString entry = u"Entry="_s + QString::fromStdU16String(entries.Location(name));
    if (add) {
        if (const int error = entries.Write(name, command)) {
            CommonLogErrorEvent(place, u"WriteString current fail"_s, entry, true, static_cast<std::uint32_t>(error));
            return false;
        }
        CommonLogRunEvent(place, u"Adding monitor to current user section"_s);
        return true;
    }
    const int error = entries.Remove(name);
    if (error == ENOENT)
        return true;
    if (error != 0) {
        CommonLogErrorEvent(place, u"DeleteValue current fail"_s, entry, true, static_cast<std::uint32_t>(error));
        return false;
    }
    CommonLogRunEvent(place, u"Remove from current user section"_s);
    return true;
}

QPoint ReachableWindowPosition(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return frame.topLeft();
    const int width = std::max(frame.width(), 1);
    const int height = std::max(frame.height(), 1);
    const QRect strip(frame.left(), frame.top(), width, std::min(height, TitleStripHeight));
    for (const QRect &screen : screens) {
        const QRect visible = strip.intersected(screen);
        if (!visible.isEmpty() && visible.width() >= std::min(MinimumVisibleWidth, width))
            return frame.topLeft();
    }
    // A window larger than the screen keeps its top left corner on it.
    const QRect &screen = screens.front();
    const int left = std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - width));
    const int top = std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - height));
    return {left, top};
}

TShutdownSettings::TShutdownSettings(const TConfiguration &configuration, platform::AutostartEntries &autostart,
                                     platform::AutostartCommand startupCommand)
    : m_configuration(configuration), m_autostart(autostart), m_startupCommand(std::move(startupCommand))
{}

QString TShutdownSettings::SettingsFile() const
{
    if (m_shutdownConfigFolder.isEmpty())
        return {};
    return m_shutdownConfigFolder + Text(ShutdownSettingsFileName);
}

void TShutdownSettings::UpdateShutdownConfigFolder()
{
    QString folder = m_configuration.ConfigFolder();
    // Without a configuration folder the name would be relative, landing wherever the working folder is.
    if (folder.isEmpty()) {
        m_shutdownConfigFolder.clear();
        return;
    }
    CheckPath(folder);
    m_shutdownConfigFolder = folder + Text(ShutdownConfigurationSubfolder);
}

void TShutdownSettings::LoadShutdownSettings(ShutdownSettingsWindow &window)
{
    CommonLogRunEvent(u"LoadShutdownSettings begin"_s);
    UpdateShutdownConfigFolder();
    if (m_shutdownConfigFolder.isEmpty()) {
        CommonLogErrorEvent(u"LoadShutdownSettings"_s, u"No configuration folder"_s, QString(), true, ENOENT);
    } else {
        ForceDirectories(m_shutdownConfigFolder);
        if (FileExistsWow64(SettingsFile())) {
            const TBrixMemIniFile file(SettingsFile());
            ReadValues(file);
            ApplyThemeAndLanguage(file, window);
            if (file.ValueExists(Section(), Text(TopKey))) {
                window.PlaceWindow(file.ReadInteger(Section(), Text(TopKey), DefaultWindowTop),
                                   file.ReadInteger(Section(), Text(LeftKey), DefaultWindowLeft));
            }
        }
    }

    window.SetEditorValues(ShutdownEditorValues{m_values.LastCondition, m_values.LastDelay, m_values.LastExsact,
                                                m_values.LastIdle, m_values.LastCPUtime,
                                                static_cast<double>(m_values.LastCPU), m_values.LastForce});
    CheckAutoStart();
    if (m_values.AutoStart)
        window.ShowTrayIcon();
}

void TShutdownSettings::ReadValues(const TBrixMemIniFile &file)
{
    const TShutdownSettingValues defaults;
    for (const IntegerKey &key : IntegerKeys)
        m_values.*key.member = file.ReadInteger(Section(), Text(key.name), defaults.*key.member);
    for (const BooleanKey &key : BooleanKeys)
        m_values.*key.member = file.ReadBool(Section(), Text(key.name), defaults.*key.member);
    // The index picks one of the preset delays; one that picks none means no delay.
    if (m_values.LastExsact < 0 || m_values.LastExsact >= ExsactPresetCount)
        m_values.LastExsact = 0;
}

void TShutdownSettings::ApplyThemeAndLanguage(const TBrixMemIniFile &file, ShutdownSettingsWindow &window) const
{
    QString skin = file.ReadString(Section(), Text(ThemeKey), m_configuration.DefaultSkin());
    QString language = file.ReadString(Section(), Text(LanguageKey), Text(DefaultLanguageFile));

    // The family's shared key, when it exists, has the last word; it is only read here, never created.
    TBrixRegistry registry(m_configuration.RegistryStoreFile());
    const QString key = Text(SharedRegistryKey);
    if (registry.KeyExists(key) && CommonOpenRegistryKey(registry, true, key, false, false, true)) {
        if (registry.ValueExists(Text(LanguageKey)))
            language = registry.ReadString(Text(LanguageKey));
        if (registry.ValueExists(Text(ThemeKey)))
            skin = registry.ReadString(Text(ThemeKey));
        registry.CloseKey();
    }
    window.ApplySkin(skin);
    window.ApplyLanguage(language);
}

bool TShutdownSettings::SaveShutdownSettings(const ShutdownSettingsWindow &window)
{
    CommonLogRunEvent(u"SaveShutdownSettings begin"_s);
    const ShutdownEditorValues editors = window.EditorValues();
    m_values.LastCondition = editors.ConditionIndex;
    m_values.LastDelay = editors.DelaySeconds;
    m_values.LastIdle = editors.IdleSeconds;
    m_values.LastCPUtime = editors.CpuSeconds;
    m_values.LastCPU = RoundThreshold(editors.CpuThreshold, m_values.LastCPU);
    m_values.LastForce = editors.Force;

    if (m_shutdownConfigFolder.isEmpty())
        UpdateShutdownConfigFolder();
    if (m_shutdownConfigFolder.isEmpty()) {
        CommonLogErrorEvent(u"SaveShutdownSettings"_s, u"No configuration folder"_s, QString(), true, ENOENT);
        return false;
    }
    ForceDirectories(m_shutdownConfigFolder);
    TBrixMemIniFile file(SettingsFile());
    for (const IntegerKey &key : IntegerKeys)
        file.WriteInteger(Section(), Text(key.name), m_values.*key.member);
    for (const BooleanKey &key : BooleanKeys)
        file.WriteBool(Section(), Text(key.name), m_values.*key.member);
    file.WriteInteger(Section(), Text(TopKey), window.WindowTop());
    file.WriteInteger(Section(), Text(LeftKey), window.WindowLeft());
    file.WriteString(Section(), Text(ThemeKey), window.CurrentSkin());
    file.WriteString(Section(), Text(LanguageKey), window.CurrentLanguage());
    return file.UpdateFile();
}

void TShutdownSettings::SaveShutdownManagerSettings(const ShutdownSettingsWindow &window)
{
    CommonLogRunEvent(u"SaveShutdownManagerSettings begin"_s);
    TBrixRegistry registry(m_configuration.RegistryStoreFile());
    const QString key = Text(SharedRegistryKey);
    if (!registry.KeyExists(key) || !CommonOpenRegistryKey(registry, true, key, true, false, false))
        return;
    // Closes the key also when a write raises.
    struct KeyCloser
    {
        TBrixRegistry &registry;
        ~KeyCloser() { registry.CloseKey(); }
    } closer{registry};
    registry.WriteString(Text(LanguageKey), window.CurrentLanguage());
    registry.WriteString(Text(ThemeKey), window.CurrentSkin());
}

bool TShutdownSettings::CheckAutoStart()
{
    return CheckSimpleStartup(m_autostart, m_values.AutoStart, m_startupCommand, Text(AutostartEntryName));
}

} // namespace corvane
