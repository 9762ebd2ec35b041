/*
 * Checks the file helpers of support/files.h, each test in its own fresh temporary folder. It
 * covers existence checks that find only regular files, the probe of whether a file may be
 * created, recursive folder creation with its log lines, and CopyFiles with its semicolon lists,
 * wildcard patterns, free-name numbering, silent replacement, moving and length limit. Each test
 * builds its files with WriteFile, calls a helper, then compares the result, or what ReadFile and
 * Entries find on disk, with the expected outcome. CopyFilesTest extends the fixture with a
 * prepared source folder and a target that already holds one clashing name.
 */
#include "support/files.h"

#include "helpers/utils_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// Missing parent folders are made first, so a test can name a file deep in a tree it never
// created. A failed open stops the calling test through ASSERT_TRUE, which only returns from this
// helper.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file that cannot be opened reads as the text "<missing>". No test writes that text, so an
// absent file fails an equality check with a readable message instead of matching an empty file.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Files, folders, links and hidden entries are all listed, without "." and "..", sorted by name.
// The expected lists in the tests put "Log" before "a.txt", so they rely on this sort rather than
// on the order the file system returns.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class FilesTest : public ::testing::Test
{
protected:
    // A temporary folder that could not be made stops the test before any path under it is used.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

TEST_F(FilesTest, FileExistsWow64SeesOnlyFilesByThisSystemsRules)
{
    WriteFile(Path(u"file.txt"_s), "x");
    QDir().mkpath(Path(u"folder"_s));
    WriteFile(Path(u"q\"uote"_s), "x");
    WriteFile(Path(u"pi|pe"_s), "x");
    WriteFile(Path(u"an<gle"_s), "x");
    // QFile::link makes symbolic links here, one to a file, one to a folder, and one to a name
    // that never exists.
    ASSERT_TRUE(QFile::link(Path(u"file.txt"_s), Path(u"link-to-file"_s)));
    ASSERT_TRUE(QFile::link(Path(u"folder"_s), Path(u"link-to-folder"_s)));
    ASSERT_TRUE(QFile::link(Path(u"missing"_s), Path(u"dangling"_s)));

    struct Case
    {
        QString path;
        bool expected;
    };
    // Each case pairs a path with whether FileExistsWow64 must find it. Only regular files count,
    // directly or through a link. Folders, links to folders, dangling links, a path with an
    // embedded NUL, relative names that are not there, and empty or blank text are all not found.
    const Case cases[] = {
        // Two slashes start an ordinary local path here, looked up like any other.
        {u"//server/share/x.txt"_s, false},
        {u"  /"_s + Path(u"file.txt"_s) + u"\t"_s, true},
        {Path(u"file.txt"_s), true},
        {u" \t"_s + Path(u"file.txt"_s) + u"  "_s, true}, // the trimmed path is tested
        {Path(u"link-to-file"_s), true},
        {Path(u"folder"_s), false},
        {Path(u"folder/"_s), false},
        {Path(u"link-to-folder"_s), false},
        {Path(u"dangling"_s), false},
        {Path(u"missing"_s), false},
        {Path(u"q\"uote"_s), true}, // characters that only other systems forbid in names
        {Path(u"pi|pe"_s), true},
        {Path(u"an<gle"_s), true},
        {Path(u"file.txt"_s) + QChar(u'\0') + u"x"_s, false},
        {u"a"_s, false},
        {u"  ab  "_s, false},
        {QString(), false},
        {u"    "_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileExistsWow64(c.path), c.expected) << c.path.toStdString();
    // The two other existence checks agree with FileExistsWow64 on a file, a folder and a missing
    // name.
    EXPECT_TRUE(WideFileExists(Path(u"file.txt"_s)));
    EXPECT_FALSE(WideFileExists(Path(u"folder"_s)));
    EXPECT_FALSE(WideFileExists(Path(u"missing"_s)));
    EXPECT_FALSE(FileExists64(Path(u"folder"_s)));
    EXPECT_TRUE(FileExists64(Path(u"file.txt"_s)));
}

TEST_F(FilesTest, CheckAllowCreateFileLeavesNoTrace)
{
    // A path that does not exist yet must be creatable, and the probe must remove what it made.
    const QString fresh = Path(u"portable.test"_s);
    EXPECT_TRUE(CheckAllowCreateFile(fresh));
    EXPECT_FALSE(QFileInfo::exists(fresh)) << "the test file was left behind";

    // An existing file is opened as it is: neither truncated nor removed.
    const QString existing = Path(u"settings.ini"_s);
    WriteFile(existing, "[Options]\r\n");
    EXPECT_TRUE(CheckAllowCreateFile(existing));
    EXPECT_EQ(ReadFile(existing), QByteArray("[Options]\r\n"));

    WriteFile(Path(u"plain"_s), "x");
    // Each of these must fail: the temporary folder itself, a name under a missing folder, a name
    // under a plain file, and the empty text. The listing afterwards shows that none of them left
    // anything behind.
    for (const QString &path : {Path(QString()), Path(u"missing-folder/x"_s), Path(u"plain/x"_s), QString()})
        EXPECT_FALSE(CheckAllowCreateFile(path)) << path.toStdString();
    EXPECT_EQ(Entries(m_dir.path()), QStringList({u"plain"_s, u"settings.ini"_s}));
}

TEST_F(FilesTest, CheckAllowCreateFileRefusesReadOnlyPlaces)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into read-only folders and files, so they cannot be tested as root";
    const QString folder = Path(u"read-only"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(folder + u"/existing"_s, "x");
    // The file becomes read-only, and the folder keeps read and search rights, so both stay
    // reachable while only writing is taken away.
    ASSERT_TRUE(QFile::setPermissions(folder + u"/existing"_s, QFile::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    EXPECT_FALSE(CheckAllowCreateFile(folder + u"/new"_s));
    EXPECT_FALSE(CheckAllowCreateFile(folder + u"/existing"_s));

    // Write rights are given back so that the folder and its file can be removed when m_dir is
    // destroyed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FilesTest, ForceDirectoriesCreatesEveryMissingParent)
{
    // The same path comes twice, so an existing folder must count as success too. A trailing slash
    // and a path with "." and ".." parts must also end as folders.
    for (const QString &path : {Path(u"a/b/c"_s), Path(u"a/b/c"_s), Path(u"x/y/"_s), Path(u"a/./d/../e"_s)}) {
        EXPECT_TRUE(ForceDirectories(path)) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    }
}

TEST_F(FilesTest, ForceDirectoriesOfTheEmptyTextWritesOneErrorLine)
{
    test::LogCapture log;
    EXPECT_FALSE(ForceDirectories(QString()));

    // The text is a regular expression: the parentheses are escaped, and a space or the line end
    // must follow "Dir=", so the empty name shows as nothing at all.
    const QString line = u"Err \\(common\\): Function: ForceDirectories Message: General fail Parameters: Dir=( |$)"_s;
    // The failure must appear exactly once in the main log and once as a block of the error log,
    // not repeated.
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), line), 1) << log.MainLog().join(u'\n').toStdString();
    EXPECT_EQ(log.ErrorBlocks(line), 1) << log.ErrorLog().join(u'\n').toStdString();
}

TEST_F(FilesTest, ForceDirectoriesLogsWhyAFolderCannotBeMade)
{
    test::LogCapture log;
    WriteFile(Path(u"plain"_s), "x");
    const QString underFile = Path(u"plain/sub"_s);
    EXPECT_FALSE(ForceDirectories(underFile));

    // The path is escaped because it is matched as a pattern, and the system error number must
    // follow it directly.
    const QString line = u"Function: ForceDirectories Message: General fail Parameters: Dir="_s +
                         QRegularExpression::escape(underFile) + u" Last error \\(20\\):"_s; // ENOTDIR
    EXPECT_EQ(test::LogCapture::Count(log.MainLog(), line), 1) << log.MainLog().join(u'\n').toStdString();
}

/// A configuration folder to copy: two files, one without extension, a subfolder; the target already has one.
class CopyFilesTest : public FilesTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the temporary folder is checked before any file is written
        // into it. Of the four source entries, only a.txt clashes with the target.
        FilesTest::SetUp();
        WriteFile(Source() + u"/a.txt"_s, "A");
        WriteFile(Source() + u"/b.log"_s, "B");
        WriteFile(Source() + u"/noext"_s, "N");
        WriteFile(Source() + u"/Log/shutdown.log"_s, "L");
        WriteFile(Target() + u"/a.txt"_s, "old");
    }
    QString Source() const { return Path(u"from"_s); }
    QString Target() const { return Path(u"to"_s); }
};

