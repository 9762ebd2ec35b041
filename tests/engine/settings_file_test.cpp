// The shutdown settings file: defaults, the stored values and their forms, the shared key's precedence for theme
// and language, the window's position, and saving that keeps what else the file holds and never loses it.

#include "engine/condition_kind.h"
#include "engine/settings_fixture.h"

#include "support/brix_utils.h"
#include "helpers/immutable_guard.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace corvane::test {
namespace {

// The thirteen keys as a first save writes them, in order, from the defaults and the recording window.
const QString DefaultFileText = u"[Options]\r\n"
                                u"LastCondition=0\r\n"
                                u"LastDelay=600\r\n"
                                u"LastExsact=0\r\n"
                                u"LastIdle=600\r\n"
                                u"LastCPUtime=600\r\n"
                                u"LastCPU=10\r\n"
                                u"LastForce=1\r\n"
                                u"AutoStart=0\r\n"
                                u"ShowConfirmationWindow=1\r\n"
                                u"Top=0\r\n"
                                u"Left=0\r\n"
                                u"Theme=Aluminum\r\n"
                                u"Language=english.lng\r\n"_s;

using SettingsFileTest = SettingsTest;

// Starts with no settings file on disk.
TEST_F(SettingsFileTest, FirstRunShowsTheDefaultsAndLoadsNoThemeLanguageOrPosition)
{
    LoadInto(*m_settings, m_window);

    EXPECT_EQ(m_settings->Values(), TShutdownSettingValues{});
    ASSERT_TRUE(m_window.editorsSet);
    // The seven editor values come from the defaults: 0, 600, 0, 600, 600, 10 and true.
    EXPECT_EQ(m_window.editors, (ShutdownEditorValues{0, 600, 0, 600, 600, 10, true}));
    EXPECT_FALSE(m_window.placed.has_value()) << "the window opens centred";
    EXPECT_THAT(m_window.appliedSkins, IsEmpty());
    EXPECT_THAT(m_window.appliedLanguages, IsEmpty());
    EXPECT_FALSE(m_window.trayShown);
    // AutoStart defaults to off, so no autostart entry is made.
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    EXPECT_TRUE(QDir(ShutdownDir()).exists()) << "the folder is made ready for the first save";
    EXPECT_FALSE(QFile::exists(SettingsPath())) << "loading writes no file";
    EXPECT_TRUE(LogContains(u"LoadShutdownSettings begin"_s));
}

TEST_F(SettingsFileTest, FirstSaveWritesTheThirteenKeysInOrder)
{
    LoadInto(*m_settings, m_window);
    // SaveFrom reports whether the file was written.
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));

    // The saved text matches exactly, including CR LF line ends and key order.
    EXPECT_EQ(SettingsText(), DefaultFileText);
    EXPECT_TRUE(LogContains(u"SaveShutdownSettings begin"_s));
}

TEST_F(SettingsFileTest, StoredValuesReachTheEditorsAndSurviveASave)
{
    // The file uses bare LF line ends. LastCPU is written in hexadecimal: 0x1E is 30.
    WriteSettings("[Options]\n"
                  "LastCondition=3\nLastDelay=3725\nLastExsact=5\nLastIdle=90\nLastCPUtime=1200\nLastCPU=0x1E\n"
                  "LastForce=0\nAutoStart=0\nShowConfirmationWindow=0\n");
    LoadInto(*m_settings, m_window);

    // Keys missing from the file keep their defaults.
    const TShutdownSettingValues expected{3, 3725, 5, 90, 1200, 30, false, false, false, true, {5, 1}, {}};
    EXPECT_EQ(m_settings->Values(), expected);
    EXPECT_EQ(m_window.editors, (ShutdownEditorValues{3, 3725, 5, 90, 1200, 30, false}));

    ASSERT_TRUE(SaveFrom(*m_settings, m_window));
    RecordingSettingsWindow next;
    // A second settings object reads back what was saved, and the values equal those loaded.
    LoadInto(Reload(), next);
    EXPECT_EQ(m_settings->Values(), expected);
}

