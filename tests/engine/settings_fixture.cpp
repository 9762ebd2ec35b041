/*
 * Implements the settings tests' fixture and its recording main window. SetUp builds a
 * configuration over a temporary root and opens the autostart folder there. It builds the shutdown
 * settings over both and turns on log writing into the log folder, which TearDown flushes and
 * detaches. LoadInto and SaveFrom move values between the settings and a RecordingSettingsWindow,
 * so tests can check what reached the window or the file. The registry helpers open the store file
 * anew on each call, and Reload replaces only the settings object, keeping the configuration and
 * autostart entries it is built over.
 */
#include "engine/settings_fixture.h"

#include "diagnostics/logwriter.h"
#include "platform/textfile.h"
#include "support/registry_wrapper.h"
#include "support/brix_utils.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

// The program the autostart entry of these tests runs.
constexpr char ProgramPath[] = "/opt/corvane/corvane-shutdown";

} // namespace

void RecordingSettingsWindow::SetEditorValues(const ShutdownEditorValues &values)
{
    editors = values;
    // editorsSet lets tests tell whether loading reached the editors at all, since loaded zeros
    // look the same as the default editor values.
    editorsSet = true;
}

void RecordingSettingsWindow::PlaceWindow(int newTop, int newLeft)
{
    // The point keeps x = left and y = top, while callers pass top first; LoadInto therefore hands
    // over y() before x().
    placed = QPoint(newLeft, newTop);
    top = newTop;
    left = newLeft;
}

void RecordingSettingsWindow::ApplySkin(const QString &name)
{
    appliedSkins.append(name);
    // An unknown name is still recorded in appliedSkins, but the current skin falls back to the
    // first known one: ApplySkin("Copper") leaves skin as "Aluminum". knownSkins must not be
    // empty, since constFirst needs an element.
    skin = knownSkins.contains(name) ? name : knownSkins.constFirst();
}

void RecordingSettingsWindow::ApplyLanguage(const QString &languageFile)
{
    appliedLanguages.append(languageFile);
    language = languageFile;
}

void LoadInto(TShutdownSettings &settings, RecordingSettingsWindow &window)
{
    const TLoadedShutdownSettings loaded = settings.LoadShutdownSettings();
    // Skin and language are taken only from a file that was found; without one the window keeps
    // its defaults and both applied lists stay empty.
    if (loaded.FileFound) {
        window.ApplySkin(loaded.Skin);
        window.ApplyLanguage(loaded.Language);
    }
    // The position is optional apart from FileFound, so placement is checked on its own and placed
    // stays empty when none was loaded.
    if (loaded.Position)
        window.PlaceWindow(loaded.Position->y(), loaded.Position->x());
    // Values is read after LoadShutdownSettings, so the editors get what loading left in memory.
    const TShutdownSettingValues &values = settings.Values();
    window.SetEditorValues(ShutdownEditorValues{values.LastCondition, values.LastDelay, values.LastExsact,
                                                values.LastIdle, values.LastCPUtime, values.LastCPU, values.LastForce});
    // CheckAutoStart runs before the tray check, and AutoStart is read afterwards through the same
    // reference, so the check sees any change it makes.
    settings.CheckAutoStart();
    if (values.AutoStart)
        window.ShowTrayIcon();
}

bool SaveFrom(TShutdownSettings &settings, const RecordingSettingsWindow &window)
{
    TShutdownSettingValues &values = settings.Values();
    // The editors' values overwrite the in-memory settings before the file is written, so
    // SaveShutdownSettings writes them out.
    values.LastCondition = window.editors.ConditionIndex;
    values.LastDelay = window.editors.DelaySeconds;
    values.LastIdle = window.editors.IdleSeconds;
    values.LastCPUtime = window.editors.CpuSeconds;
    values.LastCPU = window.editors.CpuThreshold;
    values.LastForce = window.editors.Force;
    // Position, skin and language travel in the window state rather than through Values; the
    // result is whether the save succeeded.
    return settings.SaveShutdownSettings(TShutdownWindowState{window.top, window.left, window.skin, window.language});
}

