// Inputs the fuzzers found faults with (fuzz/), kept as cases of the normal suite: texts read from outside
// files must reach the program unit for unit, and a file written back must keep what it held.
#include "platform/registry_store.h"
#include "platform/textfile.h"
#include "support/ini_file.h"
#include "support/registry_wrapper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

std::string Utf16LeFile(std::u16string_view text)
{
    std::string bytes(platform::Utf16LeBom);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &fileName, std::string_view bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Every section with its keys and values, in file order.
QStringList Contents(const TBrixMemIniFile &ini)
{
    QStringList rows;
    for (const QString &section : ini.ReadSections()) {
        rows.append(u'[' + section + u']');
        for (const QString &key : ini.ReadSection(section))
            rows.append(key + u" = "_s + ini.ReadString(section, key, u"<missing>"_s));
    }
    return rows;
}

class FuzzRegression : public ::testing::Test
{
protected:
    QString File(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Lines that begin with U+FEFF or U+FFFE, which Qt's UTF-16 conversion takes for a byte order mark: it dropped
// the first and byte-swapped every unit of a line led by the second, which the rewrite then stored.
struct LineCase
{
    const char *name;
    std::u16string text;
    QString section;
    QString key;
    QString value;
};

void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

class IniLineLeaders : public FuzzRegression, public ::testing::WithParamInterface<LineCase>
{};

TEST_P(IniLineLeaders, KeepsTheLineAsReadAndWritesTheFileBackByteForByte)
{
    const LineCase &c = GetParam();
    const QString fileName = File(u"settings.ini"_s);
    const std::string original = Utf16LeFile(c.text);
    WriteAll(fileName, original);

    TBrixMemIniFile ini(fileName);
    EXPECT_EQ(ini.ReadString(c.section, c.key, u"<missing>"_s), c.value);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadAll(fileName), QByteArray::fromStdString(original));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLineLeaders,
                         ::testing::Values(LineCase{"NoncharacterLeadsAKey", u"[Options]\r\n\uFFFEKey=1\r\nOther=2\r\n",
                                                    u"Options"_s, u"\uFFFEKey"_s, u"1"_s},
                                           LineCase{"NoncharacterLeadsAComment",
                                                    u"[Options]\r\n\uFFFE; \u0A00 note\r\nKey=1\r\n", u"Options"_s,
                                                    u"Key"_s, u"1"_s},
                                           LineCase{"ZeroWidthSpaceLeadsAKey", u"[Options]\r\n\uFEFFKey=1\r\n",
                                                    u"Options"_s, u"\uFEFFKey"_s, u"1"_s}),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// Raw inputs of the INI target: written back and read again, every value must stay as it was.
struct RawCase
{
    const char *name;
    std::string bytes;
};

void PrintTo(const RawCase &c, std::ostream *out)
{
    *out << c.name;
}

class IniFuzzInputs : public FuzzRegression, public ::testing::WithParamInterface<RawCase>
{};

TEST_P(IniFuzzInputs, EveryValueSurvivesTheRewriteAndSettingItAgain)
{
    const QString fileName = File(u"language.lng"_s);
    WriteAll(fileName, GetParam().bytes);
    const auto reload = [&] { return Contents(TBrixMemIniFile(fileName, platform::TextEncoding::Utf16LE)); };

    TBrixMemIniFile ini(fileName, platform::TextEncoding::Utf16LE);
    const QStringList before = Contents(ini);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(reload(), before) << "written back unchanged";

    for (const QString &section : ini.ReadSections()) {
        for (const QString &row : ini.ReadSectionValues(section)) {
            const qsizetype separator = row.indexOf(u'=');
            EXPECT_TRUE(ini.WriteString(section, row.left(separator), row.mid(separator + 1))) << row.toStdString();
        }
    }
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(reload(), before) << "every value set again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFuzzInputs,
    ::testing::Values(
        // U+FFFE, U+5B00, U+5D00, U+0D00 and an odd byte: swapped, the line held "[]" and a CR.
        RawCase{"SwappedLineBecameASection", std::string("\xff\xfe\xfe\xff\x00\x5b\x00\x5d\x00\x0d\x00", 11)},
        // Swapped, the line read as "k=" CR "v": the value v in memory, an empty one after the rewrite.
        RawCase{"SwappedEntryHeldALineBreak", Utf16LeFile(u"[S]\r\n\uFFFE\u6B00\u3D00\u0D00\u7600\r\n")}),
    [](const ::testing::TestParamInfo<RawCase> &info) { return std::string(info.param.name); });

// The registry wrapper hands string values and names on as the store keeps them, whatever their first unit.
class RegistryLeaders : public FuzzRegression, public ::testing::WithParamInterface<std::u16string>
{};

TEST_P(RegistryLeaders, ValuesAndNamesReachTheCallerUnchanged)
{
    const std::u16string text = GetParam();
    const auto store = platform::OpenRegistryStore(File(u"registry.reg"_s).toStdU16String());
    ASSERT_TRUE(store->CreateKey(u"Software\\Ostrelware").ok());
    ASSERT_TRUE(store->WriteValue(u"Software\\Ostrelware", text, {platform::RegistryValueType::String, text, 0}).ok());

    TBrixRegistry registry(*store);
    ASSERT_TRUE(registry.OpenKeyReadOnly(u"\\Software\\Ostrelware"_s));
    const QString expected = QStringView(text).toString();
    EXPECT_EQ(registry.ReadString(expected), expected);
    EXPECT_EQ(registry.GetValueNames(), QStringList{expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryLeaders,
                         ::testing::Values(u"\uFFFErussian.lng", u"\uFEFFrussian.lng", u"\uFFFE", u"russian.lng"));

} // namespace
} // namespace corvane
