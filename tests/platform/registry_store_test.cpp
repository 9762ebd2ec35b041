/*
 * Tests the file-backed registry store only through its public calls. Each test opens stores on a
 * file in a fresh temporary folder, changes them, then reopens the file or reads its raw bytes to
 * check what was kept. The helpers build typed values and hand-made UTF-16LE bytes, so tests can
 * also plant damaged, cut, oversized or unreadable files. Stores are often reopened or held two at
 * a time, which shows that each call works from the file as it is now rather than from an earlier
 * read.
 */
#include "platform/registry_store.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::u16string_view Key = u"Software\\Ostrelware\\System Manager";

// Builds a String value with its number field left at 0, so equality with a value read back
// depends on the text alone.
RegistryValue Text(std::u16string text)
{
    return {RegistryValueType::String, std::move(text), 0};
}

// The ExpandString counterpart of Text: the text is compared as given, so a read that expanded
// %HOME% would fail the tests.
RegistryValue Expand(std::u16string text)
{
    return {RegistryValueType::ExpandString, std::move(text), 0};
}

// Builds a DWord value with empty text; the round-trip test covers both ends of its range, 0 and
// 0xFFFFFFFF.
RegistryValue DWord(std::uint32_t number)
{
    return {RegistryValueType::DWord, {}, number};
}

// Returns the whole file as raw bytes so tests can compare exact content before and after an
// operation. A file that cannot be opened yields an empty string.
std::string ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent folders are created first because StoreFile's "config" folder does not exist until
// something writes there. The file is truncated so that shorter content fully replaces longer
// content.
void WriteBytes(const std::filesystem::path &path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Encodes each UTF-16 unit as low byte then high byte, after the BOM FF FE, which is the store's
// own file form. For example, u"A" (0x0041) becomes FF FE 41 00. Callers that search inside a file
// drop the first two bytes to skip the BOM.
std::string Utf16Le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Joins the problem reports into one UTF-8 string with a newline after each, so HasSubstr can
// search all of them at once.
std::string Joined(const std::vector<std::u16string> &texts)
{
    QString all;
    for (const auto &text : texts)
        all += QString::fromStdU16String(text) + u'\n';
    return all.toStdString();
}

// Each test gets its own temporary folder, which QTemporaryDir removes when the fixture is
// destroyed.
class RegistryStoreTest : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp stops the test before it uses a folder that does not exist.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::filesystem::path Folder() const { return std::filesystem::path(m_dir.path().toStdString()); }
    // A folder that does not exist yet: the first change must create it.
    std::filesystem::path StoreFile() const { return Folder() / "config" / "registry.reg"; }
    std::unique_ptr<RegistryStore> Open() const { return OpenRegistryStore(StoreFile()); }

    // Lists the sorted names in the store's folder. Tests use it to show that nothing but the
    // store file and its lock file is left behind after a change.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(StoreFile().parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(RegistryStoreTest, EveryValueTypeAndAwkwardTextSurvivesTheFile)
{
    struct Case
    {
        std::u16string name;
        RegistryValue value;
    };
    // Each case aims at something a text reader could misread: quotes, backslashes, brackets, '=',
    // ';', line breaks, NUL, lone or reversed surrogates, and type-like prefixes. The same
    // characters also appear in value names. The empty name is the key's default value.
    const std::vector<Case> cases = {
        {u"", Text(u"the default value")},
        {u"Empty", Text(u"")},
        {u"Equals", Text(u"a=b==c")},
        {u"Quotes", Text(u"\"quoted\" and \"")},
        {u"Brackets", Text(u"[HKEY_CURRENT_USER\\Fake]")},
        {u"Backslashes", Text(u"C:\\Program Files\\\\x\\")},
        {u"Escapes look-alike", Text(u"\\n \\u0041 \\\"")},
        {u"Line breaks", Text(u"one\r\ntwo\nthree\rfour\t")},
        {u"Comment-like", Text(u"; not a comment")},
        {u"Blanks", Text(u"  leading and trailing  ")},
        {u"NUL", Text(std::u16string(u"a\0b", 3))},
        {u"Controls", Text(u"\x01\x1f\x7f")},
        {u"Lone high surrogate", Text(u"x\xD800y")},
        {u"Lone low surrogate", Text(u"\xDC00")},
        {u"Reversed pair", Text(u"\xDC00\xD800")},
        {u"Pair", Text(u"\U0001F600 \u00E9\u4E2D")},
        {u"Noncharacters", Text(u"\xFFFE\xFFFF")},
        {u"Type look-alike", Text(u"dword:00000001")},
        {u"Expand", Expand(u"%HOME%\\bin;\"x\"")},
        {u"Expand empty", Expand(u"")},
        {u"Zero", DWord(0)},
        {u"Max", DWord(0xFFFFFFFFu)},
        {u"Odd", DWord(0x2A)},
        {u"=\"[name]\"\\;", Text(u"awkward name")},
        {u"Na\nme", Text(u"line break in a name")},
    };
    {
        // The store lives in an inner scope, so the reads below come from a new object and
        // therefore from the file, not from memory.
        const auto store = Open();
        ASSERT_TRUE(store->CreateKey(std::u16string(Key)).ok());
        for (const auto &c : cases)
            ASSERT_TRUE(store->WriteValue(std::u16string(Key), c.name, c.value).ok());
    }

    const auto reopened = Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        const auto value = reopened->ReadValue(std::u16string(Key), c.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.value);
    }
    // An equal count shows that no two awkward names collapsed into one and that no stray value
    // was parsed from the text.
    EXPECT_EQ(reopened->ValueNames(std::u16string(Key)).size(), cases.size());
    EXPECT_THAT(reopened->TakeProblems(), IsEmpty());

    // The program's own text-file form: UTF-16LE with a BOM and nothing but CR LF line ends.
    const std::string bytes = ReadBytes(StoreFile());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(bytes.size() % 2, 0u);
    // Walks the file two bytes at a time after the BOM; i + 1 < size keeps the high byte in range.
    // Every LF unit (0A 00) must follow a CR unit (0D 00), and i >= 4 ensures a unit exists before
    // it.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == '\n' && bytes[i + 1] == 0) {
            ASSERT_TRUE(i >= 4 && bytes[i - 2] == '\r' && bytes[i - 1] == 0) << "bare LF at byte " << i;
        }
    }
}

