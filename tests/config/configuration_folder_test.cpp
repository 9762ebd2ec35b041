/*
 * Tests how TConfiguration chooses, derives from and moves its configuration folder. Most tests
 * build a TConfiguration from the fixture's Services, call GetConfigurationFolder with or without
 * the settings marker name, and then check the chosen folder, the log folder, the log writer's
 * state and the registry store. Parameter tables cover portable mode, the stored SaveDir choice,
 * AdvCheck's reading of user-dirs.dirs and the default skin. MoveFolder drives
 * ChangeConfigurationFolderForLite through scripted dialogs and checks the store and the messages
 * sent on the recording bus. The last test feeds notifications from other tools to
 * HandleFamilyNotification.
 */
#include "config/config_paths.h"
#include "config/configuration_folder.h"
#include "config/family_messaging.h"
#include "config_fixture.h"
#include "diagnostics/logwriter.h"
#include "support/registry_wrapper.h"
#include "support/brix_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// All store reads and writes in these tests go under this one key.
const QString SharedKey = QString::fromUtf16(SharedRegistryKey);

class ConfigurationFolderTest : public test::ConfigTest
{
protected:
    // The folder expected when nothing else is chosen: "Corvane files/" inside the test home's
    // Documents.
    QString DocumentsDefault() const { return Home() + u"Documents/Corvane files/"_s; }

    // The key is opened with creation allowed, so the first write also creates the store file; an
    // empty QString value stores an empty text, which is a different case from storing nothing.
    void StoreValues(const QList<std::pair<QString, QString>> &values)
    {
        TBrixRegistry registry(StoreFile());
        ASSERT_TRUE(registry.OpenKey(SharedKey, true));
        for (const auto &[name, value] : values)
            registry.WriteString(name, value);
    }

    // nullopt means the key or value is absent, which is distinct from an empty stored text.
    std::optional<QString> StoredString(const QString &name)
    {
        TBrixRegistry registry(StoreFile());
        if (!registry.OpenKeyReadOnly(SharedKey) || !registry.ValueExists(name))
            return std::nullopt;
        return registry.ReadString(name);
    }
};

// ---- portable mode ----

enum class Refuse
{
    // Which path, if any, a ChangeRefused guard makes refuse changes before the folder is chosen.
    Nothing,
    ProgramFolder, // read-only media
    SettingsFile,
};

// marker writes the settings file beside the program; portable and allowed are the expected
// PortableMode and PortableAllowed results.
struct PortableCase
{
    const char *label;
    bool marker;
    Refuse refuse;
    bool portable;
    bool allowed;
};

// Lets gtest print the row's label in test output instead of raw bytes.
void PrintTo(const PortableCase &c, std::ostream *os)
{
    *os << c.label;
}

class PortableMode : public ConfigurationFolderTest, public ::testing::WithParamInterface<PortableCase>
{};

