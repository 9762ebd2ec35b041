/*
 * Implements the shared test fixtures. ChangeFlags sets or clears the inode immutable flag through
 * ioctl. ChangeRefused applies that flag when it is constructed and clears it when destroyed; if
 * the flag cannot be set and the user is not root, it falls back to owner-only permission bits.
 * ScriptedDialogs records each prompt and returns preset answers. ConfigTest builds a private home
 * and program folder under a temporary folder, points HOME and XDG_CONFIG_HOME there, and resets
 * the log writer's folder and switches around each test; its static helpers read the main log,
 * search its lines and list folder trees for comparison.
 */
#include "config_fixture.h"

#include "diagnostics/logwriter.h"
#include "platform/textfile.h"
#include "support/brix_utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

// Reads and changes the inode flags; false with errno set when the file system has none.
bool ChangeFlags(const QString &path, bool immutable)
{
    const QByteArray name = QFile::encodeName(path);
    // Read-only access is enough for both flag ioctls, and it opens folders as well as files, so
    // one guard covers either kind of path.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit is toggled; every other flag is written back exactly as it was
        // read.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // close may overwrite errno, so it is saved and restored; the caller's strerror(errno) then
    // reports the open or ioctl failure rather than anything from close.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace

QString ScriptedDialogs::SelectFolder(const QString &startFolder)
{
    // Every call is recorded in order, and the same choice is returned each time; an unset choice
    // returns an empty text, which the move tests treat as a cancelled dialog.
    startFolders << startFolder;
    return choice;
}

void ScriptedDialogs::ShowError(const QString &text)
{
    errors << text;
}

bool ScriptedDialogs::AskYesNo(const QString &text)
{
    // answerYes starts false, so an unscripted question is answered no.
    questions << text;
    return answerYes;
}

ChangeRefused::ChangeRefused(const QString &path) : m_path(path)
{
    // The immutable flag is tried first because it binds root as well; m_immutable makes the
    // destructor clear the flag instead of resetting permission bits.
    if (ChangeFlags(path, true)) {
        m_active = m_immutable = true;
        return;
    }
    const std::string flagError = std::strerror(errno);
    // Permission bits do not stop root, so m_active stays false with a reason, and callers can
    // skip instead of testing nothing.
    if (::geteuid() == 0) {
        m_reason = "the file system refuses the immutable flag (" + flagError +
                   "), and permission bits do not bind root, so nothing here can refuse a change";
        return;
    }
    const bool folder = QFileInfo(path).isDir();
    // A folder keeps its search bit so its entries stay reachable, and loses write so nothing can
    // be created or removed in it; a file is left readable by its owner only.
    m_active = QFile::setPermissions(path, folder ? (QFile::ReadOwner | QFile::ExeOwner) : QFile::ReadOwner);
    if (!m_active)
        m_reason = "the permissions of " + path.toStdString() + " cannot be changed";
}

ChangeRefused::~ChangeRefused()
{
    // Undoes whichever refusal took effect; permissions are restored to owner read, write and
    // execute rather than to their earlier values, which lets the entries be removed afterwards.
    if (m_immutable)
        ChangeFlags(m_path, false);
    else if (m_active)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ConfigTest::SetUp()
{
    // Every path below comes from Root(), so the temporary folder must exist before anything else
    // is made.
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QDir().mkpath(ConfigHome()));
    ASSERT_TRUE(QDir().mkpath(ProgramDir()));
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so the documents folder and
    // user-dirs.dirs are looked up only among this test's files.
    m_homeVariable.emplace("HOME", QFile::encodeName(Home()));
    m_configVariable.emplace("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()));
    // Lines logged before a test chooses a log folder of its own land here, not in another test's folder.
    SetLogFolder(ScratchLog());
    SetWriteLogs(true);
    SetLogPortableMode(false);
    // The writer leaves out a line that repeats the one before it, also across tests run in one process.
    const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    CommonLogRunEvent(u"ConfigTest"_s, test);
    CommonLogErrorEvent(u"ConfigTest"_s, test, QString());
}

void ConfigTest::TearDown()
{
    // Queued lines are written while the test's folder is still set; then the folder is cleared
    // and the switches return to the values SetUp uses.
    SaveAllLogs(false);
    SetLogFolder(QString());
    SetWriteLogs(true);
    SetLogPortableMode(false);
}

QString ConfigTest::Root() const
{
    // QTemporaryDir gives its path without a final separator; appending one keeps every folder
    // text ending in "/".
    return m_root.path() + u'/';
}

std::filesystem::path ConfigTest::StoreFile() const
{
    // Only the path is built here; the store file exists only once a test writes to it.
    return PathFromText(Root() + u"registry/registry.reg"_s);
}

void ConfigTest::WriteFile(const QString &path, const QByteArray &bytes)
{
    // In gtest, a fatal assertion inside this helper returns only from the helper, so the calling
    // test goes on after a failed write.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // A short write counts as a failure, so the file always holds all of the bytes.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void ConfigTest::WriteUserDirs(const QByteArray &line) const
{
    // The given line follows a comment line and gets its own line end; it is written as it stands,
    // with nothing expanded.
    WriteFile(ConfigHome() + u"user-dirs.dirs"_s, "# written by the test\n" + line + "\n");
}

QStringList ConfigTest::MainLog(const QString &logFolder)
{
    // Queued lines are saved first so the file holds every event so far; a missing or unreadable
    // file yields an empty list.
    SaveAllLogs(false);
    const auto lines = platform::ReadTextLines(PathFromText(logFolder + u"shutdown.log"_s));
    QStringList result;
    if (lines) {
        for (const std::u16string &line : *lines)
            result << QString::fromStdU16String(line);
    }
    return result;
}

bool ConfigTest::Contains(const QStringList &log, const QString &text)
{
    // Matches substrings, so a test can look for part of a line without knowing its prefix or
    // timestamp.
    for (const QString &line : log) {
        if (line.contains(text))
            return true;
    }
    return false;
}

QStringList ConfigTest::Tree(const QString &folder)
{
    QStringList names;
    // Hidden and System also include dot files and special entries, and Subdirectories recurses,
    // so nothing below the folder is left out.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        // Relative names let trees in two different folders compare equal, as in the copy test.
        QString name = base.relativeFilePath(entry.filePath());
        // A symbolic link to a folder gets no slash, so it shows up as a plain name and is not
        // taken for a real folder.
        if (entry.isDir() && !entry.isSymLink())
            name += u'/';
        names << name;
    }
    // The iterator's order is not fixed, so the names are sorted to make lists comparable.
    names.sort();
    return names;
}

} // namespace corvane::test
