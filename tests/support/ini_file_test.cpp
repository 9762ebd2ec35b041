/*
 * Tests TBrixMemIniFile against files written byte by byte into a temporary folder. The reading
 * tests cover quote stripping, trimming, names matched without case, first occurrence wins,
 * integers and booleans, encoding taken from the byte order mark, and texts refused because they
 * would break lines. The rewriting tests cover kept layout, the placement of new keys, and the
 * survival of damaged, oversized, unreadable or special files. Those files must stay on disk as
 * they were, either in place or as a set-aside copy, and the user must be told once. Utf16 and
 * Utf8 build the exact bytes of a file, and the fixture's WriteFile, ReadFile and FolderEntries
 * work on settings.ini in the test's folder.
 */
#include "support/ini_file.h"

#include "diagnostics/user_notice.h"
#include "platform/atomic_file.h"
#include "platform/textfile.h"

#include <QString>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::string_literals;
using platform::TextEncoding;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each UTF-16 code unit becomes two bytes in the chosen order, after an optional byte order mark.
// Units are copied as they are, so unpaired surrogates reach the file unchanged. For example, u"["
// in little-endian with a mark gives FF FE 5B 00.
std::string Utf16(std::u16string_view text, bool littleEndian = true, bool bom = true)
{
    std::string bytes = bom ? std::string(littleEndian ? "\xFF\xFE" : "\xFE\xFF") : std::string();
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes.push_back(littleEndian ? low : high);
        bytes.push_back(littleEndian ? high : low);
    }
    return bytes;
}

// This size cap is passed to the constructor where a file must be read above the default cap. At
// 64 MiB, that is 67108864 bytes, it leaves room over the 10 MB line of the damaged-input test.
constexpr std::size_t LargeCap = 64 * 1024 * 1024;