// Keeping the computer awake is on unless the user turned it off; only then does the file carry the key.
TEST_F(SettingsFileTest, KeepAwakeIsWrittenOnceTurnedOff)
{
    LoadInto(*m_settings, m_window);
    // With no file, keeping the computer awake is on.
    EXPECT_TRUE(m_settings->Values().KeepAwake);

    m_settings->Values().KeepAwake = false;
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));
    // Once the value is off, the saved text carries the key.
    EXPECT_TRUE(SettingsText().contains(u"\r\nKeepAwake=0\r\n"_s)) << SettingsText().toStdString();
    RecordingSettingsWindow next;
    TShutdownSettings &reloaded = Reload();
    LoadInto(reloaded, next);
    EXPECT_FALSE(reloaded.Values().KeepAwake);

    // Once the key is in the file, it stays there when the value is on again and is written as 1.
    reloaded.Values().KeepAwake = true;
    ASSERT_TRUE(SaveFrom(reloaded, next));
    EXPECT_TRUE(SettingsText().contains(u"\r\nKeepAwake=1\r\n"_s)) << SettingsText().toStdString();
}

// The warnings' leads: 5 and 1 minutes unless the file names others; an empty value turns them off and stays empty.
TEST_F(SettingsFileTest, WarningLeadsAreKeptOnceChanged)
{
    LoadInto(*m_settings, m_window);
    EXPECT_EQ(m_settings->Values().WarnMinutesBefore, (QList<std::int32_t>{5, 1}));
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));
    // Leads still at their defaults are not written.
    EXPECT_FALSE(SettingsText().contains(u"WarnMinutesBefore"_s)) << SettingsText().toStdString();

    m_settings->Values().WarnMinutesBefore.clear();
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));
    // An empty list is written as an empty value, which is not the same as an absent key.
    EXPECT_TRUE(SettingsText().contains(u"\r\nWarnMinutesBefore=\r\n"_s)) << SettingsText().toStdString();
    RecordingSettingsWindow next;
    LoadInto(Reload(), next);
    // An empty value reads back as an empty list, not as the defaults.
    EXPECT_TRUE(m_settings->Values().WarnMinutesBefore.isEmpty());

    // Blanks around an entry are dropped. The non-number x and the values 0, -3 and 1441 are left
    // out, and the rest keep their order: 10, 2, 1.
    WriteSettings("[Options]\nWarnMinutesBefore=10, 2,x,0,1441,-3,1\n");
    RecordingSettingsWindow third;
    LoadInto(Reload(), third);
    EXPECT_EQ(m_settings->Values().WarnMinutesBefore, (QList<std::int32_t>{10, 2, 1}));
}

TEST_F(SettingsFileTest, SavingWritesTheEditorsValues)
{
    struct Case
    {
        std::int32_t threshold;
        std::int32_t stored;
    };
    // Thresholds are stored as the editor gives them, with no clamping to 0–100.
    for (const Case &c : {Case{12, 12}, Case{0, 0}, Case{101, 101}}) {
        SCOPED_TRACE(c.threshold);
        // The fields, in order, are condition, delay, preset, idle, processor time, processor
        // threshold and force, as the checks below pair them.
        m_window.editors = ShutdownEditorValues{2, 45, 0, 7200, 30, c.threshold, false};
        ASSERT_TRUE(SaveFrom(*m_settings, m_window));
        const TShutdownSettingValues &values = m_settings->Values();
        EXPECT_EQ(values.LastCondition, 2);
        EXPECT_EQ(values.LastDelay, 45);
        EXPECT_EQ(values.LastIdle, 7200);
        EXPECT_EQ(values.LastCPUtime, 30);
        EXPECT_EQ(values.LastCPU, c.stored);
        EXPECT_FALSE(values.LastForce);
        EXPECT_TRUE(SettingsText().contains(u"LastCPU="_s + QString::number(c.stored) + u"\r\n"_s));
    }
}

