// The settings loader: any "settings.ini", with or without a shared registry key of any content, loads without
// fault into values the window can show, and what it loaded survives a save and the next load unchanged.
#include "fuzz_support.h"

#include "config/common_settings.h"
#include "config/configuration_folder.h"
#include "engine/shutdown_settings.h"
#include "platform/autostart.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace corvane::fuzz {
namespace {

// The input is the settings file; after this separator, if present, comes the registry store's file.
constexpr std::string_view RegistrySeparator = "\n#REGISTRY#\n";
// The position that the saved state takes when the first load gave none.
constexpr int DesignedTop = 200;
constexpr int DesignedLeft = 200;

// What the main window keeps of a load: the file's skin, language and position.
struct EchoWindow
{
    // The skin and language are taken only when the file was found, otherwise the defaults below
    // stay. A position is kept as a (top, left) pair, that is y before x.
    void Apply(const TLoadedShutdownSettings &loaded)
    {
        if (loaded.FileFound) {
            skin = loaded.Skin;
            language = loaded.Language;
        }
        if (loaded.Position)
            placed = {loaded.Position->y(), loaded.Position->x()};
    }

    // With no loaded position this gives top 200 and left 200, together with the current skin and
    // language.
    TShutdownWindowState State() const
    {
        return TShutdownWindowState{placed ? placed->first : DesignedTop, placed ? placed->second : DesignedLeft, skin,
                                    language};
    }

    // first is the top (y) and second is the left (x); it stays empty when no load gave a
    // position.
    std::optional<std::pair<int, int>> placed;
    QString skin = u"Default"_s;
    QString language = u"english.lng"_s;
};

// Built once, through the static in TestOneInput, so the folders are made once per process. The
// settings file lives under config/"Shutdown configuration", and the registry file has a folder of
// its own.
struct Folders
{
    Folders()
    {
        const std::filesystem::path root = ScratchFolder();
        config = root / "config";
        std::filesystem::create_directories(config / "Shutdown configuration");
        settings = config / "Shutdown configuration" / "settings.ini";
        registry = root / "registry" / "registry.reg";
        std::filesystem::create_directories(registry.parent_path());
        autostart = root / "autostart";
    }

    std::filesystem::path config;
    std::filesystem::path settings;
    std::filesystem::path registry;
    std::filesystem::path autostart;
};

struct Loaded
{
    TShutdownSettingValues values;
    EchoWindow window;
};

// A new settings object for each call. The window echo gets what LoadShutdownSettings returns, and
// the values are copied from the object after that load.
void Load(const TConfiguration &configuration, platform::AutostartEntries &autostart, Loaded &loaded)
{
    TShutdownSettings settings(configuration, autostart, StartupCommand("/opt/corvane/corvane-shutdown"));
    loaded.window.Apply(settings.LoadShutdownSettings());
    loaded.values = settings.Values();
}

} // namespace

const Application TargetApplication = Application::Core;

void TestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Folders folders;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // With no separator, find gives npos, and substr(0, npos) writes the whole input as the
    // settings file.
    const std::size_t separator = input.find(RegistrySeparator);
    WriteBytes(folders.settings, input.substr(0, separator));
    std::error_code ignored;
    // Without this, an input that has no separator would still find the registry file written for
    // an earlier input.
    std::filesystem::remove(folders.registry, ignored);
    if (separator != std::string_view::npos)
        WriteBytes(folders.registry, input.substr(separator + RegistrySeparator.size()));

    TConfiguration configuration(ConfigurationServices{u"/opt/corvane/"_s, folders.registry, nullptr});
    // The config folder is passed with a trailing slash.
    configuration.SetConfigFolder(QString::fromStdString(folders.config.string()) + u'/');
    const auto autostart = platform::OpenAutostartEntries(folders.autostart);

    Loaded first;
    Load(configuration, *autostart, first);
    // LastExsact must index one of the ExsactPresetCount presets.
    if (first.values.LastExsact < 0 || first.values.LastExsact >= ExsactPresetCount)
        Fail("the preset index picks no preset", QString::number(first.values.LastExsact));

    {
        // The saver gets the first load's values and saves them together with the window state.
        // Its block ends before the second load.
        TShutdownSettings saver(configuration, *autostart, StartupCommand("/opt/corvane/corvane-shutdown"));
        saver.Values() = first.values;
        if (!saver.SaveShutdownSettings(first.window.State()))
            Fail("the settings cannot be saved into the scratch folder");
    }
    Loaded second;
    Load(configuration, *autostart, second);
    if (!(second.values == first.values))
        Fail("a setting changed through a save and the next load");
    // The position is compared only when the first load had one. Otherwise the save writes the
    // 200, 200 fallback, and that is not checked.
    if (first.window.placed && second.window.placed != first.window.placed)
        Fail("the window position changed through a save and the next load");
}

} // namespace corvane::fuzz