// The optional UTF-8 mark is EF BB BF, followed by the text converted through QString.
std::string Utf8(std::u16string_view text, bool bom = false)
{
    return (bom ? std::string("\xEF\xBB\xBF") : std::string()) +
           QString::fromStdU16String(std::u16string(text)).toStdString();
}

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString FileName() const { return m_dir.filePath(u"settings.ini"_s); }
    // This is the same file as FileName, as a path for the standard library calls.
    std::filesystem::path FilePath() const { return std::filesystem::path(FileName().toStdString()); }

    void WriteFile(std::string_view bytes) const
    {
        // The file is opened binary and truncating, so the bytes land exactly as given and a
        // shorter content fully replaces a longer one.
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Every byte is read to the end, and a file that cannot be opened gives an empty string.
    std::string ReadFile() const
    {
        std::ifstream in(FilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Names come in directory order, so tests that expect more than one entry sort them first.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(FilePath().parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, ReadStringStripsOnePairOfSurroundingQuotes)
{
    struct Case
    {
        std::u16string stored;
        QString read;
    };
    // One pair of quotes is removed only when the value begins and ends with a quote and has at
    // least three characters. So "\"\"" and a single quote stay as they are, while "\"\"\"" gives
    // one quote. An empty stored value reads as empty, not as the default.
    const std::vector<Case> cases = {
        {u"\"word\"", u"word"_s},
        {u"\"  spaced  \"", u"  spaced  "_s},
        {u"\"\"", u"\"\""_s},
        {u"\"", u"\""_s},
        {u"\"\"\"", u"\""_s},
        {u"\"open", u"\"open"_s},
        {u"close\"", u"close\""_s},
        {u"\"a\"b\"", u"a\"b"_s},
        {u"\"\"twice\"\"", u"\"twice\""_s},
        {u"plain", u"plain"_s},
        {u"", QString()},
    };
    std::u16string text = u"[Section]\r\n";
    // Keys are numbered Key0, Key1 and so on, so each case has its own line in one file.
    for (std::size_t i = 0; i < cases.size(); ++i)
        text += u"Key" + QString::number(i).toStdU16String() + u"=" + cases[i].stored + u"\r\n";
    WriteFile(Utf16(text));

    const TBrixMemIniFile ini(FileName());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(QString::fromStdU16String(cases[i].stored).toStdString());
        EXPECT_EQ(ini.ReadString(u"Section"_s, u"Key"_s + QString::number(i), u"default"_s), cases[i].read);
    }
    // The default is the base answer too, and is unquoted the same way.
    EXPECT_EQ(ini.ReadString(u"Section"_s, u"Missing"_s, u"\"x\""_s), u"x"_s);
}

TEST_F(IniFileTest, LinesAreTrimmedSplitAtTheFirstEqualsSignAndMatchedWithoutCase)
{
    WriteFile(Utf16(u"Orphan=before any section\r\n"
                    u"[Options]\r\n"
                    u"  Language  =  english.lng  \r\n"
                    u"Url=http://x/?a=b\r\n"
                    u"; Commented=1\r\n"
                    u"no equals sign here\r\n"
                    u"Empty=\r\n"
                    u"=nameless\r\n"
                    u"Dup=first\r\n"
                    u"dup=second\r\n"
                    u"\t[ Other ]\t\r\n"
                    u"Key=other\r\n"
                    u"[OPTIONS]\r\n"
                    u"Later=from the second copy\r\n"
                    u"Language=ignored, the first counts\r\n"));
    const TBrixMemIniFile ini(FileName());

    // Section and key names match without regard to case, and the spaces around key and value are
    // trimmed.
    EXPECT_EQ(ini.ReadString(u"options"_s, u"LANGUAGE"_s, {}), u"english.lng"_s);
    // Only the first equals sign splits the line, so the URL keeps its later one.
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"Url"_s, {}), u"http://x/?a=b"_s);
    // A line starting with a semicolon is a comment and holds no key under any name, not even
    // without the semicolon.
    EXPECT_FALSE(ini.ValueExists(u"Options"_s, u"; Commented"_s));
    EXPECT_FALSE(ini.ValueExists(u"Options"_s, u"Commented"_s));
    EXPECT_FALSE(ini.ValueExists(u"Options"_s, u"no equals sign here"_s));
    EXPECT_TRUE(ini.ValueExists(u"Options"_s, u"Empty"_s));
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"Empty"_s, u"default"_s), QString()) << "empty is not missing";
    // A line starting with "=" gives a key with the empty name.
    EXPECT_EQ(ini.ReadString(u"Options"_s, QString(), {}), u"nameless"_s);
    // Of two keys that differ only in case, the first one is read.
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"DUP"_s, {}), u"first"_s);
    // A section that appears twice is read as one section. Keys of the second copy are found, but
    // where both copies hold a key, the first copy wins.
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"Later"_s, {}), u"from the second copy"_s);
    EXPECT_EQ(ini.ReadString(u"Other"_s, u"Key"_s, {}), u"other"_s);
    // Lines before the first section header cannot be read under any section name, the empty one
    // included.
    EXPECT_FALSE(ini.ValueExists(QString(), u"Orphan"_s));
    // Each section is listed once, in the spelling of its first appearance. Tabs around the
    // brackets and spaces inside them are trimmed.
    EXPECT_THAT(ini.ReadSections(), ElementsAre(u"Options"_s, u"Other"_s));
    // The key names of both copies come in file order without duplicates, with the empty name
    // included and the first spelling kept ("Dup", not "dup").
    EXPECT_THAT(ini.ReadSection(u"options"_s),
                ElementsAre(u"Language"_s, u"Url"_s, u"Empty"_s, QString(), u"Dup"_s, u"Later"_s));
    EXPECT_FALSE(ini.SectionExists(u"Missing"_s));
}