// Each key that cannot be read takes its default. Blanks are trimmed, hexadecimal and signed
// integers are read, and values beyond 32 bits are rejected.
TEST_F(SettingsFileTest, ValuesTheFileCannotHoldReadAsTheirDefaults)
{
    WriteSettings("[Options]\n"
                  "LastDelay=ten\nLastIdle=\nLastCPUtime=12 \nLastCPU=99999999999\nLastForce=yes\n"
                  "ShowConfirmationWindow=0x0\nAutoStart=-1\nLastCondition=+2\n");
    LoadInto(*m_settings, m_window);

    const TShutdownSettingValues &values = m_settings->Values();
    EXPECT_EQ(values.LastDelay, 600);
    EXPECT_EQ(values.LastIdle, 600);
    EXPECT_EQ(values.LastCPUtime, 12) << "blanks around a value are not part of it";
    EXPECT_EQ(values.LastCPU, 10) << "beyond 32 bits";
    // "yes" is not an integer, so LastForce keeps its default, true.
    EXPECT_TRUE(values.LastForce);
    EXPECT_FALSE(values.ShowConfirmationWindow) << "hexadecimal 0 is a number";
    EXPECT_TRUE(values.AutoStart) << "any integer but 0 is true";
    // The leading plus sign is accepted: +2 reads as 2.
    EXPECT_EQ(values.LastCondition, 2);
}

TEST_F(SettingsFileTest, SpecificTimePresetOutsideTheTwelveCountsAsNoDelay)
{
    struct Case
    {
        const char *stored;
        std::int32_t preset;
    };
    // Presets 0 to 11 are kept. 12, 42 and -1 fall outside that range and become 0, both when
    // loaded and when saved again.
    for (const Case &c : {Case{"3", 3}, Case{"11", 11}, Case{"0", 0}, Case{"42", 0}, Case{"12", 0}, Case{"-1", 0}}) {
        SCOPED_TRACE(c.stored);
        WriteSettings(QByteArray("[Options]\nLastExsact=") + c.stored + '\n');
        RecordingSettingsWindow window;
        LoadInto(Reload(), window);
        EXPECT_EQ(window.editors.SpecificTimePreset, c.preset);
        EXPECT_EQ(m_settings->Values().LastExsact, c.preset);

        ASSERT_TRUE(SaveFrom(*m_settings, window));
        EXPECT_TRUE(SettingsText().contains(u"LastExsact="_s + QString::number(c.preset) + u"\r\n"_s));
    }
}

// A position counts as stored only when Top is present. A Left that is absent or unreadable
// becomes 200, and the same holds for Top.
TEST_F(SettingsFileTest, AStoredPositionPlacesTheWindowAndAMissingEdgeTakes200)
{
    struct Case
    {
        const char *lines;
        std::optional<QPoint> placed; // x = left, y = top
    };
    const Case cases[] = {
        {"Top=50\n", QPoint(200, 50)},
        {"Top=50\nLeft=75\n", QPoint(75, 50)},
        {"Left=75\n", std::nullopt}, // only "Top" decides that a position is stored
        {"Top=high\nLeft=75\n", QPoint(75, 200)},
        {"Top=-99999\n", QPoint(200, -99999)}, // the window keeps it on a screen
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        // Each case rewrites the file and loads it into a fresh window.
        WriteSettings(QByteArray("[Options]\n") + c.lines);
        RecordingSettingsWindow window;
        LoadInto(Reload(), window);
        EXPECT_EQ(window.placed, c.placed);
    }
}

