/*
 * Checks how the settings shared with sibling programs are read from and written to one key of a
 * registry-like store file. A Settings value of fourteen digits gives the boolean flags; when that
 * value is too short, absent or not made of digits, the named values fill them in instead. A save
 * writes the digits and every named value back. The fixture seeds and reads the key directly
 * through TBrixRegistry, so each test can set up the store, run TConfiguration and compare what is
 * stored afterwards. Opening the key logs an error only when writing was asked for and quiet was
 * not.
 */
#include "config/common_settings.h"
#include "config/configuration_folder.h"
#include "config/family_messaging.h"
#include "config_fixture.h"
#include "support/registry_wrapper.h"
#include "support/brix_utils.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using StoredValue = std::variant<QString, std::int32_t>;
using KeyContent = std::map<QString, StoredValue>;

// The shared key's path, converted once for the registry wrapper's QString calls.
const QString SharedKey = QString::fromUtf16(SharedRegistryKey);

class CommonSettingsTest : public test::ConfigTest
{
protected:
    // Opens the key for writing, creating it if needed, and writes each entry with its own type:
    // text as a string, a number as an integer.
    void Store(const KeyContent &values)
    {
        TBrixRegistry registry(StoreFile());
        ASSERT_TRUE(registry.OpenKey(SharedKey, true));
        for (const auto &[name, value] : values) {
            if (const auto *text = std::get_if<QString>(&value))
                registry.WriteString(name, *text);
            else
                registry.WriteInteger(name, std::get<std::int32_t>(value));
        }
    }

    // Every value of the shared key as it is stored.
    KeyContent Stored()
    {
        TBrixRegistry registry(StoreFile());
        KeyContent values;
        // A missing key reads as an empty map rather than as a failure, so tests can compare
        // against nothing stored.
        if (!registry.OpenKeyReadOnly(SharedKey))
            return values;
        for (const QString &name : registry.GetValueNames()) {
            // A value that reads as an integer is kept as a number and anything else as text,
            // mirroring how Store writes them.
            if (const std::optional<std::int32_t> number = registry.ReadInteger(name))
                values[name] = *number;
            else
                values[name] = registry.ReadString(name);
        }
        return values;
    }

    static std::vector<int> TruePositions(const TCommonSettings &settings)
    {
        std::vector<int> positions;
        // Flag positions are 1-based, from 1 to CommonFlagCount, the same as the positions of the
        // digits in the Settings text.
        for (int position = 1; position <= CommonFlagCount; ++position) {
            if (settings.Flag(position))
                positions.push_back(position);
        }
        return positions;
    }
};

struct FlagsCase
{
    const char *label;
    // nullopt stores no Settings value at all, which the log line then shows as empty text.
    std::optional<QString> settings;
    std::map<QString, bool> named;
    std::vector<int> truePositions;
    // Whether the sett fail error line must appear in the log.
    bool settFail;
};

void PrintTo(const FlagsCase &c, std::ostream *os)
{
    *os << c.label;
}

class CommonFlags : public CommonSettingsTest, public ::testing::WithParamInterface<FlagsCase>
{};

TEST_P(CommonFlags, ComeFromTheDigitsOrTheNamedValues)
{
    const FlagsCase &c = GetParam();
    KeyContent values;
    if (c.settings)
        values[u"Settings"_s] = *c.settings;
    // true is stored as 1 and false as 0, the integer form the store uses for named flags.
    for (const auto &[name, value] : c.named)
        values[name] = value ? 1 : 0;
    Store(values);

    TConfiguration configuration(Services());
    configuration.LoadCommonSettings();

    EXPECT_EQ(TruePositions(configuration.CommonSettings()), c.truePositions);
    // The expected line ends in the stored Settings text, or in nothing when there is none.
    EXPECT_EQ(Contains(MainLog(ScratchLog()), u"Err (common): Function: LoadCommonSettings Message: sett fail "
                                              u"Parameters: Settings="_s +
                                                  c.settings.value_or(QString())),
              c.settFail);
}