TEST_F(IniFileTest, TheEncodingIsTakenFromTheByteOrderMarkAndKeptWhenRewriting)
{
    // The value mixes accented Latin letters, CJK characters and a character outside the BMP. That
    // last one needs a surrogate pair in UTF-16 and four bytes in UTF-8.
    const std::u16string text = u"[S]\r\nK=\u00DCn\u00EFc\u00F6d\u00E9 \u4E2D\u6587 \U0001F600\r\n";
    struct Case
    {
        const char *what;
        std::string bytes;
        std::optional<TextEncoding> asked;
        TextEncoding written;
        std::string writtenStart;
    };
    // writtenStart holds the first bytes after the rewrite: the mark of the kept encoding, then
    // "[" in that encoding. Without an asked encoding the mark decides, and a file without one is
    // taken as UTF-8. An asked encoding reads a file without mark and is used for writing, even
    // adding a UTF-16LE mark. In the last case the file's mark still decides the reading, but the
    // rewrite uses the asked UTF-8.
    const std::vector<Case> cases = {
        {"UTF-16LE", Utf16(text), std::nullopt, TextEncoding::Utf16LE, "\xFF\xFE[\0"s},
        {"UTF-16BE", Utf16(text, false), std::nullopt, TextEncoding::Utf16BE, "\xFE\xFF\0["s},
        {"UTF-8 with BOM", Utf8(text, true), std::nullopt, TextEncoding::Utf8WithBom, "\xEF\xBB\xBF["},
        {"UTF-8", Utf8(text), std::nullopt, TextEncoding::Utf8, "[S]"},
        {"UTF-16LE without BOM, as asked", Utf16(text, true, false), TextEncoding::Utf16LE, TextEncoding::Utf16LE,
         "\xFF\xFE[\0"s},
        {"UTF-8 asked, UTF-16LE found", Utf16(text), TextEncoding::Utf8, TextEncoding::Utf8, "[S]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.bytes);
        // The second argument is the encoding asked for, and std::nullopt leaves the choice to the
        // file's content.
        TBrixMemIniFile ini(FileName(), c.asked);
        EXPECT_EQ(ini.ReadString(u"S"_s, u"K"_s, {}),
                  QString::fromStdU16String(u"\u00DCn\u00EFc\u00F6d\u00E9 \u4E2D\u6587 \U0001F600"));
        EXPECT_EQ(ini.Encoding(), c.written);
        ASSERT_TRUE(ini.WriteString(u"S"_s, u"New"_s, u"\u00E9"_s));
        ASSERT_TRUE(ini.UpdateFile());
        // Only the start is compared, so the check covers mark and encoding without depending on
        // where the new key is placed.
        EXPECT_EQ(ReadFile().substr(0, c.writtenStart.size()), c.writtenStart);
        const TBrixMemIniFile reread(FileName(), c.asked);
        EXPECT_EQ(reread.ReadString(u"S"_s, u"New"_s, {}), u"\u00E9"_s);
        EXPECT_EQ(reread.ReadString(u"S"_s, u"K"_s, {}), ini.ReadString(u"S"_s, u"K"_s, {}));
    }
}

TEST_F(IniFileTest, RewritingKeepsLayoutCommentsAndUnknownLines)
{
    // The input mixes a lone LF and a lone CR with CR LF. It holds comments, lines outside any
    // section, a line without an equals sign, and a second copy of Options spelled in lower case.
    WriteFile(Utf16(u"; settings of the program\r\n"
                    u"stray line\r\n"
                    u"\r\n"
                    u"[Options]\r\n"
                    u"; the condition last used\r\n"
                    u"LastCondition = 2\r\n"
                    u"AutoStart=0\n"
                    u"garbage without equals\r"
                    u"\r\n"
                    u"; about the window\r\n"
                    u"[Window]\r\n"
                    u"Top=50\r\n"
                    u"[options]\r\n"
                    u"Theme=Aluminum\r\n"
                    u"AutoStart=1\r\n"));
    TBrixMemIniFile ini(FileName());
    // AutoStart is in both copies of Options, and only its first occurrence is changed: the second
    // copy keeps its own line.
    ASSERT_TRUE(ini.WriteString(u"Options"_s, u"AutoStart"_s, u"1"_s));
    // A new key of a section that appears twice goes after the last key of the section's last
    // copy.
    ASSERT_TRUE(ini.WriteString(u"Options"_s, u"Language"_s, u"english.lng"_s));
    // Left is placed right after Top, the last key of Window.
    ASSERT_TRUE(ini.WriteString(u"Window"_s, u"Left"_s, u"200"_s));
    // A section that did not exist is appended at the end, after a blank line.
    ASSERT_TRUE(ini.WriteString(u"Added"_s, u"Key"_s, u"value"_s));
    ASSERT_TRUE(ini.UpdateFile());

    // Untouched lines come back byte for byte, with the program's own line ends; new keys follow their section's
    // last key, a new section comes last.
    EXPECT_EQ(ReadFile(), Utf16(u"; settings of the program\r\n"
                                u"stray line\r\n"
                                u"\r\n"
                                u"[Options]\r\n"
                                u"; the condition last used\r\n"
                                u"LastCondition = 2\r\n"
                                u"AutoStart=1\r\n"
                                u"garbage without equals\r\n"
                                u"\r\n"
                                u"; about the window\r\n"
                                u"[Window]\r\n"
                                u"Top=50\r\n"
                                u"Left=200\r\n"
                                u"[options]\r\n"
                                u"Theme=Aluminum\r\n"
                                u"AutoStart=1\r\n"
                                u"Language=english.lng\r\n"
                                u"\r\n"
                                u"[Added]\r\n"
                                u"Key=value\r\n"));
}

TEST_F(IniFileTest, IntegersAreDecimalOrHexadecimalElseTheDefault)
{
    struct Case
    {
        QString stored;
        std::int32_t read;
    };
    // The default is a value no case can parse to, so falling back shows as 77.
    constexpr std::int32_t Default = 77;
    // A value is read as decimal with an optional sign, or as hexadecimal after 0x or 0X, also
    // with an optional sign. Hexadecimal up to 32 bits wraps, so 0xFFFFFFFF gives -1. Decimal
    // beyond the int32 range and hexadecimal beyond eight digits give the default. Quotes are
    // stripped first, as in ReadString. A leading space, a fraction, a $ prefix, a doubled sign,
    // trailing letters and the empty text also give the default.
    const std::vector<Case> cases = {
        {u"42"_s, 42},
        {u"-7"_s, -7},
        {u"+5"_s, 5},
        {u"0x1F"_s, 31},
        {u"0XfF"_s, 255},
        {u"0xFFFFFFFF"_s, -1},
        {u"-0x10"_s, -16},
        {u"2147483647"_s, 2147483647},
        {u"-2147483648"_s, -2147483647 - 1},
        {u"\"12\""_s, 12},
        {u"2147483648"_s, Default},
        {u"0x100000000"_s, Default},
        {u"0x"_s, Default},
        {u"12a"_s, Default},
        {u" 5"_s, Default},
        {u"1.5"_s, Default},
        {u"$10"_s, Default},
        {u"--1"_s, Default},
        {QString(), Default},
    };
    TBrixMemIniFile ini(FileName());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Each case overwrites the same key and is read back from memory, without saving.
        ASSERT_TRUE(ini.WriteString(u"Options"_s, u"Value"_s, c.stored));
        EXPECT_EQ(ini.ReadInteger(u"Options"_s, u"Value"_s, Default), c.read);
    }
    // WriteInteger stores the decimal text, sign included.
    ini.WriteInteger(u"Options"_s, u"Value"_s, -12);
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"Value"_s, {}), u"-12"_s);

    // WriteBool stores 1 or 0. ReadBool takes 0 as false and any other number as true, and gives
    // the default for a text that is not a number, as the last two reads show.
    ini.WriteBool(u"Options"_s, u"Flag"_s, true);
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"Flag"_s, {}), u"1"_s);
    ini.WriteBool(u"Options"_s, u"Flag"_s, false);
    EXPECT_EQ(ini.ReadString(u"Options"_s, u"Flag"_s, {}), u"0"_s);
    EXPECT_FALSE(ini.ReadBool(u"Options"_s, u"Flag"_s, true));
    ini.WriteString(u"Options"_s, u"Flag"_s, u"2"_s);
    EXPECT_TRUE(ini.ReadBool(u"Options"_s, u"Flag"_s, false));
    ini.WriteString(u"Options"_s, u"Flag"_s, u"yes"_s);
    EXPECT_TRUE(ini.ReadBool(u"Options"_s, u"Flag"_s, true));
    EXPECT_FALSE(ini.ReadBool(u"Options"_s, u"Flag"_s, false));
}