TEST_P(PortableMode, NeedsTheSettingsFileBesideTheProgramAndAWritableFolder)
{
    const PortableCase &c = GetParam();
    const QString marker = QString::fromUtf16(SettingsFileMarker);
    if (c.marker)
        WriteFile(ProgramDir() + marker, "[Options]\r\n");
    // The guard is held in an optional so it is made only when a row asks for it, and it lasts
    // through both folder choices below.
    std::optional<test::ChangeRefused> refused;
    if (c.refuse == Refuse::ProgramFolder)
        refused.emplace(ProgramDir());
    else if (c.refuse == Refuse::SettingsFile)
        refused.emplace(ProgramDir() + marker);
    // A refusal that cannot be arranged, such as for root on a file system without the immutable
    // flag, skips the row instead of reporting a false result.
    if (refused && !refused->Active())
        GTEST_SKIP() << refused->Reason();
    // A snapshot taken before the choice, so the folder can be checked afterwards for leftovers
    // from the write test.
    const QStringList programFiles = Tree(ProgramDir());

    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(marker);

    // The table shows that a refused program folder clears both results, while a refused settings
    // file alone still allows portable mode but does not turn it on.
    EXPECT_EQ(configuration.PortableMode(), c.portable);
    EXPECT_EQ(configuration.PortableAllowed(), c.allowed);
    // Without a stored SaveDir or user-dirs.dirs, a run that is not portable lands on the
    // documents default.
    const QString folder = c.portable ? ProgramDir() : DocumentsDefault();
    EXPECT_EQ(configuration.ConfigFolder(), folder);
    EXPECT_EQ(configuration.LogFolder(), folder + u"Log/"_s);
    EXPECT_EQ(GetLogFolder(), folder + u"Log/"_s);
    // The write test leaves nothing behind.
    EXPECT_EQ(Tree(ProgramDir()), programFiles);

    // Without a marker the folder is chosen anew, but portable mode and its permission stay as they were.
    configuration.GetConfigurationFolder(QString());
    EXPECT_EQ(configuration.ConfigFolder(), DocumentsDefault());
    EXPECT_EQ(configuration.PortableMode(), c.portable);
    EXPECT_EQ(configuration.PortableAllowed(), c.allowed);
}

// Four rows: marker present or absent, with the program folder or the settings file made to refuse
// changes.
INSTANTIATE_TEST_SUITE_P(
    Table, PortableMode,
    ::testing::Values(PortableCase{"writable with settings", true, Refuse::Nothing, true, true},
                      PortableCase{"writable without settings", false, Refuse::Nothing, false, true},
                      PortableCase{"read-only media", true, Refuse::ProgramFolder, false, false},
                      PortableCase{"read-only settings file", true, Refuse::SettingsFile, false, true}));

TEST_F(ConfigurationFolderTest, PortableModeWorksInFoldersWhoseNamesOnlyOtherSystemsForbid)
{
    // Each name holds characters that some systems forbid in paths, yet all are ordinary here.
    for (const QString &name : {u"tools <new>"_s, u"a|b"_s, u"say \"hi\""_s, u"/double slash"_s}) {
        SCOPED_TRACE(name.toStdString());
        // "/double slash" makes the program's folder start with two slashes, an ordinary local path here.
        const QString folder =
            (name.startsWith(u'/') ? u"/"_s + Root() : Root()) + name.mid(name.startsWith(u'/')) + u"/"_s;
        // For "/double slash", name.mid(1) drops the slash and the folder becomes "/" + Root() +
        // "double slash/", so it starts with two slashes.
        WriteFile(folder + QString::fromUtf16(SettingsFileMarker), "[Options]\r\n");
        // No family bus is given, since choosing a folder needs none.
        TConfiguration configuration(ConfigurationServices{folder, StoreFile(), nullptr});
        configuration.GetConfigurationFolder(QString::fromUtf16(SettingsFileMarker));
        EXPECT_TRUE(configuration.PortableAllowed());
        EXPECT_TRUE(configuration.PortableMode());
        // The chosen folder must equal the text exactly as built, double slash included, without
        // any normalising.
        EXPECT_EQ(configuration.ConfigFolder(), folder);
    }
}

TEST_F(ConfigurationFolderTest, PortableModeReachesTheLogWriter)
{
    // An empty settings file is enough to enter portable mode.
    WriteFile(ProgramDir() + QString::fromUtf16(SettingsFileMarker));
    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString::fromUtf16(SettingsFileMarker));
    ASSERT_TRUE(configuration.PortableMode());

    // A run told to write no log in portable mode (an erase switch) then writes none, so that erasing does not
    // bring the folders back.
    SetLogFilesAllowed(LogFilesAllowed::NoneWhenPortable);
    CommonLogRunEvent(u"PortableModeReachesTheLogWriter"_s);
    SaveAllLogs(false);
    SetLogFilesAllowed(LogFilesAllowed::All);
    // Nothing is created below the program folder's Log folder while logs are disallowed.
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + u"Log/shutdown.log"_s));
}

// ---- the shared choice and the defaults ----