// Traces. In the fourteen-digit case, the ones at positions 7 and 8 win, so the named ShowIcon
// (position 4) is dropped. With too few digits, the named values set the positions: BackupItems 3,
// ShowIcon 4, IsNativeCaption 7, ProxyUse 10, AutoSaveStartupProfile 13. An absent IsNativeCaption
// still gives 7. Only text with a non-digit logs sett fail; a short string does not.
INSTANTIATE_TEST_SUITE_P(
    Table, CommonFlags,
    ::testing::Values(
        // The digits win over contradicting named values; IsNativeCaption follows its digit.
        FlagsCase{"fourteen digits",
                  u"00000011000000"_s,
                  {{u"ShowIcon"_s, true}, {u"IsNativeCaption"_s, false}},
                  {7, 8},
                  false},
        FlagsCase{
            "only the first fourteen count, any non-zero digit is true", u"9000000000005012"_s, {}, {1, 13}, false},
        // Too short: the named values count, and a missing IsNativeCaption follows the system (a current one).
        FlagsCase{"too short, nothing named", u"0000001"_s, {}, {7}, false},
        FlagsCase{"too short, named values",
                  u"0000001"_s,
                  {{u"ShowIcon"_s, true}, {u"IsNativeCaption"_s, false}, {u"AutoSaveStartupProfile"_s, true}},
                  {4, 13},
                  false},
        FlagsCase{"not digits", u"12a45678901234"_s, {{u"ProxyUse"_s, true}}, {7, 10}, true},
        FlagsCase{"no Settings value", std::nullopt, {{u"BackupItems"_s, true}}, {3, 7}, false}));

struct MissingKeyCase
{
    const char *label;
    // nullopt sets no work-area probe, leaving the configuration's own default; otherwise the
    // probe answers with this value.
    std::optional<bool> workAreaBelowTop;
    std::vector<int> truePositions;
};

void PrintTo(const MissingKeyCase &c, std::ostream *os)
{
    *os << c.label;
}

class MissingKey : public CommonSettingsTest, public ::testing::WithParamInterface<MissingKeyCase>
{};

TEST_P(MissingKey, GivesTheDefaultsWithTheWorkAreaFlagFromTheDesktop)
{
    TConfiguration configuration(Services());
    if (const auto below = GetParam().workAreaBelowTop)
        configuration.SetWorkAreaProbe([below] { return *below; });
    configuration.LoadCommonSettings();

    // A default TCommonSettings with only the listed flags set, so every other field must also be
    // at its default.
    TCommonSettings expected;
    for (int position : GetParam().truePositions)
        expected.SetFlag(position, true);
    EXPECT_EQ(configuration.CommonSettings(), expected);
    EXPECT_FALSE(std::filesystem::exists(StoreFile())) << "reading must not create the store";
}

// Position 2 follows the probe and is set only when the work area starts below the top; position 7
// is set in every row.
INSTANTIATE_TEST_SUITE_P(Table, MissingKey,
                         ::testing::Values(MissingKeyCase{"no desktop answer", std::nullopt, {7}},
                                           MissingKeyCase{"work area at the top", false, {7}},
                                           MissingKeyCase{"work area below the top", true, {2, 7}}));

TEST_F(CommonSettingsTest, SavingAKeyThatHeldOnlyTheDigitsWritesEveryNamedValueFromThem)
{
    // These digits are true at positions 2, 3, 4, 7, 8 and 14, so BackupItems, ShowIcon and
    // IsNativeCaption are saved as 1.
    Store({{u"Settings"_s, u"01110011000001"_s}});
    TConfiguration configuration(Services());
    // SaveDir is written from the configuration folder, so it is set here to a known path.
    configuration.SetConfigFolder(Root() + u"conf/"_s);
    configuration.LoadCommonSettings();
    ASSERT_TRUE(configuration.SaveCommonSettings());

    // Numbers and texts the key never held are written as 0 and as empty text, and Settings goes
    // back unchanged.
    const KeyContent expected = {
        {u"Settings"_s, u"01110011000001"_s},
        {u"BackupItems"_s, 1},
        {u"ShowIcon"_s, 1},
        {u"ShowIconOnlyEvent"_s, 0},
        {u"ShowIconCPU"_s, 0},
        {u"IsNativeCaption"_s, 1},
        {u"AutoApplyStartupProfile"_s, 1},
        {u"ProxyAutoDetect"_s, 0},
        {u"ProxyUse"_s, 0},
        {u"AutoCheckUpdate"_s, 0},
        {u"AutoHideMenu"_s, 0},
        {u"AutoSaveStartupProfile"_s, 0},
        {u"UpdateSpeed"_s, 0},
        {u"CustomUpdateSpeed"_s, 0},
        {u"MaxBackupItems"_s, 0},
        {u"ProxyPort"_s, 0},
        {u"AutoCheckEvery"_s, 0},
        {u"NotifyWindowTransparent"_s, 0},
        {u"NotifyWindowTime"_s, 0},
        {u"UserEmail"_s, QString()},
        {u"ProxyServer"_s, QString()},
        {u"ProxyName"_s, QString()},
        {u"ProxyPassword"_s, QString()},
        {u"SaveDir"_s, Root() + u"conf/"_s},
    };
    EXPECT_EQ(Stored(), expected);
}

