/*
 * Gives each system test a throwaway tree under a temporary directory, with home, runtime and
 * program folders, and starts the built program there with an environment built from scratch.
 * Every started QProcess is kept so that TearDown can kill any that still run. Readiness is read
 * from the kernel: a flock that the child's pid holds on the token file in the runtime folder, the
 * settings folder existing, and SIGTERM shown as caught in /proc/<pid>/status. All waiting goes
 * through the polling WaitFor, and ExitCode turns a failed start, a timeout or a crash into
 * nullopt. The text helpers write UTF-16LE with a byte order mark and CR LF, and read back through
 * the platform decoder.
 */
#include "system/program_fixture.h"

#include "platform/textfile.h"
#include "support/brix_utils.h"
#include "helpers/dbus_mock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <filesystem>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

QString ProgramUnderTest()
{
    return QStringLiteral(CORVANE_TEST_PROGRAM);
}

QStringList Snapshot(const QString &folder)
{
    QStringList entries;
    // Hidden and System are included so that dot files and special files count as changes too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Each entry reads "path size msecs" relative to the folder, for example "a.txt 3
        // 1700000000000", so snapshots taken before and after a run compare as plain string lists.
        entries << QDir(folder).relativeFilePath(info.filePath()) + u' ' + QString::number(info.size()) + u' ' +
                       QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorting makes the comparison independent of the order in which the iterator walks the tree.
    entries.sort();
    return entries;
}

void ProgramFixture::SetUp()
{
    // An invalid m_root means the temporary directory could not be created, and every path below
    // would point nowhere.
    ASSERT_TRUE(m_root.isValid());
    for (const QString &folder : {Home(), Runtime(), ProgramDir()})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The XDG runtime folder is expected to be owner-only (0700), and the program keeps its token
    // file in it.
    ASSERT_TRUE(QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void ProgramFixture::TearDown()
{
    // Leftover children are killed and reaped here, before the fixture's temporary tree is removed
    // with m_root.
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(WaitMilliseconds);
        }
    }
}

QProcessEnvironment ProgramFixture::Environment() const
{
    // This starts empty rather than from the system environment, so only the variables listed here
    // reach the child.
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, Home());
    environment.insert(u"XDG_CONFIG_HOME"_s, ConfigHome());
    // Home() ends in '/', so this gives "…/home/.local/share".
    environment.insert(u"XDG_DATA_HOME"_s, Home() + u".local/share"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, Runtime());
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The private system bus of a test that started one, else nothing.
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"));
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromLatin1(NoBusAddress));
    // Under sanitizers the program reports with the options and suppressions the tests run with.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    // Inserted last, so a variable in m_extraEnvironment overrides any value set above.
    environment.insert(m_extraEnvironment);
    return environment;
}

QProcess &ProgramFixture::Start(const QStringList &arguments, const QString &program,
                                const std::function<void()> &modifier)
{
    // The QProcess lives behind a unique_ptr, so the reference returned below stays valid when the
    // vector reallocates.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->setWorkingDirectory(Root());
    if (modifier)
        process->setChildProcessModifier(modifier);
    process->start(program, arguments);
    // EXPECT rather than ASSERT: a failed start is still recorded, and ExitCode later reports it
    // as nullopt.
    EXPECT_TRUE(process->waitForStarted(WaitMilliseconds)) << process->errorString().toStdString();
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

std::optional<int> ProgramFixture::Run(const QStringList &arguments, const QString &program)
{
    return ExitCode(Start(arguments, program));
}

bool ProgramFixture::WaitFor(const std::function<bool()> &condition, int milliseconds)
{
    // The condition is checked before the deadline, so one that already holds returns true even
    // with zero milliseconds.
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMilliseconds);
    }
    return true;
}