void SettingsTest::SetUp()
{
    // A fatal failure in SetUp skips the test body, so nothing below is built over a folder that
    // could not be made.
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QDir().mkpath(ConfigDir()));
    ASSERT_TRUE(QDir().mkpath(LogDir()));
    // The program folder and the registry store file both sit below the temporary root; the third
    // service is null.
    m_configuration =
        std::make_unique<TConfiguration>(ConfigurationServices{Root() + u"program/"_s, StoreFile(), nullptr});
    m_configuration->SetConfigFolder(ConfigDir());
    m_autostart = platform::OpenAutostartEntries(AutostartDir());
    // The settings are built over the configuration and autostart entries created just above, so
    // those must exist first; Reload builds them the same way.
    m_settings = std::make_unique<TShutdownSettings>(*m_configuration, *m_autostart, StartupCommand(ProgramPath));
    // Logs go into the temporary log folder, where LogLines reads them back from shutdown.log.
    SetLogFolder(LogDir());
    SetWriteLogs(true);
}

void SettingsTest::TearDown()
{
    // Queued logs are written and the log folder is detached before the temporary root is removed
    // with the fixture.
    SaveAllLogs(false);
    SetLogFolder(QString());
}

QString SettingsTest::Root() const
{
    // The trailing slash lets the other helpers append names directly; a root of "/tmp/x" gives
    // "/tmp/x/config/".
    return m_root.path() + u'/';
}

std::filesystem::path SettingsTest::StoreFile() const
{
    return PathFromText(Root() + u"registry/registry.reg"_s);
}

std::filesystem::path SettingsTest::AutostartDir() const
{
    return PathFromText(Root() + u"autostart"_s);
}

std::filesystem::path SettingsTest::AutostartFile() const
{
    return AutostartDir() / "corvane-shutdown.desktop";
}

void SettingsTest::WriteSettings(const QByteArray &text) const
{
    // The Shutdown configuration folder must be made here, because SetUp creates only the config
    // folder above it.
    ASSERT_TRUE(QDir().mkpath(ShutdownDir()));
    QFile file(SettingsPath());
    // Truncate drops any earlier content, and the size check catches a short write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

QString SettingsTest::SettingsText() const
{
    const std::optional<std::string> bytes = platform::ReadFileBytes(PathFromText(SettingsPath()));
    // A missing or unreadable file yields an empty text rather than a failure.
    return bytes ? QString::fromStdU16String(platform::DecodeText(*bytes)) : QString();
}

void SettingsTest::CreateSharedKey(const QList<std::pair<QString, QString>> &values) const
{
    TBrixRegistry registry(StoreFile());
    // The second argument lets the key be created when it is missing; a failed open ends the
    // helper through the assertion.
    ASSERT_TRUE(registry.OpenKey(QString::fromUtf16(SharedRegistryKey), true));
    for (const auto &[name, value] : values)
        registry.WriteString(name, value);
    registry.CloseKey();
}

bool SettingsTest::SharedKeyExists() const
{
    TBrixRegistry registry(StoreFile());
    return registry.KeyExists(QString::fromUtf16(SharedRegistryKey));
}

std::optional<QString> SettingsTest::SharedValue(const QString &name) const
{
    TBrixRegistry registry(StoreFile());
    // A missing key and a missing value both give nothing, so tests can tell absence apart from an
    // empty string.
    if (!registry.OpenKeyReadOnly(QString::fromUtf16(SharedRegistryKey)) || !registry.ValueExists(name))
        return std::nullopt;
    return registry.ReadString(name);
}

QStringList SettingsTest::LogLines() const
{
    // Queued logs are written first; otherwise the file could lack the latest lines.
    SaveAllLogs(false);
    QStringList result;
    if (const auto lines = platform::ReadTextLines(PathFromText(LogDir() + u"shutdown.log"_s))) {
        for (const std::u16string &line : *lines)
            result << QString::fromStdU16String(line);
    }
    return result;
}

bool SettingsTest::LogContains(const QString &text) const
{
    const QStringList lines = LogLines();
    return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString &line) { return line.contains(text); });
}

TShutdownSettings &SettingsTest::Reload()
{
    // The old settings object is destroyed here, so references taken from the earlier m_settings
    // must not be used afterwards.
    m_settings = std::make_unique<TShutdownSettings>(*m_configuration, *m_autostart, StartupCommand(ProgramPath));
    return *m_settings;
}

} // namespace corvane::test