TEST_F(IniFileTest, TextsThatWouldBreakTheLineStructureAreRefused)
{
    TBrixMemIniFile ini(FileName());
    ASSERT_TRUE(ini.WriteString(u"Options"_s, u"AutoStart"_s, u"0"_s));
    // A value with CR or LF would, once saved, add lines of its own, here a second section header
    // and another AutoStart, so it is refused. So are an equals sign in a key and a section name
    // with line breaks and brackets.
    EXPECT_FALSE(ini.WriteString(u"Options"_s, u"Language"_s, u"x.lng\r\n[Options]\r\nAutoStart=1"_s));
    EXPECT_FALSE(ini.WriteString(u"Options"_s, u"Language"_s, u"x\ny"_s));
    EXPECT_FALSE(ini.WriteString(u"Options"_s, u"Lang=uage"_s, u"x"_s));
    EXPECT_FALSE(ini.WriteString(u"Opt]\r\n[ions"_s, u"Language"_s, u"x"_s));
    // A refused write leaves no key behind, and the file saved afterwards holds only the accepted
    // value and section.
    EXPECT_FALSE(ini.ValueExists(u"Options"_s, u"Language"_s));
    ASSERT_TRUE(ini.UpdateFile());

    const TBrixMemIniFile reread(FileName());
    EXPECT_EQ(reread.ReadSectionValues(u"Options"_s), QStringList{u"AutoStart=0"_s});
    EXPECT_THAT(reread.ReadSections(), ElementsAre(u"Options"_s));
}