struct SaveDirCase
{
    const char *label;
    QString saveDir;  // below the test's root; "<none>" for no value
    QString expected; // below the test's root; empty for the documents default
};

void PrintTo(const SaveDirCase &c, std::ostream *os)
{
    *os << c.label;
}

class SharedChoice : public ConfigurationFolderTest, public ::testing::WithParamInterface<SaveDirCase>
{};

TEST_P(SharedChoice, IsUsedWhenItsFolderCanBeCreated)
{
    const SaveDirCase &c = GetParam();
    // "shared" is an existing folder; "plain" is a file, so "plain/conf/" below it cannot be made.
    ASSERT_TRUE(QDir().mkpath(Root() + u"shared"_s));
    WriteFile(Root() + u"plain"_s, "x");
    if (c.saveDir != u"<none>"_s)
        StoreValues({{u"SaveDir"_s, c.saveDir.isEmpty() ? QString() : Root() + c.saveDir}});

    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString());

    // An empty expected text means the documents default.
    const QString expected = c.expected.isEmpty() ? DocumentsDefault() : Root() + c.expected;
    EXPECT_EQ(configuration.ConfigFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    const bool defaultUsed = c.expected.isEmpty();
    // The log line recording attempt 1 with the documents default must appear exactly when the
    // stored choice was not used.
    EXPECT_EQ(Contains(MainLog(configuration.LogFolder()),
                       u"Log (common): GetConfigurationFolder Parameters: Folder 1="_s + DocumentsDefault()),
              defaultUsed);
}

// For example, "new/deeper" is created and gains its final separator, giving "new/deeper/"; an
// uncreatable, empty or missing value falls back to the default.
INSTANTIATE_TEST_SUITE_P(Table, SharedChoice,
                         ::testing::Values(SaveDirCase{"existing folder", u"shared/"_s, u"shared/"_s},
                                           SaveDirCase{"folder to create, no final separator", u"new/deeper"_s,
                                                       u"new/deeper/"_s},
                                           SaveDirCase{"folder that cannot be created", u"plain/conf/"_s, QString()},
                                           SaveDirCase{"empty value", QString(), QString()},
                                           SaveDirCase{"no value", u"<none>"_s, QString()}));

TEST_F(ConfigurationFolderTest, TheDocumentsFolderComesFromTheDesktopsUserDirs)
{
    // $HOME in the line must be expanded to the test's home.
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"");
    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString());
    EXPECT_EQ(configuration.ConfigFolder(), Home() + u"Papers/Corvane files/"_s);
    EXPECT_TRUE(QFileInfo(configuration.ConfigFolder()).isDir());
}

TEST_F(ConfigurationFolderTest, WithoutDocumentsTheApplicationDataFolderIsUsed)
{
    // A plain file where the documents folder would be, and no user-dirs.dirs naming another.
    WriteFile(Home() + u"Documents"_s, "x");
    // As at start-up: the lines wait until a log folder is chosen.
    SetLogFolder(QString());
    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString());

    // The third attempt, below XDG_CONFIG_HOME, is the one that succeeds.
    const QString expected = ConfigHome() + u"Ostrelware/Corvane files/"_s;
    EXPECT_EQ(configuration.ConfigFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    QStringList attempts;
    // "(common): " is ten characters long, so mid starts just after it, and section cuts off any "
    // Last error" tail, leaving only the attempt's text.
    for (const QString &line : MainLog(configuration.LogFolder())) {
        if (line.contains(u"GetConfigurationFolder Parameters: Folder "_s) ||
            line.contains(u"LoadCurrentStartupSettings:AdvCheck"_s))
            attempts << line.mid(line.indexOf(u"(common): "_s) + 10).section(u" Last error"_s, 0, 0);
    }
    // Attempts 1 and 2 both show a bare "Corvane files/" because AdvCheck found no documents
    // folder; its "Can't get value" line falls between them.
    EXPECT_EQ(attempts, QStringList({
                            u"GetConfigurationFolder Parameters: Folder 1=Corvane files/"_s,
                            u"Function: LoadCurrentStartupSettings:AdvCheck Message: Can't get value "
                            u"Parameters: Item=Personal"_s,
                            u"GetConfigurationFolder Parameters: Folder 2=Corvane files/"_s,
                            u"GetConfigurationFolder Parameters: Folder 3="_s + expected,
                        }));
}