bool ProgramFixture::HoldsToken(const QProcess &process) const
{
    struct stat info
    {};
    // Without the token file there can be no lock on it.
    if (::stat(QFile::encodeName(Runtime() + u"CorvaneShutdownSRV"_s).constData(), &info) != 0)
        return false;
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // The sixth field is major:minor:inode; matching ":<inode>" as a suffix keeps inode 12 from
    // matching …:112.
    const QByteArray inodeField = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    const QByteArray pid = QByteArray::number(process.processId());
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // simplified() collapses the padding between fields so that split(' ') yields them by
        // position.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4] == pid && fields[5].endsWith(inodeField))
            return true;
    }
    return false;
}

bool ProgramFixture::WaitUntilUp(const QProcess &process, const QString &settingsFolder) const
{
    bool up = false;
    WaitFor([&] {
        // The verdict is kept outside the lambda, because WaitFor also stops when the process
        // ends, and that must read as false.
        up = process.state() == QProcess::Running && HoldsToken(process) && QDir(settingsFolder).exists();
        return up || process.state() != QProcess::Running;
    });
    return up;
}

bool ProgramFixture::CatchesTermination(const QProcess &process)
{
    QFile status(u"/proc/%1/status"_s.arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // SigCgt is a hex mask with bit n-1 for signal n. For SIGTERM (15) that is bit 14,
            // 0x4000; mid(7) skips "SigCgt:".
            const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caught & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

bool ProgramFixture::WaitUntilListening(const QProcess &process) const
{
    // Both stages get a full timeout of their own: first up with the per-user settings folder,
    // then the SIGTERM handler.
    if (!WaitUntilUp(process, UserSettingsFolder()))
        return false;
    bool listening = false;
    WaitFor([&] {
        listening = process.state() == QProcess::Running && CatchesTermination(process);
        return listening || process.state() != QProcess::Running;
    });
    return listening;
}

std::optional<int> ProgramFixture::Terminate(QProcess &process, int waitMilliseconds)
{
    // On Unix terminate() sends SIGTERM, which is what the program catches.
    process.terminate();
    return ExitCode(process, waitMilliseconds);
}

std::optional<int> ProgramFixture::ExitCode(QProcess &process, int waitMilliseconds)
{
    // A process that has already ended is not waited for again (QProcess would answer false).
    if (process.error() == QProcess::FailedToStart ||
        (process.state() != QProcess::NotRunning && !process.waitForFinished(waitMilliseconds)) ||
        process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    // The exit code is meaningful only after a normal exit; a crash has already returned nullopt
    // above.
    return process.exitCode();
}

void ProgramFixture::WriteFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    // Truncate so that a longer existing file leaves no tail behind the new bytes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ProgramFixture::ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ProgramFixture::Utf16File(const QString &text)
{
    QString withCrLf = text;
    // Line ends are reduced to LF first so existing CR LF pairs are not doubled: "a\r\nb\n"
    // becomes "a\nb\n", then "a\r\nb\r\n".
    withCrLf.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
    // FF FE is the UTF-16LE byte order mark; each UTF-16 code unit then follows, low byte first.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : std::as_const(withCrLf)) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString ProgramFixture::ReadText(const QString &path)
{
    const std::optional<std::string> bytes = platform::ReadFileBytes(PathFromText(path));
    // An unreadable file (nullopt) gives an empty string, not an error.
    return bytes ? QString::fromStdU16String(platform::DecodeText(*bytes)) : QString();
}

QString ProgramFixture::UserLogs() const
{
    // The two logs are joined with nothing between them, and a missing log contributes nothing.
    return ReadText(UserLogFolder() + u"shutdown.log"_s) + ReadText(UserLogFolder() + u"shutdown_error.log"_s);
}

QString ProgramFixture::InstalledProgram() const
{
    const QString copy = ProgramDir() + u"corvane-shutdown"_s;
    // An existing copy is reused, so repeated calls within one test link or copy only once.
    if (QFile::exists(copy))
        return copy;
    std::error_code error;
    // A hard link avoids copying the binary; it fails across file systems, and then a plain copy
    // is made instead.
    std::filesystem::create_hard_link(PathFromText(ProgramUnderTest()), PathFromText(copy), error);
    if (error)
        QFile::copy(ProgramUnderTest(), copy);
    return copy;
}

} // namespace corvane::test