TEST_F(RegistryStoreTest, KeysNestCompareWithoutCaseAndKeepTheirSpelling)
{
    const auto store = Open();
    // The empty path is the root, which exists even in a store with no file yet.
    EXPECT_TRUE(store->KeyExists(u""));
    EXPECT_FALSE(store->KeyExists(u"Software"));

    // A trailing separator is ignored here, just as leading and doubled ones are at the KeyExists
    // check below.
    ASSERT_TRUE(store->CreateKey(u"Software\\Ostrelware\\System Manager\\").ok());
    ASSERT_TRUE(store->CreateKey(u"SOFTWARE\\Other").ok());
    ASSERT_TRUE(store->CreateKey(u"Softwarex").ok());
    EXPECT_TRUE(store->KeyExists(u"software\\OSTRELWARE"));
    EXPECT_TRUE(store->KeyExists(u"\\Software\\\\Ostrelware\\System Manager"));
    // "Softwarex" is a sibling of "Software", not a match for it: paths compare whole segments.
    // Each name keeps the spelling it was created with.
    EXPECT_THAT(store->SubKeyNames(u""), ElementsAre(u"Software", u"Softwarex"));
    EXPECT_THAT(store->SubKeyNames(u"software"), ElementsAre(u"Ostrelware", u"Other"));

    ASSERT_TRUE(store->WriteValue(u"Software\\Other", u"Name", Text(u"first")).ok());
    // A write whose name differs only in case replaces the earlier value, and the first spelling
    // "Name" is kept.
    ASSERT_TRUE(store->WriteValue(u"software\\other", u"NAME", Text(u"second")).ok());
    ASSERT_TRUE(store->WriteValue(u"Software\\Other", u"Count", DWord(7)).ok());
    // The values are listed in the order they were first written: "Count" comes after "Name" even
    // though it sorts before it.
    EXPECT_THAT(store->ValueNames(u"Software\\Other"), ElementsAre(u"Name", u"Count"));
    EXPECT_EQ(store->ReadValue(u"SOFTWARE\\OTHER", u"name"), Text(u"second"));

    ASSERT_TRUE(store->DeleteValue(u"Software\\Other", u"name").ok());
    EXPECT_THAT(store->ValueNames(u"Software\\Other"), ElementsAre(u"Count"));

    // An empty key is kept by the file too.
    ASSERT_TRUE(store->CreateKey(u"Empty\\Leaf").ok());
    // Reopening shows that a key with no values or sub keys still reaches the file.
    EXPECT_TRUE(Open()->KeyExists(u"empty\\leaf"));
}