struct AdvCheckCase
{
    const char *label;
    const char *line; // of user-dirs.dirs; nullptr for no file
    QString expected; // "~/" stands for the home folder, "/" alone for the test's root
    const char16_t *error;
};

void PrintTo(const AdvCheckCase &c, std::ostream *os)
{
    *os << c.label;
}

class AdvCheckTest : public ConfigurationFolderTest, public ::testing::WithParamInterface<AdvCheckCase>
{};

TEST_P(AdvCheckTest, ResolvesTheHomeFormAndCreatesItsFolder)
{
    const AdvCheckCase &c = GetParam();
    // "blocked" is a file, so "$HOME/blocked/Documents" cannot be created.
    WriteFile(Home() + u"blocked"_s, "x");
    if (c.line)
        WriteUserDirs(QByteArray(c.line).replace("<root>", QFile::encodeName(Root())));
    QString expected = c.expected;
    if (expected.startsWith(u"~/"_s))
        expected = Home() + expected.mid(2);

    EXPECT_EQ(AdvCheck(u"Personal"_s), expected);
    // Only results below the home are checked for creation; an absolute path such as "/srv/docs"
    // is returned unchanged without checking.
    if (!expected.isEmpty() && c.expected.startsWith(u"~/"_s)) {
        EXPECT_TRUE(QFileInfo(expected).isDir());
    }
    // No configuration has chosen a folder here, so AdvCheck's lines land in the scratch log that
    // SetUp set.
    const QStringList log = MainLog(ScratchLog());
    if (c.error) {
        // The "~/" in the expected message is expanded the same way, so "Path=~/blocked/Documents"
        // names the full path.
        const QString error = QString::fromUtf16(c.error).replace(u"~/"_s, Home());
        EXPECT_TRUE(Contains(log, u"Function: LoadCurrentStartupSettings:AdvCheck Message: "_s + error))
            << log.join(u'\n').toStdString();
    } else {
        EXPECT_FALSE(Contains(log, u"LoadCurrentStartupSettings:AdvCheck"_s)) << log.join(u'\n').toStdString();
    }
}

// The rows show that escaped quotes are unescaped, absolute paths pass unchanged, relative paths
// are rejected as incorrect, and a missing entry or file gives "Can't get value".
INSTANTIATE_TEST_SUITE_P(
    Table, AdvCheckTest,
    ::testing::Values(
        AdvCheckCase{"home form", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", u"~/Documents"_s, nullptr},
        AdvCheckCase{"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"", u"~/"_s, nullptr},
        AdvCheckCase{"escaped characters", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", u"~/My \"Docs\""_s, nullptr},
        AdvCheckCase{"absolute path, unchanged", "XDG_DOCUMENTS_DIR=\"/srv/docs\"", u"/srv/docs"_s, nullptr},
        AdvCheckCase{"folder that cannot be created", "XDG_DOCUMENTS_DIR=\"$HOME/blocked/Documents\"", QString(),
                     u"Incorrect path Parameters: Path=~/blocked/Documents"},
        AdvCheckCase{"no entry", "XDG_MUSIC_DIR=\"$HOME/Music\"", QString(),
                     u"Can't get value Parameters: Item=Personal"},
        AdvCheckCase{"relative path is invalid", "XDG_DOCUMENTS_DIR=\"Documents\"", QString(),
                     u"Incorrect path Parameters: Path=Documents"},
        AdvCheckCase{"no file", nullptr, QString(), u"Can't get value Parameters: Item=Personal"}));

TEST_F(ConfigurationFolderTest, RelativeFoldersFromTheEnvironmentNeverLandInTheWorkingFolder)
{
    // Started from a folder of its own, with a relative shared choice, a relative documents folder in
    // user-dirs.dirs and a documents default that cannot be made.
    const QString working = Root() + u"working"_s;
    ASSERT_TRUE(QDir().mkpath(working));
    // The previous working folder is kept so it can be restored right after the choice; the
    // expectations and any later tests then run in the usual folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working));
    StoreValues({{u"SaveDir"_s, u"relative/conf"_s}});
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"Papers\"");
    WriteFile(Home() + u"Documents"_s, "x");

    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString());
    ASSERT_TRUE(QDir::setCurrent(previous));

    // The relative SaveDir, the relative documents entry and the blocked documents default are all
    // rejected, leaving the third fallback.
    EXPECT_EQ(configuration.ConfigFolder(), ConfigHome() + u"Ostrelware/Corvane files/"_s);
    EXPECT_EQ(configuration.LogFolder(), ConfigHome() + u"Ostrelware/Corvane files/Log/"_s);
    // An empty working folder shows that no relative path was created against it.
    EXPECT_TRUE(QDir(working).isEmpty())
        << QDir(working).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ').toStdString();
}