TEST_F(IniFileTest, DamagedInputIsReadAsFarAsPossibleAndRewritingKeepsWhatWasRead)
{
    // A fixed seed gives the same garbage bytes in every run.
    std::mt19937 random(12345);
    std::string garbage(4096, '\0');
    for (char &byte : garbage)
        byte = static_cast<char>(random());

    struct Case
    {
        const char *what;
        std::string bytes;
    };
    const std::u16string head = u"[First]\r\nA=1\r\n";
    const std::u16string tail = u"\r\n[Last]\r\nZ=26\r\n";
    // Only the head carries the UTF-16LE mark. The lines with a lone high and a lone low
    // surrogate, and the tail, follow without one, so the whole file is one UTF-16LE text.
    std::string unpaired = Utf16(head);
    unpaired += Utf16(u"Bad=x\xD800y\r\nAlso=\xDC00\r\n", true, false);
    unpaired += Utf16(tail, true, false);
    // One byte more than the last full unit gives the file an odd length.
    std::string oddLength = Utf16(head + tail);
    oddLength.push_back('\x41');
    // The explicit length of 9 keeps the NUL inside the string, where the literal would otherwise
    // end.
    std::string withNul = Utf8(head) + std::string("Nul=a\0b\r\n", 9) + Utf8(tail);
    const std::string longLine = Utf8(head) + "Long=" + std::string(10 * 1024 * 1024, 'x') + "\r\n" + Utf8(tail);
    const std::string binary = Utf8(head) + garbage + "\r\n" + Utf8(tail);
    // A lone CR, a lone LF and CR LF all end lines, with empty lines in between, and the last line
    // has no line end.
    const std::string lineEnds = Utf8(u"[First]\rA=1\n\n\r\r\n[Last]\rZ=26");

    const std::vector<Case> cases = {
        {"unpaired surrogates", unpaired}, {"odd number of bytes", oddLength}, {"NUL characters", withNul},
        {"a 10 MB line", longLine},        {"binary garbage", binary},         {"CR, LF and CR LF mixed", lineEnds},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.bytes);
        QStringList first, last;
        {
            // The 10 MB line is read only under a cap above it; the default cap is the subject of another test.
            TBrixMemIniFile ini(FileName(), std::nullopt, LargeCap);
            EXPECT_EQ(ini.ReadString(u"First"_s, u"A"_s, {}), u"1"_s);
            EXPECT_EQ(ini.ReadString(u"Last"_s, u"Z"_s, {}), u"26"_s);
            first = ini.ReadSectionValues(u"First"_s);
            last = ini.ReadSectionValues(u"Last"_s);
            // A key is added and the file saved. The inner scope ends the object before the file
            // is read again.
            ASSERT_TRUE(ini.WriteString(u"Last"_s, u"Saved"_s, u"yes"_s));
            ASSERT_TRUE(ini.UpdateFile());
        }
        const TBrixMemIniFile reread(FileName(), std::nullopt, LargeCap);
        // Whatever each section gave before must come back after the rewrite, with only the new
        // key added to Last.
        EXPECT_EQ(reread.ReadSectionValues(u"First"_s), first);
        last.append(u"Saved=yes"_s);
        EXPECT_EQ(reread.ReadSectionValues(u"Last"_s), last);
    }
}