TEST_F(CopyFilesTest, CopyGivesAFreeNameToEveryCopyWhoseNameIsTaken)
{
    // "*.*" also matches the name without extension and the subfolder Log, which is copied with
    // its contents.
    const QString all = Source() + u"/*.*"_s;
    ASSERT_TRUE(CopyFiles(all, Target(), false, false));
    // Only a.txt clashes, so only it gets a numbered name, while the target's own a.txt keeps its
    // old content.
    EXPECT_EQ(Entries(Target()), QStringList({u"Log"_s, u"a (2).txt"_s, u"a.txt"_s, u"b.log"_s, u"noext"_s}));
    EXPECT_EQ(ReadFile(Target() + u"/a.txt"_s), QByteArray("old"));
    EXPECT_EQ(ReadFile(Target() + u"/a (2).txt"_s), QByteArray("A"));
    EXPECT_EQ(ReadFile(Target() + u"/Log/shutdown.log"_s), QByteArray("L"));
    EXPECT_EQ(Entries(Source()).size(), 4) << "a copy leaves its sources";

    // On the second run every name is taken, and the next free number is chosen per name. a.txt
    // becomes "a (3).txt" because "a (2).txt" exists, and the folder Log becomes "Log (2)" with
    // its file inside.
    ASSERT_TRUE(CopyFiles(all, Target(), false, false));
    EXPECT_EQ(Entries(Target()), QStringList({u"Log"_s, u"Log (2)"_s, u"a (2).txt"_s, u"a (3).txt"_s, u"a.txt"_s,
                                              u"b (2).log"_s, u"b.log"_s, u"noext"_s, u"noext (2)"_s}));
    EXPECT_EQ(ReadFile(Target() + u"/Log (2)/shutdown.log"_s), QByteArray("L"));
    EXPECT_EQ(ReadFile(Target() + u"/a (3).txt"_s), QByteArray("A"));

    // Copying a file into its own folder makes a second one beside it.
    ASSERT_TRUE(CopyFiles(Source() + u"/b.log"_s, Source(), false, false));
    EXPECT_EQ(ReadFile(Source() + u"/b (2).log"_s), QByteArray("B"));
}