TEST_F(ConfigurationFolderTest, CheckPathAppendsOneSeparatorToANonEmptyPath)
{
    // An empty path stays empty; "/a" gains one slash, "/a/" gains none, and a final backslash is
    // not taken as a separator here.
    for (const auto &[path, expected] : {std::pair{u""_s, u""_s}, std::pair{u"/a"_s, u"/a/"_s},
                                         std::pair{u"/a/"_s, u"/a/"_s}, std::pair{u"a\\"_s, u"a\\/"_s}}) {
        QString checked = path;
        CheckPath(checked);
        EXPECT_EQ(checked, expected) << path.toStdString();
    }
}

// ---- what derives from the folder ----

TEST_F(ConfigurationFolderTest, NoLogsMarkerTurnsTheMainLogOff)
{
    // A stored SaveDir fixes the folder, so the marker can be placed in its Log folder before the
    // choice.
    const QString folder = Root() + u"conf/"_s;
    StoreValues({{u"SaveDir"_s, folder}});
    WriteFile(folder + u"Log/no-logs.txt"_s);
    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString());
    // The marker turns off both the configuration's flag and the log writer's switch, so the event
    // logged next never reaches the file.
    EXPECT_FALSE(configuration.LogsEnabled());
    EXPECT_FALSE(GetWriteLogs());
    CommonLogRunEvent(u"NoLogsMarkerTurnsTheMainLogOff"_s);
    EXPECT_TRUE(MainLog(configuration.LogFolder()).isEmpty());

    // Removing the marker turns it on at the next choice.
    ASSERT_TRUE(QFile::remove(folder + u"Log/no-logs.txt"_s));
    configuration.GetConfigurationFolder(QString());
    EXPECT_TRUE(configuration.LogsEnabled());
    EXPECT_TRUE(GetWriteLogs());
    CommonLogRunEvent(u"NoLogsMarkerTurnsTheMainLogOff"_s, u"again"_s);
    EXPECT_TRUE(Contains(MainLog(configuration.LogFolder()), u"NoLogsMarkerTurnsTheMainLogOff Parameters: again"_s));
}

TEST_F(ConfigurationFolderTest, TheErrorCaptureGetsTheErrorLogNameWheneverItExists)
{
    TConfiguration configuration(Services());
    QStringList received;
    configuration.SetErrorLogFileReceiver([&received](const QString &file) { received << file; });
    // The receiver is not called before any folder has been chosen.
    EXPECT_TRUE(received.isEmpty()) << "no folder has been chosen yet";
    configuration.GetConfigurationFolder(QString());
    const QString errorLog = DocumentsDefault() + u"Log/shutdown_error.log"_s;
    // It is called exactly once, with shutdown_error.log in the chosen folder's Log folder.
    EXPECT_EQ(received, QStringList({errorLog}));
    EXPECT_EQ(configuration.ErrorLogFile(), errorLog);

    // A capture that comes later is told at once.
    QStringList late;
    configuration.SetErrorLogFileReceiver([&late](const QString &file) { late << file; });
    EXPECT_EQ(late, QStringList({errorLog}));
}