// Every file the program cannot take as it is: whatever it held is still on disk after the rewrite (in place, or as
// one "settings.ini.damaged-<date>" beside it), what could be read was read, and the user was told once.
TEST_F(IniFileTest, ADamagedFileIsNeverLostAndIsToldOnce)
{
    std::mt19937 random(2024);
    std::string garbage(64 * 1024, '\0');
    for (char &byte : garbage)
        byte = static_cast<char>(random());
    // Dropping the last byte cuts the final UTF-16 unit in half.
    std::string truncated = Utf16(u"[Options]\r\nLanguage=english.lng\r\n");
    truncated.pop_back();

    enum class Kept
    {
        Copied,  // original bytes in a .damaged copy, the file rewritten
        Moved,   // the file itself moved aside unread
        InPlace, // not replaced at all
    };
    struct Case
    {
        const char *what;
        std::function<void()> make;
        Kept kept;
        QString language; // Options/Language as read; empty for defaults
    };
    // The literal is split after \xE7 because a following "a" would otherwise be taken into the
    // hex escape. The bytes E7, E9 and E8 are not valid UTF-8, so the reader must fall back to
    // Latin-1 to give the expected letters.
    const std::string latin1 = "[Options]\r\nLanguage=fran\xE7"
                               "ais.lng\r\n[Notes]\r\nmy=caf\xE9 cr\xE8me\r\n";
    const std::vector<Case> cases = {
        {"Latin-1 text", [&] { WriteFile(latin1); }, Kept::Copied, u"fran\u00E7ais.lng"_s},
        {"random bytes", [&] { WriteFile(garbage); }, Kept::Copied, QString()},
        {"truncated UTF-16", [&] { WriteFile(truncated); }, Kept::Copied, u"english.lng"_s},
        {"200 MB, sparse",
         [&] {
             WriteFile("[Options]\r\nLanguage=x\r\n");
             // resize_file extends the file with zero bytes to 200 MiB without writing them. A
             // file that size is expected to be moved aside unread.
             std::filesystem::resize_file(FilePath(), 200ULL * 1024 * 1024);
         },
         Kept::Moved, QString()},
        {"a folder", [&] { std::filesystem::create_directory(FilePath()); }, Kept::InPlace, QString()},
        {"no read permission",
         [&] {
             WriteFile("[Options]\r\nLanguage=x\r\n");
             // Only write permission is left, so opening for reading fails for any user but root.
             std::filesystem::permissions(FilePath(), std::filesystem::perms::owner_write);
         },
         Kept::InPlace, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "no read permission" && ::geteuid() == 0)
            continue; // root reads it anyway
        // Each case starts from an empty folder, so set-aside copies from earlier cases are not
        // counted.
        std::filesystem::remove_all(FilePath().parent_path());
        std::filesystem::create_directories(FilePath().parent_path());
        // Notices are reset so the single expected notice belongs to this case alone.
        ResetUserNotices();
        c.make();
        // The original bytes are taken before the object can rewrite them, and only the Copied
        // cases compare them later.
        const std::string before = c.kept == Kept::Copied ? ReadFile() : std::string();
        // The original's inode is kept to show that a moved file is the same file, not a copy of
        // it.
        struct stat original
        {};
        ::stat(FilePath().c_str(), &original);
        {
            TBrixMemIniFile ini(FileName());
            EXPECT_EQ(ini.ReadString(u"Options"_s, u"Language"_s, {}), c.language);
            if (std::string(c.what) == "Latin-1 text") {
                EXPECT_EQ(ini.ReadString(u"Notes"_s, u"my"_s, {}), u"caf\u00E9 cr\u00E8me"_s);
            }
            ini.WriteString(u"Options"_s, u"Theme"_s, u"Ocean"_s);
            // Saving succeeds unless the file is kept in place: a folder or an unreadable file is
            // not replaced.
            EXPECT_EQ(ini.UpdateFile(), c.kept != Kept::InPlace);
            ini.UpdateFile(); // a second save neither sets aside again nor tells again
        }
        std::vector<std::filesystem::path> copies;
        // Set-aside copies are found by their name prefix, and the date part is not checked.
        for (const auto &entry : std::filesystem::directory_iterator(FilePath().parent_path())) {
            if (entry.path().filename().string().starts_with("settings.ini.damaged-"))
                copies.push_back(entry.path());
        }
        if (c.kept == Kept::InPlace) {
            EXPECT_THAT(copies, IsEmpty());
        } else {
            ASSERT_EQ(copies.size(), 1U);
            if (c.kept == Kept::Moved) {
                struct stat moved
                {};
                ASSERT_EQ(::stat(copies.front().c_str(), &moved), 0);
                EXPECT_EQ(moved.st_ino, original.st_ino) << "the file itself is moved, not copied";
                EXPECT_EQ(moved.st_size, original.st_size);
            } else {
                std::ifstream in(copies.front(), std::ios::binary);
                const std::string kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                EXPECT_TRUE(kept == before) << "the set-aside copy must hold the original bytes";
            }
            // The rewritten file reads as undamaged and holds both the new key and the language as
            // first read.
            const TBrixMemIniFile reread(FileName());
            EXPECT_FALSE(reread.IsDamaged());
            EXPECT_EQ(reread.ReadString(u"Options"_s, u"Theme"_s, {}), u"Ocean"_s);
            EXPECT_EQ(reread.ReadString(u"Options"_s, u"Language"_s, {}), c.language);
        }
        // Exactly one notice, naming the file, must be told, even after the second UpdateFile.
        const auto told = UserNoticesTold();
        ASSERT_EQ(told.size(), 1U);
        EXPECT_EQ(told.front().subject, FileName().toStdU16String());
        std::error_code ignored;
        // Full owner rights are restored so the next case can remove the folder. The error code
        // keeps a failed call from throwing.
        std::filesystem::permissions(FilePath(), std::filesystem::perms::owner_all, ignored);
    }
}