TEST_F(RegistryStoreTest, RefusedOperationsChangeNothing)
{
    const auto store = Open();
    ASSERT_TRUE(store->CreateKey(u"Software").ok());
    ASSERT_TRUE(store->WriteValue(u"Software", u"Kept", DWord(1)).ok());
    // This snapshot lets the test prove that none of the refused calls below touched the file.
    const std::string before = ReadBytes(StoreFile());

    struct Case
    {
        const char *what;
        std::function<RegistryResult()> call;
        RegistryStatus status;
    };
    const std::vector<Case> cases = {
        {"value into a missing key", [&] { return store->WriteValue(u"Software\\Missing", u"x", DWord(1)); },
         RegistryStatus::NotFound},
        {"missing value", [&] { return store->DeleteValue(u"Software", u"Missing"); }, RegistryStatus::NotFound},
        {"value of a missing key", [&] { return store->DeleteValue(u"Missing", u"Kept"); }, RegistryStatus::NotFound},
        {"control character in a key", [&] { return store->CreateKey(u"Software\\a\nb"); },
         RegistryStatus::InvalidName},
        {"unpaired surrogate in a key", [&] { return store->CreateKey(u"Software\\\xD800"); },
         RegistryStatus::InvalidName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RegistryResult result = c.call();
        EXPECT_EQ(result.status, c.status);
        // Every refusal carries a message as well as a status.
        EXPECT_FALSE(result.message.empty());
    }
    EXPECT_EQ(ReadBytes(StoreFile()), before);
    // The invalid names must not have left partial keys under "Software".
    EXPECT_THAT(store->SubKeyNames(u"Software"), IsEmpty());
}

TEST_F(RegistryStoreTest, WithoutAStoreFileNothingIsWrittenInTheWorkingFolder)
{
    // An account without any home folder has no store file; the working folder stays as it was.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder is switched to the empty test folder, so any file written by relative
    // path would show up there. Only non-fatal checks follow, so the restore below always runs.
    std::filesystem::current_path(Folder());
    // An empty path stands for an account with no store file.
    const auto store = OpenRegistryStore({});
    EXPECT_FALSE(store->IsWritable());
    EXPECT_FALSE(store->CreateKey(u"Software").ok());
    EXPECT_FALSE(store->KeyExists(u"Software"));
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(RegistryStoreTest, ASecondStoreSeesChangesMadeThroughTheFirst)
{
    const auto first = Open();
    const auto second = Open();
    ASSERT_TRUE(first->CreateKey(u"Software").ok());
    ASSERT_TRUE(first->WriteValue(u"Software", u"A", DWord(1)).ok());
    // The second object sees the change without reopening, so reads go to the file each time.
    EXPECT_EQ(second->ReadValue(u"Software", u"A"), DWord(1));

    // Each change starts from the file as it is now, not from what this object read earlier.
    ASSERT_TRUE(second->WriteValue(u"Software", u"B", DWord(2)).ok());
    // If the first object rewrote the file from what it read earlier, value B written through the
    // second one would be lost.
    ASSERT_TRUE(first->WriteValue(u"Software", u"A", DWord(3)).ok());
    EXPECT_EQ(second->ReadValue(u"Software", u"B"), DWord(2));
    EXPECT_EQ(Open()->ReadValue(u"Software", u"A"), DWord(3));
    EXPECT_EQ(Open()->ReadValue(u"Software", u"B"), DWord(2));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingOneKeyLoseNothing)
{
    constexpr int WritesEach = 150;
    ASSERT_TRUE(Open()->CreateKey(u"Software\\Race").ok());

    // Two helper processes write into the same key at once. Each is given the file, the key, a
    // name prefix and a count, and writes the values prefix0 to prefixN-1 as DWords 0 to N-1.
    QProcess writers[2];
    const char *prefixes[2] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        // The writers' error output goes to the test's own output, so their failures can be seen.
        writers[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[i].start(QString::fromUtf8(CORVANE_REGISTRY_STORE_WRITER),
                         {QString::fromStdString(StoreFile().string()), u"Software\\Race"_s,
                          QString::fromUtf8(prefixes[i]), QString::number(WritesEach)});
    }
    for (auto &writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(120000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0);
    }

    const auto store = Open();
    // An update lost to interleaved read-modify-write cycles would show up as fewer than 300
    // names.
    EXPECT_EQ(store->ValueNames(u"Software\\Race").size(), 2u * WritesEach);
    for (const char *prefix : prefixes) {
        for (int i = 0; i < WritesEach; ++i) {
            const std::u16string name = QString(QString::fromUtf8(prefix) + QString::number(i)).toStdU16String();
            ASSERT_EQ(store->ReadValue(u"Software\\Race", name), DWord(static_cast<std::uint32_t>(i))) << prefix << i;
        }
    }
    // After both writers finish, only the store file and its lock file remain, with no leftover
    // temporary file.
    EXPECT_THAT(FolderEntries(), ElementsAre("registry.reg", "registry.reg.lock"));
}

TEST_F(RegistryStoreTest, ADamagedFileIsReadAsFarAsItCanBeAndRewritingKeepsWhatWasRead)
{
    const std::u16string text = u"CORVANE-REGISTRY 1\r\n"
                                u"\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                u"\"Good\"=\"kept\"\r\n"
                                u"\"Unterminated\"=\"no closing quote\r\n"
                                u"garbage \x0001\x0002 line\r\n"
                                u"\"Bad number\"=dword:xyz\r\n"
                                u"\"Too long\"=dword:123456789\r\n"
                                u"\"Bad escape\"=\"\\q\"\r\n"
                                u"\"Number\"=dword:0000002a\r\n"
                                u"[HKEY_LOCAL_MACHINE\\Software]\r\n"
                                u"\"Elsewhere\"=\"dropped\"\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\B]\n"
                                u"\"Lf only\"=expand:\"%HOME%\"\r"
                                u"\"Cr only\"=\"yes\"\r\n"
                                u"\"Cut\"=\"this line was trunc";
    std::string bytes = Utf16Le(text);
    // The extra byte gives the file an odd length, which the single report mentions.
    bytes.push_back('x'); // and a lone byte, as if cut in the middle of a character
    WriteBytes(StoreFile(), bytes);

    const auto store = Open();
    EXPECT_EQ(store->ReadValue(u"Software\\A", u"Good"), Text(u"kept"));
    EXPECT_EQ(store->ReadValue(u"Software\\A", u"Number"), DWord(42));
    EXPECT_EQ(store->ReadValue(u"Software\\B", u"Lf only"), Expand(u"%HOME%"));
    EXPECT_EQ(store->ReadValue(u"Software\\B", u"Cr only"), Text(u"yes"));
    EXPECT_THAT(store->ValueNames(u"Software\\A"), ElementsAre(u"Good", u"Number"));
    EXPECT_THAT(store->SubKeyNames(u"Software"), ElementsAre(u"A", u"B"));
    // One report for the file: how many lines were skipped and the first of them.
    const auto problems = store->TakeProblems();
    ASSERT_EQ(problems.size(), 1U);
    const std::string problem = Joined(problems);
    EXPECT_THAT(problem, HasSubstr("registry.reg: 8 lines skipped, the first: Line 5:"));
    EXPECT_THAT(problem, HasSubstr("odd number of bytes"));
    EXPECT_THAT(store->TakeProblems(), IsEmpty()) << "problems are reported once";

    // The first change after a damaged read copies the original aside under a name starting with
    // "registry.reg.damaged-" and reports that name.
    ASSERT_TRUE(store->WriteValue(u"Software\\B", u"New", DWord(1)).ok());
    EXPECT_THAT(Joined(store->TakeProblems()), HasSubstr("registry.reg.damaged-"));
    std::vector<std::filesystem::path> copies;
    for (const auto &entry : std::filesystem::directory_iterator(StoreFile().parent_path())) {
        if (entry.path().filename().string().starts_with("registry.reg.damaged-"))
            copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), 1U);
    // The copy is byte for byte the damaged file, lone trailing byte included.
    EXPECT_EQ(ReadBytes(copies.front()), bytes);

    const auto reopened = Open();
    EXPECT_EQ(reopened->ReadValue(u"Software\\A", u"Good"), Text(u"kept"));
    EXPECT_EQ(reopened->ReadValue(u"Software\\A", u"Number"), DWord(42));
    EXPECT_EQ(reopened->ReadValue(u"Software\\B", u"Lf only"), Expand(u"%HOME%"));
    EXPECT_EQ(reopened->ReadValue(u"Software\\B", u"Cr only"), Text(u"yes"));
    EXPECT_EQ(reopened->ReadValue(u"Software\\B", u"New"), DWord(1));
    // The rewritten file holds everything that was read and nothing that was skipped, so reopening
    // it reports no problems.
    EXPECT_THAT(reopened->TakeProblems(), IsEmpty());
}

TEST_F(RegistryStoreTest, AFileCutShortKeepsTheValuesBeforeTheCut)
{
    {
        const auto store = Open();
        ASSERT_TRUE(store->CreateKey(u"Software").ok());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(store
                            ->WriteValue(u"Software", u"V" + QString::number(i).toStdU16String(),
                                         Text(u"value number " + QString::number(i).toStdU16String()))
                            .ok());
    }
    const std::string whole = ReadBytes(StoreFile());
    // find gives the start of "value number 12" without its BOM. Adding 9 bytes, an odd count,
    // cuts through half a unit inside that value. V0 to V11, written before it, are the 12 values
    // expected to survive.
    const std::size_t cut = whole.find(Utf16Le(u"value number 12").substr(2)) + 9; // inside that line, mid-unit
    WriteBytes(StoreFile(), whole.substr(0, cut));

    const auto store = Open();
    EXPECT_EQ(store->ValueNames(u"Software").size(), 12u);
    EXPECT_EQ(store->ReadValue(u"Software", u"V11"), Text(u"value number 11"));
    EXPECT_THAT(store->TakeProblems(), ::testing::Not(IsEmpty()));
    // A change after the cut keeps the 12 values read and adds one, for 13 in all.
    ASSERT_TRUE(store->WriteValue(u"Software", u"After", DWord(5)).ok());
    EXPECT_EQ(Open()->ValueNames(u"Software").size(), 13u);
}

TEST_F(RegistryStoreTest, AnOversizedFileIsNotReadAndIsMovedAsideByTheFirstChange)
{
    std::filesystem::create_directories(StoreFile().parent_path());
    WriteBytes(StoreFile(), Utf16Le(u"CORVANE-REGISTRY 1\r\n[HKEY_CURRENT_USER\\Software]\r\n"));
    // The file is padded with zero bytes to 200 MiB, which is over the size the store will read.
    std::filesystem::resize_file(StoreFile(), 200ULL * 1024 * 1024);

    const auto store = Open();
    EXPECT_FALSE(store->KeyExists(u"Software"));
    EXPECT_THAT(Joined(store->TakeProblems()), HasSubstr("not read"));
    ASSERT_TRUE(store->CreateKey(u"Software").ok());
    EXPECT_THAT(Joined(store->TakeProblems()), HasSubstr("registry.reg.damaged-"));
    // The rewritten file is small: it holds only what was created after the oversized file was
    // moved aside.
    EXPECT_LT(std::filesystem::file_size(StoreFile()), 1024U);
    EXPECT_TRUE(Open()->KeyExists(u"Software"));
}

TEST_F(RegistryStoreTest, AStoreFileThatCannotBeReadIsNeverReplaced)
{
    std::filesystem::create_directories(StoreFile().parent_path());
    // A FIFO stands in the store file's place; the store reports it as unreadable.
    ASSERT_EQ(::mkfifo(StoreFile().c_str(), 0600), 0);

    const auto store = Open();
    EXPECT_FALSE(store->KeyExists(u"Software"));
    EXPECT_THAT(Joined(store->TakeProblems()), HasSubstr("cannot be read"));
    EXPECT_FALSE(store->CreateKey(u"Software").ok());
    // The change was refused, and the FIFO is still there rather than replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(StoreFile()));
}

TEST_F(RegistryStoreTest, AWriteCutShortByTheFileSizeLimitLeavesTheOldFileWhole)
{
    {
        const auto store = Open();
        ASSERT_TRUE(store->CreateKey(u"Software").ok());
        ASSERT_TRUE(store->WriteValue(u"Software", u"Old", Text(u"before")).ok());
    }
    const std::string before = ReadBytes(StoreFile());

    // The work is done in a child process so that the file size limit set below does not apply to
    // the test runner.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit makes the write fail with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit allows only 16 bytes more than the current file, while the new 4096-character
        // value needs about 8 KiB more, so the write must fail.
        const rlimit limit{before.size() + 16, before.size() + 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const RegistryResult result = Open()->WriteValue(u"Software", u"Big", Text(std::u16string(4096, u'x')));
        ::_exit(!result.ok() && result.status == RegistryStatus::Failed && result.systemError == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The old file is unchanged, no partial file is left beside it, and its value is still
    // readable.
    EXPECT_EQ(ReadBytes(StoreFile()), before);
    EXPECT_THAT(FolderEntries(), ElementsAre("registry.reg", "registry.reg.lock"));
    EXPECT_EQ(Open()->ReadValue(u"Software", u"Old"), Text(u"before"));
}

TEST_F(RegistryStoreTest, AReadOnlyStoreRefusesChangesAsAccessDenied)
{
    // Root ignores file permission bits, so the read-only check cannot be tested as root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const auto store = Open();
    ASSERT_TRUE(store->CreateKey(u"Software").ok());
    EXPECT_TRUE(store->IsWritable());
    std::filesystem::permissions(StoreFile(), std::filesystem::perms::owner_read);
    // IsWritable reflects the file's permissions as they are now, not as they were when the store
    // was opened.
    EXPECT_FALSE(store->IsWritable());
    EXPECT_EQ(store->WriteValue(u"Software", u"x", DWord(1)).status, RegistryStatus::AccessDenied);
    EXPECT_EQ(store->ValueNames(u"Software").size(), 0u);
}

} // namespace
} // namespace corvane::platform