// windowColour is what the desktop probe returns, or no probe when absent; theme is a stored Theme
// value; skin and dark are the expected results.
struct SkinCase
{
    const char *label;
    std::optional<std::uint32_t> windowColour;
    std::optional<QString> theme;
    QString skin;
    bool dark;
};

void PrintTo(const SkinCase &c, std::ostream *os)
{
    *os << c.label;
}

class DefaultSkin : public ConfigurationFolderTest, public ::testing::WithParamInterface<SkinCase>
{};

TEST_P(DefaultSkin, FollowsTheStoredThemeThenADarkDesktop)
{
    const SkinCase &c = GetParam();
    if (c.theme)
        StoreValues({{u"Theme"_s, *c.theme}});
    TConfiguration configuration(Services());
    // Without a colour the probe is never set, which stands for a desktop that gives no answer.
    if (const auto colour = c.windowColour)
        configuration.SetWindowColourProbe([colour] { return *colour; });
    // Before any folder is chosen, the default skin is "Aluminum" whatever the desktop reports.
    EXPECT_EQ(configuration.DefaultSkin(), u"Aluminum"_s);
    configuration.GetConfigurationFolder(QString());

    EXPECT_EQ(configuration.DefaultSkin(), c.skin);
    EXPECT_EQ(configuration.DarkBackground(), c.dark);
    EXPECT_EQ(
        Contains(MainLog(configuration.LogFolder()), u"GetConfigurationFolder Parameters: Black Background found"_s),
        c.dark);
}

// Only pure white counts as light; 0xFFFFFE is already dark. A stored theme replaces the skin, but
// the dark flag still follows the window colour.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultSkin,
    ::testing::Values(SkinCase{"no desktop answer", std::nullopt, std::nullopt, u"Aluminum"_s, false},
                      SkinCase{"white windows", 0xFFFFFFu, std::nullopt, u"Aluminum"_s, false},
                      SkinCase{"nearly white windows", 0xFFFFFEu, std::nullopt, u"Default"_s, true},
                      SkinCase{"dark windows", 0x1E1E1Eu, std::nullopt, u"Default"_s, true},
                      SkinCase{"stored theme on a dark desktop", 0x1E1E1Eu, u"Ocean"_s, u"Ocean"_s, true},
                      SkinCase{"stored theme", std::nullopt, u"Ocean"_s, u"Ocean"_s, false}));

// ---- moving the folder ----

class MoveFolder : public ConfigurationFolderTest
{
protected:
    // The base SetUp must run first so the temporary folders and environment exist; the old folder
    // is filled with a settings file, a log and a note that copies can be compared against.
    void SetUp() override
    {
        ConfigurationFolderTest::SetUp();
        WriteFile(OldFolder() + u"Shutdown configuration/settings.ini"_s, "[Options]\r\n");
        WriteFile(OldFolder() + u"Log/shutdown.log"_s, "log");
        WriteFile(OldFolder() + u"notes.txt"_s, "notes");
        m_configuration.emplace(Services());
        // Each message row becomes "Message N", so the dialogs' texts show which row was used,
        // such as row 209 giving "Message 209".
        m_configuration->SetMessageSource([](int row) -> QString { return u"Message "_s + QString::number(row); });
        // No shared key yet: the move must create it.
        m_configuration->CommonInit();
        // CommonInit runs before the folder is set, and the store file does not exist yet.
        m_configuration->SetConfigFolder(OldFolder());
    }

    QString OldFolder() const { return Root() + u"old/"_s; }