TEST_F(CommonSettingsTest, ALoadFollowedByASaveLeavesTheSiblingsValuesAsTheyWere)
{
    // A non-ASCII character checks that the round trip through the scrambled form keeps UTF-16
    // text intact.
    const QString password = u"s3cret p\u00E4ssword"_s;
    QString scrambled = password;
    // MsgDe with the scramble key gives the stored form; the load must turn it back into the plain
    // password.
    MsgDe(scrambled, PasswordScrambleKey());
    const KeyContent before = {
        {u"Settings"_s, u"10110010101101"_s},
        {u"BackupItems"_s, 1},
        {u"ShowIcon"_s, 1},
        {u"ShowIconOnlyEvent"_s, 0},
        {u"ShowIconCPU"_s, 0},
        {u"IsNativeCaption"_s, 1},
        {u"AutoApplyStartupProfile"_s, 0},
        {u"ProxyAutoDetect"_s, 1},
        {u"ProxyUse"_s, 0},
        {u"AutoCheckUpdate"_s, 1},
        {u"AutoHideMenu"_s, 1},
        {u"AutoSaveStartupProfile"_s, 0},
        {u"UpdateSpeed"_s, 3},
        {u"CustomUpdateSpeed"_s, 1500},
        {u"MaxBackupItems"_s, 12},
        {u"ProxyPort"_s, 8080},
        {u"AutoCheckEvery"_s, 7},
        {u"NotifyWindowTransparent"_s, -20},
        {u"NotifyWindowTime"_s, 5},
        {u"UserEmail"_s, u"someone@example.org"_s},
        {u"ProxyServer"_s, u"proxy.example.org"_s},
        {u"ProxyName"_s, u"someone"_s},
        {u"ProxyPassword"_s, scrambled},
        {u"SaveDir"_s, Root() + u"conf/"_s},
        // Values this program does not know stay too.
        {u"Language"_s, u"de"_s},
    };
    // A load followed by a save must give back exactly this key, including a negative number and a
    // value the program does not read.
    Store(before);

    TConfiguration configuration(Services());
    configuration.SetConfigFolder(Root() + u"conf/"_s);
    configuration.LoadCommonSettings();
    EXPECT_EQ(configuration.CommonSettings().ProxyPassword, password);
    EXPECT_EQ(configuration.CommonSettings().UserEmail, u"someone@example.org"_s);
    EXPECT_EQ(configuration.CommonSettings().NotifyWindowTransparent, -20);
    EXPECT_TRUE(configuration.CommonSettings().IsNativeCaption());
    ASSERT_TRUE(configuration.SaveCommonSettings());

    EXPECT_EQ(Stored(), before);
    // The password is in the store only in its scrambled form, the store is the user's alone, and no log has it.
    QFile store(QString::fromStdU16String(StoreFile().u16string()));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // The plain password as raw UTF-16 bytes, the form it would take if it were written
    // unscrambled.
    const QByteArray plainUtf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    EXPECT_FALSE(store.readAll().contains(plainUtf16));
    // No group or other permission bit may be set on the store file.
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    EXPECT_EQ(std::filesystem::status(StoreFile()).permissions() & others, std::filesystem::perms::none);
    EXPECT_FALSE(MainLog(ScratchLog()).join(u'\n').contains(password));
}