TEST(ReachableWindowPosition, KeepsAWindowThatCanBeReachedAndMovesOneThatCannot)
{
    // A second screen sits directly to the right of the first.
    const QRect screen(0, 0, 1280, 800);
    const QRect right(1280, 0, 1024, 768);
    const QSize size(497, 339);
    struct Case
    {
        const char *name;
        QPoint position;
        QList<QRect> screens;
        QPoint expected;
    };
    // Worked cases with a 497 × 339 window. Far below and left is moved to x 0 and y 800 − 339 =
    // 461. A 5-pixel sliver at x 1275 is moved to 1280 − 497 = 783. x 1200 leaves 80 pixels on the
    // screen and is kept. A y of -10 is kept. With no screens known, the position is kept.
    const Case cases[] = {
        {"on the screen", {200, 50}, {screen}, {200, 50}},
        {"far above", {200, -99999}, {screen}, {200, 0}},
        {"far left and below", {-5000, 5000}, {screen}, {0, 800 - 339}},
        {"title strip half off the top", {200, -10}, {screen}, {200, -10}},
        {"hanging off the right edge but grabbable", {1200, 100}, {screen}, {1200, 100}},
        {"only a sliver left on the screen", {1275, 100}, {screen}, {1280 - 497, 100}},
        {"on the second screen", {1400, 100}, {screen, right}, {1400, 100}},
        {"beyond every screen", {4000, 100}, {screen, right}, {1280 - 497, 100}},
        {"no screen known", {4000, 100}, {}, {4000, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReachableWindowPosition(QRect(c.position, size), c.screens), c.expected);
    }
}

TEST_F(SettingsFileTest, SavingKeepsOtherSectionsKeysAndCommentsAndWritesAutoStartAsOneOrZero)
{
    // A hand-written file with a comment, other sections, an unknown key and a non-numeric
    // AutoStart.
    WriteSettings("; written by hand\n"
                  "[Window]\nMaximised=1\n\n"
                  "[Options]\nLastDelay=120\nPlugin=keep me\nAutoStart=yes\n\n"
                  "[Other]\nName=x\n");
    LoadInto(*m_settings, m_window);

    for (const bool autoStart : {true, false}) {
        m_settings->Values().AutoStart = autoStart;
        ASSERT_TRUE(SaveFrom(*m_settings, m_window));
        const QString text = SettingsText();
        // Saving replaces the non-numeric AutoStart with 1 or 0 in place.
        EXPECT_TRUE(text.contains(autoStart ? u"AutoStart=1\r\n"_s : u"AutoStart=0\r\n"_s)) << text.toStdString();
        // Text outside the options section is kept, but its line ends are rewritten as CR LF.
        EXPECT_TRUE(text.startsWith(u"; written by hand\r\n[Window]\r\nMaximised=1\r\n"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"Plugin=keep me\r\n"_s));
        EXPECT_TRUE(text.endsWith(u"[Other]\r\nName=x\r\n"_s)) << text.toStdString();
        // The key is written once, never appended a second time.
        EXPECT_EQ(text.count(u"AutoStart="_s), 1);
    }
}

TEST_F(SettingsFileTest, TogglingTheConfirmationOptionWritesTheFileAtOnce)
{
    LoadInto(*m_settings, m_window);
    // The option is turned off here; after the save, a fresh load must show it off.
    m_settings->Values().ShowConfirmationWindow = false;
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));

    RecordingSettingsWindow next;
    LoadInto(Reload(), next);
    EXPECT_FALSE(m_settings->Values().ShowConfirmationWindow);
}

// The later kinds' values join the file only once they differ from their defaults, so a file that never used them
// keeps the keys it always had; once there, they stay and load back.
TEST_F(SettingsFileTest, TheLaterKindsKeysAreWrittenOnceChangedAndLoadBack)
{
    LoadInto(*m_settings, m_window);
    // Finds the condition kind whose control word matches and returns its stored values; an
    // unknown word gives an empty span.
    const auto stored = [](const QString &word) {
        for (const TConditionKind *kind : ConditionKinds()) {
            if (kind->ControlWord() == word)
                return kind->StoredValues();
        }
        return std::span<const TStoredValue>();
    };
    ASSERT_EQ(stored(u"battery"_s).size(), 1u);
    ASSERT_EQ(stored(u"network"_s).size(), 2u);
    // 25 differs from the battery value's default, so its key must be written.
    m_settings->Values().SetStored(stored(u"battery"_s)[0], 25);
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));
    const QString text = SettingsText();
    EXPECT_TRUE(text.contains(u"LastBattery=25\r\n"_s)) << text.toStdString();
    // The network values are still at their defaults and stay out of the file.
    EXPECT_FALSE(text.contains(u"LastNet"_s)) << "still their defaults";
    EXPECT_FALSE(text.contains(u"LastPlaybackTime"_s));

    RecordingSettingsWindow next;
    LoadInto(Reload(), next);
    EXPECT_EQ(m_settings->Values().Stored(stored(u"battery"_s)[0]), 25);
    // A value absent from the file reads back as its default, 20.
    EXPECT_EQ(m_settings->Values().Stored(stored(u"network"_s)[1]), 20);
    // Back to the default, the key stays in a file that has it.
    m_settings->Values().SetStored(stored(u"battery"_s)[0], 10);
    ASSERT_TRUE(SaveFrom(*m_settings, next));
    EXPECT_TRUE(SettingsText().contains(u"LastBattery=10\r\n"_s));
}