    // Nothing changed: the folder, the store, the family.
    void ExpectNothingChanged()
    {
        EXPECT_EQ(m_configuration->ConfigFolder(), OldFolder());
        // The store file is still absent, so no value was written at all.
        EXPECT_FALSE(std::filesystem::exists(StoreFile()));
        EXPECT_TRUE(m_bus.sent.empty());
        EXPECT_TRUE(m_bus.broadcasts.empty());
    }

    void ExpectMovedTo(const QString &folder)
    {
        EXPECT_EQ(m_configuration->ConfigFolder(), folder);
        EXPECT_EQ(StoredString(u"SaveDir"_s), folder);
        EXPECT_EQ(StoredString(u"Settings"_s), u"00000010000000"_s) << "the defaults of a missing key";
        ASSERT_EQ(m_bus.sent.size(), 1u);
        // Exactly one message is posted with the registered command name, param1 2 and param2 0,
        // and one broadcast goes out with the same name and param1 2.
        EXPECT_EQ(m_bus.sent[0].message, platform::RegisterMessageName(MonitorCommandMessageName));
        EXPECT_EQ(m_bus.sent[0].param1, 2);
        EXPECT_EQ(m_bus.sent[0].param2, 0);
        EXPECT_EQ(m_bus.sent[0].timeout.count(), 0) << "posted, not waited for";
        ASSERT_EQ(m_bus.broadcasts.size(), 1u);
        EXPECT_EQ(m_bus.broadcasts[0].message, std::u16string(MonitorCommandMessageName));
        EXPECT_EQ(m_bus.broadcasts[0].param1, 2);
    }

    std::optional<TConfiguration> m_configuration;
    test::ScriptedDialogs m_dialogs;
};

TEST_F(MoveFolder, CancellingTheDialogChangesNothing)
{
    // The empty choice acts as a cancel: the dialog opens at the old folder, and no question is
    // asked.
    EXPECT_FALSE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs));
    EXPECT_EQ(m_dialogs.startFolders, QStringList({OldFolder()}));
    EXPECT_TRUE(m_dialogs.questions.isEmpty());
    ExpectNothingChanged();
}

TEST_F(MoveFolder, TheSameFolderAgainChangesNothingAndShowsNothing)
{
    // The symbolic link, together with the missing separator and the "./" form, gives four
    // spellings that all name the old folder, and none of them counts as a move.
    ASSERT_TRUE(QFile::link(Root() + u"old"_s, Root() + u"alias"_s));
    for (const QString &choice :
         QStringList{OldFolder(), Root() + u"old"_s, Root() + u"alias/"_s, Root() + u"./old/"_s}) {
        m_dialogs.choice = choice;
        EXPECT_FALSE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs)) << choice.toStdString();
    }
    EXPECT_TRUE(m_dialogs.questions.isEmpty());
    EXPECT_TRUE(m_dialogs.errors.isEmpty());
    ExpectNothingChanged();
}

TEST_F(MoveFolder, AFolderThatCannotBeCreatedIsRefusedWithTheIncorrectPathMessage)
{
    WriteFile(Root() + u"plain"_s, "x");
    // With the message source cleared, the error shows the built-in text instead of "Message N".
    m_configuration->SetMessageSource({});
    m_dialogs.choice = Root() + u"plain/conf"_s;
    EXPECT_FALSE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs));
    EXPECT_EQ(m_dialogs.errors, QStringList({u"Please specify the correct path"_s}));
    EXPECT_TRUE(m_dialogs.questions.isEmpty());
    ExpectNothingChanged();
}

TEST_F(MoveFolder, WithoutCopyingTheFolderMovesEmptyAndTheFamilyIsTold)
{
    // The choice has no final separator, and the question is answered no, so the new folder gets
    // its separator and stays empty.
    m_dialogs.choice = Root() + u"new"_s;
    EXPECT_TRUE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs));
    EXPECT_EQ(m_dialogs.questions, QStringList({u"Message 209"_s}));
    EXPECT_TRUE(m_dialogs.errors.isEmpty());
    ExpectMovedTo(Root() + u"new/"_s);
    EXPECT_TRUE(Tree(Root() + u"new/"_s).isEmpty());
}