struct OpenCase
{
    const char *label;
    // false asks for the machine key, which fails to open even in a usable store.
    bool perUser;
    bool forWriting;
    bool quiet;
    bool usableStore;
    bool opened;
    const char16_t *logged; // the parameters of the error line, or nullptr for none
};

void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.label;
}

class OpenRegistryKey : public CommonSettingsTest, public ::testing::WithParamInterface<OpenCase>
{};

TEST_P(OpenRegistryKey, LogsOnlyAFailedOpenForWritingThatIsNotQuiet)
{
    const OpenCase &c = GetParam();
    // A store below a plain file can be read (it is empty) but never written.
    WriteFile(Root() + u"plain"_s, "x");
    // The unusable store lies below a plain file, so its folder can never be created.
    const auto file = c.usableStore ? StoreFile() : PathFromText(Root() + u"plain/registry.reg"_s);
    TBrixRegistry registry(file);

    EXPECT_EQ(CommonOpenRegistryKey(registry, c.perUser, SharedKey, c.forWriting, true, c.quiet), c.opened);
    EXPECT_EQ(registry.Opened(), c.opened);
    const QString line = u"Err (common): Function: OpenRegistryKey Message: Can't open key Parameters: "_s;
    const QStringList log = MainLog(ScratchLog());
    if (c.logged)
        EXPECT_TRUE(Contains(log, line + QString::fromUtf16(c.logged))) << log.join(u'\n').toStdString();
    else
        EXPECT_FALSE(Contains(log, line)) << log.join(u'\n').toStdString();
}

// Only an open for writing that fails without quiet logs the key and CurrentUser as 1 or 0. A
// missing key opened read-only just returns false with no log line.
INSTANTIATE_TEST_SUITE_P(Table, OpenRegistryKey,
                         ::testing::Values(OpenCase{"missing key read-only", true, false, false, true, false, nullptr},
                                           OpenCase{"created for writing", true, true, false, true, true, nullptr},
                                           OpenCase{"store refuses writing", true, true, false, false, false,
                                                    u"Key=Software\\Ostrelware\\System Manager, CurrentUser=1"},
                                           OpenCase{"store refuses writing quietly", true, true, true, false, false,
                                                    nullptr},
                                           OpenCase{"machine key", false, true, false, true, false,
                                                    u"Key=Software\\Ostrelware\\System Manager, CurrentUser=0"}));

TEST_F(CommonSettingsTest, SaveStopsWhenTheKeyCannotBeOpened)
{
    WriteFile(Root() + u"plain"_s, "x");
    // Built with a store below the plain file, so the key cannot be created and the save returns
    // false before writing anything.
    TConfiguration configuration({ProgramDir(), PathFromText(Root() + u"plain/registry.reg"_s), &m_bus});
    EXPECT_FALSE(configuration.SaveCommonSettings());
}

TEST_F(CommonSettingsTest, CommonInitLoadsRegistersTheMessagesAndCreatesTheDataModule)
{
    // Full-length all-zero digits, so IsNativeCaption comes out false instead of following the
    // system.
    Store({{u"Settings"_s, u"00000000000000"_s}, {u"UserEmail"_s, u"a@b.c"_s}});
    TConfiguration configuration(Services());
    int dataModules = 0;
    // Counts factory calls to show that CommonInit creates the data module exactly once.
    configuration.SetDataModuleFactory([&dataModules] { ++dataModules; });
    configuration.CommonInit();

    EXPECT_EQ(dataModules, 1);
    EXPECT_EQ(configuration.CommonSettings().UserEmail, u"a@b.c"_s);
    EXPECT_FALSE(configuration.CommonSettings().IsNativeCaption());
    // Registering the same name again must return the same identifier, and the two different names
    // must give different ones.
    EXPECT_EQ(configuration.MonitorCommandMessage(), platform::RegisterMessageName(MonitorCommandMessageName));
    EXPECT_EQ(configuration.TaskbarCreatedMessage(), platform::RegisterMessageName(u"TaskbarCreated"));
    EXPECT_NE(configuration.MonitorCommandMessage(), configuration.TaskbarCreatedMessage());
}

} // namespace
} // namespace corvane