TEST_F(IniFileTest, OnlyTheNewestDamagedCopiesAreKept)
{
    WriteFile("x");
    // The copies may be made within one second or across two: whichever, the newest ones stay.
    std::vector<std::string> made;
    // Five set-asides in a row exceed platform::KeptDamagedCopies, so the older copies must be
    // removed, leaving the file itself and that many copies.
    for (int i = 0; i < 5; ++i) {
        const platform::SetAsideResult kept = platform::SetAsideDamagedFile(FilePath(), false);
        ASSERT_EQ(kept.error, 0);
        made.push_back(std::filesystem::path(kept.copy).filename().string());
    }
    std::vector<std::string> names = FolderEntries();
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 1U + platform::KeptDamagedCopies);
    // The expected copies are the last KeptDamagedCopies names returned, plus the file itself.
    // Both lists are sorted because the folder order is not fixed.
    std::vector<std::string> newest(made.end() - static_cast<std::ptrdiff_t>(platform::KeptDamagedCopies), made.end());
    newest.push_back("settings.ini");
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(names, newest);
}

TEST_F(IniFileTest, TemporaryFilesOfEndedWritersAreRemovedOnTheNextSave)
{
    // The child exits at once, and after waitpid its process id names a process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // Temporary files are named settings.ini.tmp-<process id>-0. The file of the ended child must
    // go, while the file named after getppid, the still running parent of the test process, must
    // stay.
    const std::string abandoned = "settings.ini.tmp-" + std::to_string(ended) + "-0";
    const std::string running = "settings.ini.tmp-" + std::to_string(::getppid()) + "-0";
    for (const std::string &name : {abandoned, running})
        std::ofstream(FilePath().parent_path() / name) << "partial";

    TBrixMemIniFile ini(FileName());
    ini.WriteString(u"Options"_s, u"Theme"_s, u"Ocean"_s);
    ASSERT_TRUE(ini.UpdateFile());
    std::vector<std::string> names = FolderEntries();
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("settings.ini", running));
}