TEST_F(MoveFolder, CopyingTakesEveryFileAndFolderAlong)
{
    m_dialogs.choice = Root() + u"new/"_s;
    m_dialogs.answerYes = true;
    EXPECT_TRUE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs));
    EXPECT_TRUE(m_dialogs.errors.isEmpty());
    ExpectMovedTo(Root() + u"new/"_s);
    // Relative, sorted trees compare equal only when every file and folder was copied.
    EXPECT_EQ(Tree(Root() + u"new/"_s), Tree(OldFolder()));
    EXPECT_FALSE(Tree(OldFolder()).isEmpty()) << "a copy leaves the old folder as it was";
}

TEST_F(MoveFolder, AFailedCopyChangesNothing)
{
    // The old folder cannot be copied into a folder inside itself.
    m_dialogs.choice = OldFolder() + u"inner/"_s;
    m_dialogs.answerYes = true;
    EXPECT_FALSE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs));
    // The failure is reported with row 196, and the folder, the store and the bus are left
    // untouched.
    EXPECT_EQ(m_dialogs.errors, QStringList({u"Message 196"_s}));
    ExpectNothingChanged();
}

TEST_F(MoveFolder, AnotherLetterCaseNamesAnotherFolderOnThisFileSystem)
{
    // Names here are case-sensitive, so "OLD/" is a different folder, and the move goes ahead.
    m_dialogs.choice = Root() + u"OLD/"_s;
    EXPECT_TRUE(m_configuration->ChangeConfigurationFolderForLite(m_dialogs));
    ExpectMovedTo(Root() + u"OLD/"_s);
}

// ---- the family's notification ----

TEST_F(ConfigurationFolderTest, AnotherToolsMoveIsFollowed)
{
    // The program folder has no settings file, so passing the marker name still leads to the
    // stored SaveDir; CommonInit then loads UserEmail from the store.
    StoreValues({{u"SaveDir"_s, Root() + u"first/"_s}, {u"UserEmail"_s, u"first@example.org"_s}});
    TConfiguration configuration(Services());
    configuration.GetConfigurationFolder(QString::fromUtf16(SettingsFileMarker));
    configuration.CommonInit();
    ASSERT_EQ(configuration.ConfigFolder(), Root() + u"first/"_s);

    // The store is changed behind the configuration's back, as another tool would change it.
    StoreValues({{u"SaveDir"_s, Root() + u"second/"_s}, {u"UserEmail"_s, u"second@example.org"_s}});
    // Neither notification matches: one has the right command with another name, the other the
    // right name with command 1. Both are ignored, and nothing is reloaded.
    for (const platform::FamilyNotification &other :
         {platform::FamilyNotification{u"TaskbarCreated", MonitorCommandFolderChanged, 0},
          platform::FamilyNotification{MonitorCommandMessageName, 1, 0}}) {
        EXPECT_FALSE(configuration.HandleFamilyNotification(other));
    }
    EXPECT_EQ(configuration.ConfigFolder(), Root() + u"first/"_s);
    EXPECT_EQ(configuration.CommonSettings().UserEmail, u"first@example.org"_s);

    // The matching name and command reload the folder, the log folder, the log writer's folder and
    // the common settings from the store.
    EXPECT_TRUE(configuration.HandleFamilyNotification({MonitorCommandMessageName, MonitorCommandFolderChanged, 0}));
    EXPECT_EQ(configuration.ConfigFolder(), Root() + u"second/"_s);
    EXPECT_EQ(configuration.LogFolder(), Root() + u"second/Log/"_s);
    EXPECT_EQ(GetLogFolder(), Root() + u"second/Log/"_s);
    EXPECT_EQ(configuration.CommonSettings().UserEmail, u"second@example.org"_s);
    EXPECT_TRUE(m_bus.sent.empty()) << "following a move tells nobody";
}

} // namespace
} // namespace corvane