TEST_F(SettingsFileTest, AGarbageFileGivesTheDefaultsAndIsTakenOverByTheNextSave)
{
    QByteArray garbage;
    // Fills 4096 bytes from a fixed formula so the content is the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919 + 13) % 256));
    WriteSettings(garbage);
    LoadInto(*m_settings, m_window);
    // Nothing readable is found, so every value is a default.
    EXPECT_EQ(m_settings->Values(), TShutdownSettingValues{});

    // The next save replaces the file, and the edited delay reads back.
    m_window.editors.DelaySeconds = 75;
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));
    RecordingSettingsWindow next;
    LoadInto(Reload(), next);
    EXPECT_EQ(m_settings->Values().LastDelay, 75);
}

TEST_F(SettingsFileTest, AnUnreadableFileGivesTheDefaultsAndIsNotReplaced)
{
    // Every read of this file fails, also for root.
    ASSERT_TRUE(QDir().mkpath(ShutdownDir()));
    // The settings path becomes a link whose every read fails.
    std::filesystem::create_symlink("/proc/self/mem", PathFromText(SettingsPath()));

    LoadInto(*m_settings, m_window);
    EXPECT_EQ(m_settings->Values(), TShutdownSettingValues{});
    EXPECT_EQ(m_window.editors, (ShutdownEditorValues{0, 600, 0, 600, 600, 10, true}));

    // A file that could not be read is not overwritten by the save.
    EXPECT_FALSE(SaveFrom(*m_settings, m_window));
    EXPECT_TRUE(std::filesystem::is_symlink(PathFromText(SettingsPath()))) << "what could not be read stays";
    // The folder holds nothing but the settings entry, so the save left no other file behind.
    EXPECT_EQ(QDir(ShutdownDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{u"settings.ini"_s});
}

TEST_F(SettingsFileTest, AFolderThatRefusesChangesLeavesThePreviousFileWhole)
{
    WriteSettings("[Options]\nLastDelay=1234\nExtra=1\n");
    const QString before = SettingsText();
    LoadInto(*m_settings, m_window);
    m_window.editors.DelaySeconds = 99;

    // Makes the folder refuse changes; on file systems without the immutable flag the test is
    // skipped.
    ImmutableGuard guard(ShutdownDir());
    if (!guard.Active())
        GTEST_SKIP() << "this file system has no immutable flag";
    // The save fails and the earlier file is left byte for byte.
    EXPECT_FALSE(SaveFrom(*m_settings, m_window));
    EXPECT_EQ(SettingsText(), before);
    // Hidden entries are listed too, so a leftover dot-named temporary file would show up.
    EXPECT_EQ(QDir(ShutdownDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"settings.ini"_s})
        << "no temporary file is left behind";
}

TEST_F(SettingsFileTest, WithoutAConfigurationFolderNothingIsWrittenAnywhere)
{
    m_configuration->SetConfigFolder(QString());
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    // Moves the working folder to Root, so any write to a relative path would land there and be
    // caught by the check below.
    std::filesystem::current_path(PathFromText(Root()));

    LoadInto(*m_settings, m_window);
    EXPECT_FALSE(SaveFrom(*m_settings, m_window));
    EXPECT_FALSE(QDir(Root() + u"Shutdown configuration"_s).exists());
    // Restores the working folder. Only EXPECT checks come before this, so the line always runs.
    std::filesystem::current_path(workingFolder);
}

// Theme and language: the file, unless the shared key exists and names them.

struct ThemeLanguageCase
{
    const char *name;
    const char *fileLines;
    // The shared key's name and value pairs. When this is empty, no key is created.
    std::optional<QList<std::pair<QString, QString>>> key; // nothing: no shared key
    QString skin;
    QString language;
};

TEST_F(SettingsFileTest, TheSharedKeyNamesThemeAndLanguageWhenItExists)
{
    const ThemeLanguageCase cases[] = {
        {"no key", "Theme=Graphite\nLanguage=french.lng\n", std::nullopt, u"Graphite"_s, u"french.lng"_s},
        {"no key, nothing in the file", "", std::nullopt, u"Aluminum"_s, u"english.lng"_s},
        {"key names both", "Theme=Graphite\nLanguage=english.lng\n",
         QList<std::pair<QString, QString>>{{u"Language"_s, u"german.lng"_s}, {u"Theme"_s, u"Default"_s}}, u"Default"_s,
         u"german.lng"_s},
        {"key names only the language", "Theme=Graphite\nLanguage=english.lng\n",
         QList<std::pair<QString, QString>>{{u"Language"_s, u"german.lng"_s}}, u"Graphite"_s, u"german.lng"_s},
        {"key without either", "Theme=Graphite\nLanguage=french.lng\n",
         QList<std::pair<QString, QString>>{{u"SaveDir"_s, u"/elsewhere/"_s}}, u"Graphite"_s, u"french.lng"_s},
    };
    for (const ThemeLanguageCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the store file so each case starts without a shared key.
        std::filesystem::remove(StoreFile());
        if (c.key)
            CreateSharedKey(*c.key);
        WriteSettings(QByteArray("[Options]\n") + c.fileLines);
        RecordingSettingsWindow window;
        LoadInto(Reload(), window);
        // Each load applies exactly one skin and one language.
        EXPECT_THAT(window.appliedSkins, ElementsAre(c.skin));
        EXPECT_THAT(window.appliedLanguages, ElementsAre(c.language));
        EXPECT_EQ(SharedKeyExists(), c.key.has_value()) << "the key is never created here";
    }
}

// The language chosen by the shared key replaces the file's value when the file is next saved.
TEST_F(SettingsFileTest, AfterTheKeyChoseTheLanguageTheNextSaveNamesItInTheFile)
{
    CreateSharedKey({{u"Language"_s, u"german.lng"_s}});
    WriteSettings("[Options]\nLanguage=english.lng\n");
    LoadInto(*m_settings, m_window);
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));

    EXPECT_TRUE(SettingsText().contains(u"Language=german.lng\r\n"_s));
}