TEST_F(CopyFilesTest, SilentCopyReplacesWhatIsThere)
{
    // With the last argument true, each clashing target is replaced instead of renamed, so a
    // second run adds no entries.
    ASSERT_TRUE(CopyFiles(Source() + u"/*.*"_s, Target(), false, true));
    EXPECT_EQ(Entries(Target()), QStringList({u"Log"_s, u"a.txt"_s, u"b.log"_s, u"noext"_s}));
    EXPECT_EQ(ReadFile(Target() + u"/a.txt"_s), QByteArray("A"));
    ASSERT_TRUE(CopyFiles(Source() + u"/*.*"_s, Target(), false, true));
    EXPECT_EQ(Entries(Target()).size(), 4);
}

TEST_F(CopyFilesTest, SourcesAreSeparatedBySemicolonsAndPatternsSelect)
{
    struct Case
    {
        const char *name;
        QString sources;
        QStringList copied;
    };
    const QString s = Source();
    // Empty entries before, between or after semicolons are skipped. "noext.*" also matches a name
    // without extension, and "?" stands for exactly one character. A pattern without a match still
    // succeeds and copies nothing.
    const Case cases[] = {
        {"two files", s + u"/b.log;"_s + s + u"/noext"_s, {u"b.log"_s, u"noext"_s}},
        {"empty entries", u";"_s + s + u"/b.log;;"_s, {u"b.log"_s}},
        {"extension pattern", s + u"/*.log"_s, {u"b.log"_s}},
        {"name with any extension", s + u"/noext.*"_s, {u"noext"_s}},
        {"single character", s + u"/?.log"_s, {u"b.log"_s}},
        {"pattern without match", s + u"/*.none"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own target folder, named after it, so files of earlier cases never
        // show in later listings.
        const QString target = Path(u"targets/"_s + QString::fromLatin1(c.name));
        EXPECT_TRUE(CopyFiles(c.sources, target, false, false));
        EXPECT_EQ(Entries(target), c.copied);
    }
}

TEST_F(CopyFilesTest, MoveTakesTheSourcesAway)
{
    // Moving empties the source folder, its subfolder included, and still numbers the clashing
    // a.txt as a copy would.
    ASSERT_TRUE(CopyFiles(Source() + u"/*.*"_s, Target(), true, false));
    EXPECT_EQ(Entries(Source()), QStringList());
    EXPECT_EQ(Entries(Target()), QStringList({u"Log"_s, u"a (2).txt"_s, u"a.txt"_s, u"b.log"_s, u"noext"_s}));
    EXPECT_EQ(ReadFile(Target() + u"/Log/shutdown.log"_s), QByteArray("L"));
}

TEST_F(CopyFilesTest, FailuresAreReportedAndTheRestIsStillCopied)
{
    // One missing source makes the result false, yet b.log, listed after it, is still copied.
    EXPECT_FALSE(CopyFiles(Source() + u"/missing.txt;"_s + Source() + u"/b.log"_s, Target(), false, false));
    EXPECT_EQ(ReadFile(Target() + u"/b.log"_s), QByteArray("B"));

    // A pattern in a missing folder, empty text, a list of empty entries only, and an empty target
    // each make the call fail.
    EXPECT_FALSE(CopyFiles(Path(u"no-folder/*.*"_s), Target(), false, false));
    EXPECT_FALSE(CopyFiles(QString(), Target(), false, false));
    EXPECT_FALSE(CopyFiles(u";;"_s, Target(), false, false));
    EXPECT_FALSE(CopyFiles(Source() + u"/a.txt"_s, QString(), false, false));

    // A target under a file cannot be made.
    EXPECT_FALSE(CopyFiles(Source() + u"/a.txt"_s, Source() + u"/a.txt/sub"_s, false, false));
}

TEST_F(CopyFilesTest, FolderIsNotCopiedIntoItself)
{
    // The target lies inside the subfolder Log, so copying Log would go into its own copy. Log is
    // left out and the result is false, while the entries beside Log are still copied.
    const QString inside = Source() + u"/Log/copy"_s;
    EXPECT_FALSE(CopyFiles(Source() + u"/*.*"_s, inside, false, false));
    EXPECT_FALSE(QFileInfo::exists(inside + u"/Log"_s));
    EXPECT_EQ(ReadFile(inside + u"/a.txt"_s), QByteArray("A")) << "the other entries are copied";
}

TEST_F(CopyFilesTest, SourceTextOf260CharactersOrMoreIsRefused)
{
    // 259 characters is the longest source text accepted. At 260 or more the whole list is refused
    // before anything is copied.
    constexpr qsizetype kLongestAccepted = 259;
    const QString file = Source() + u"/b.log"_s;
    ASSERT_LT(file.size(), kLongestAccepted);
    // Empty entries pad the list to an exact length without naming anything else.
    const QString longest = file + QString(kLongestAccepted - file.size(), u';');
    // One more semicolon makes exactly 260 characters. The longer text after it shows that the
    // refusal has no upper bound.
    const QString tooLong = longest + u';';

    EXPECT_FALSE(CopyFiles(tooLong, Target(), false, false));
    EXPECT_FALSE(QFileInfo::exists(Target() + u"/b.log"_s)) << "nothing is copied";
    EXPECT_FALSE(CopyFiles(tooLong + QString(1000, u';'), Target(), false, false));
    EXPECT_FALSE(QFileInfo::exists(Target() + u"/b.log"_s));

    // At exactly 259 characters the list is accepted and its one named file is copied.
    EXPECT_TRUE(CopyFiles(longest, Target(), false, false));
    EXPECT_EQ(ReadFile(Target() + u"/b.log"_s), QByteArray("B"));
}

} // namespace
} // namespace corvane