TEST_F(IniFileTest, AnUnreadableFileIsNeverReplaced)
{
    // A named pipe stands where the file should be. Construction must report a non-zero read
    // error, and saving must neither succeed nor replace the pipe.
    ASSERT_EQ(::mkfifo(FilePath().c_str(), 0600), 0);
    TBrixMemIniFile ini(FileName());
    EXPECT_NE(ini.ReadError(), 0);
    ASSERT_TRUE(ini.WriteString(u"Options"_s, u"Key"_s, u"value"_s));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(std::filesystem::is_fifo(FilePath()));
}

TEST_F(IniFileTest, ASaveCutShortByTheFileSizeLimitLeavesTheOldFileWhole)
{
    WriteFile(Utf16(u"[Options]\r\nLanguage=english.lng\r\n"));
    const std::string before = ReadFile();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // In the child, the file size limit is set 8 bytes above the current file, and SIGXFSZ is
        // ignored, so an oversized write fails with an error instead of ending the process. The
        // 1000-character value makes the new file too large for that limit.
        const rlimit limit{before.size() + 8, before.size() + 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code carries the save's result: 0 means it failed as expected.
        TBrixMemIniFile ini(FileName());
        ini.WriteString(u"Options"_s, u"Theme"_s, QString(1000, u'x'));
        ::_exit(ini.UpdateFile() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report its failure";

    // The parent finds the old bytes unchanged and no temporary file left beside them.
    EXPECT_EQ(ReadFile(), before);
    EXPECT_THAT(FolderEntries(), ElementsAre("settings.ini"));
}

TEST_F(IniFileTest, AMissingFileStartsEmptyAndIsCreatedAsUtf16)
{
    // A missing file is no read error and starts with no sections.
    TBrixMemIniFile ini(FileName());
    EXPECT_EQ(ini.ReadError(), 0);
    EXPECT_THAT(ini.ReadSections(), IsEmpty());
    ini.WriteInteger(u"Options"_s, u"LastDelay"_s, 600);
    ini.WriteBool(u"Options"_s, u"LastForce"_s, true);
    ini.WriteString(u"Second"_s, u"Key"_s, u"x"_s);
    ASSERT_TRUE(ini.UpdateFile());
    // The first save creates the file as UTF-16LE with a mark and CR LF line ends, writes the
    // boolean as 1, and puts a blank line before the second section.
    EXPECT_EQ(ReadFile(), Utf16(u"[Options]\r\nLastDelay=600\r\nLastForce=1\r\n\r\n[Second]\r\nKey=x\r\n"));
}

} // namespace
} // namespace corvane