TEST_F(SettingsFileTest, AThemeNamingNoSkinIsSavedAsTheSkinInUse)
{
    // Applied as named when loaded, even though the name matches no skin.
    WriteSettings("[Options]\nTheme=Chrome Plated\n");
    LoadInto(*m_settings, m_window);
    EXPECT_THAT(m_window.appliedSkins, ElementsAre(u"Chrome Plated"_s));
    ASSERT_TRUE(SaveFrom(*m_settings, m_window));

    // The save writes the recording window's skin in use, not the loaded name.
    EXPECT_TRUE(SettingsText().contains(u"Theme=Aluminum\r\n"_s)) << SettingsText().toStdString();
}

TEST_F(SettingsFileTest, ThemeAndLanguageGoToTheSharedKeyOnlyWhenItExists)
{
    m_window.skin = u"Graphite"_s;
    m_window.language = u"dutch.lng"_s;

    // With no shared key, nothing is written, and the store file is not created.
    m_settings->SaveShutdownManagerSettings(m_window.language, m_window.skin);
    EXPECT_FALSE(SharedKeyExists());
    EXPECT_FALSE(std::filesystem::exists(StoreFile())) << "nothing is written for a missing key";
    EXPECT_TRUE(LogContains(u"SaveShutdownManagerSettings begin"_s));

    // Once the key exists, theme and language are set in it, and its other values such as SaveDir
    // are kept.
    CreateSharedKey({{u"SaveDir"_s, u"/kept/"_s}});
    m_settings->SaveShutdownManagerSettings(m_window.language, m_window.skin);
    EXPECT_EQ(SharedValue(u"Theme"_s), u"Graphite"_s);
    EXPECT_EQ(SharedValue(u"Language"_s), u"dutch.lng"_s);
    EXPECT_EQ(SharedValue(u"SaveDir"_s), u"/kept/"_s);
}

// The autostart entry follows the stored option at every load.

TEST_F(SettingsFileTest, EveryLoadMakesTheAutostartEntryAgreeWithTheOption)
{
    // AutoStart=1 creates the autostart entry and shows the tray icon.
    WriteSettings("[Options]\nAutoStart=1\n");
    LoadInto(*m_settings, m_window);
    EXPECT_TRUE(std::filesystem::exists(AutostartFile()));
    EXPECT_TRUE(m_window.trayShown);
    EXPECT_TRUE(LogContains(u"Adding monitor to current user section"_s));

    // A later load with AutoStart=0 removes the entry, and the tray icon is not shown.
    WriteSettings("[Options]\nAutoStart=0\n");
    RecordingSettingsWindow window;
    LoadInto(Reload(), window);
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    EXPECT_FALSE(window.trayShown);
    EXPECT_TRUE(LogContains(u"Remove from current user section"_s));
}

} // namespace
} // namespace corvane::test
