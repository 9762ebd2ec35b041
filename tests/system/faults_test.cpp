// The real program under faults it cannot prevent: a configuration folder that refuses writes while it runs, a
// file-size limit, being killed in the middle of saving, damaged files from earlier runs, and a logind that is
// absent, failing or slow. Whatever happens, it keeps working, ends cleanly when the session asks, and never
// loses or damages what was saved before.

#include "system/program_fixture.h"
#include "platform/registry_store.h"
#include "support/brix_utils.h"
#include "helpers/dbus_mock.h"
#include "helpers/immutable_guard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {
namespace {

constexpr int KillRounds = 30;
// Larger than any settings or log write the program makes at the start, smaller than the files below.
constexpr rlim_t FileSizeLimitBytes = 64;
// Longer than the program's own time-out for logind's questions, so every question times out.
constexpr int SlowAnswerSeconds = 5;
constexpr char16_t ManagerInterface[] = u"org.freedesktop.login1.Manager";
constexpr char16_t SharedKey[] = u"Software\\Ostrelware\\System Manager";

// Settings of an earlier run, marked so that a rewrite can be told from the original.
QString EarlierSettings(int delaySeconds, const QString &marker)
{
    return u"[Options]\nLastCondition=2\nLastDelay=%1\nLastIdle=77\nLastForce=0\nKept=%2\n"_s.arg(delaySeconds)
        .arg(marker);
}

// Every line the program writes into the file, with the values it read from EarlierSettings.
bool IsCompleteRewrite(const QString &text, int delaySeconds, const QString &marker)
{
    static const QStringList keys{u"LastCondition=2"_s,
                                  u"LastExsact="_s,
                                  u"LastIdle=77"_s,
                                  u"LastCPUtime="_s,
                                  u"LastCPU="_s,
                                  u"LastForce=0"_s,
                                  u"AutoStart="_s,
                                  u"ShowConfirmationWindow="_s,
                                  u"Top="_s,
                                  u"Left="_s,
                                  u"Theme="_s,
                                  u"Language="_s};
    if (!text.startsWith(u"[Options]\r\n"_s) || !text.endsWith(u"\r\n"_s))
        return false;
    if (!text.contains(u"LastDelay="_s + QString::number(delaySeconds) + u"\r\n"_s) ||
        !text.contains(u"Kept="_s + marker + u"\r\n"_s))
        return false;
    for (const QString &key : keys) {
        if (!text.contains(u"\r\n"_s + key))
            return false;
    }
    return true;
}

// Temporary files a writer left beside the settings file.
QStringList Leftovers(const QString &folder)
{
    return QDir(folder).entryList({u"*.tmp-*"_s}, QDir::Files | QDir::Hidden);
}

class FaultsTest : public ProgramFixture
{
protected:
    // The family's shared key with a language and a theme, as a sibling tool leaves it.
    void WriteSharedKey()
    {
        const auto store = platform::OpenRegistryStore(PathFromText(RegistryStoreFile()));
        ASSERT_TRUE(store->CreateKey(SharedKey).ok());
        for (const auto &[name, text] : {std::pair{u"Language", u"english.lng"}, std::pair{u"Theme", u"Default"}}) {
            ASSERT_TRUE(store->WriteValue(SharedKey, name, {platform::RegistryValueType::String, text, 0}).ok());
        }
    }

    // The shared key as the store answers it now: readable without problems and still holding its values.
    void ExpectSharedKeyWhole()
    {
        const auto store = platform::OpenRegistryStore(PathFromText(RegistryStoreFile()));
        const std::optional<platform::RegistryValue> theme = store->ReadValue(SharedKey, u"Theme");
        ASSERT_TRUE(theme.has_value());
        EXPECT_EQ(theme->text, u"Default");
        EXPECT_TRUE(store->TakeProblems().empty());
    }
};

// Whatever the program could not write, what was there before is still there, whole.
class RefusedWritesTest : public FaultsTest
{
protected:
    void SetUp() override
    {
        FaultsTest::SetUp();
        m_settings = Utf16File(EarlierSettings(1234, u"earlier"_s));
        WriteFile(UserSettingsFile(), m_settings);
        m_log = Utf16File(u"01.01.2026 10:00:00 earlier run line that must stay\n"_s.repeated(4));
        WriteFile(UserLogFolder() + u"shutdown.log"_s, m_log);
        ASSERT_GT(static_cast<rlim_t>(m_log.size()), FileSizeLimitBytes);
    }

    void ExpectEarlierFilesKept() const
    {
        EXPECT_EQ(ReadFile(UserSettingsFile()), m_settings);
        EXPECT_TRUE(ReadFile(UserLogFolder() + u"shutdown.log"_s).startsWith(m_log));
        EXPECT_EQ(Leftovers(UserSettingsFolder()), QStringList());
    }

    QByteArray m_settings;
    QByteArray m_log;
};

TEST_F(RefusedWritesTest, AFolderMadeReadOnlyWhileRunningKeepsTheEarlierFilesAndTheProgramEndsCleanly)
{
    QProcess &program = Start({});
    ASSERT_TRUE(WaitUntilListening(program));

    std::vector<std::unique_ptr<ImmutableGuard>> guards;
    // The files first: once a folder is immutable its entries can no longer be listed for change.
    for (const QString &folder : {UserSettingsFolder(), UserLogFolder()}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            guards.push_back(std::make_unique<ImmutableGuard>(folder + name));
    }
    for (const QString &folder : {UserSettingsFolder(), UserLogFolder(), UserFolder()})
        guards.push_back(std::make_unique<ImmutableGuard>(folder));
    for (const auto &guard : guards) {
        if (!guard->Active())
            GTEST_SKIP() << "the file system has no immutable flag";
    }

    // The end of the session asks it to log, save its settings and flush its logs: all of it is refused.
    EXPECT_EQ(Terminate(program), 0);
    ExpectEarlierFilesKept();

    // Once the folder accepts writes again, the next run saves what it read from the earlier file.
    guards.clear();
    QProcess &next = Start({});
    ASSERT_TRUE(WaitUntilListening(next));
    ASSERT_EQ(Terminate(next), 0);
    const QString saved = ReadText(UserSettingsFile());
    EXPECT_TRUE(IsCompleteRewrite(saved, 1234, u"earlier"_s)) << saved.toStdString();
    EXPECT_TRUE(UserLogs().contains(u"EndSession"_s));
}

TEST_F(RefusedWritesTest, AFileSizeLimitMakesEveryWriteFailYetNothingEarlierIsCutShort)
{
    // The program itself ignores SIGXFSZ, so writes beyond the limit fail with EFBIG instead of ending it, and the
    // atomic save removes its temporary file.
    QProcess &program = Start({}, ProgramUnderTest(), [] {
        const rlimit limit{FileSizeLimitBytes, FileSizeLimitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(WaitUntilListening(program));
    EXPECT_EQ(Terminate(program), 0);
    ExpectEarlierFilesKept();
    // The error log may exist, but only as far as the limit allowed.
    EXPECT_LE(QFileInfo(UserLogFolder() + u"shutdown_error.log"_s).size(), static_cast<qint64>(FileSizeLimitBytes));
}

// A save refused as the program ends is still told on the desktop, with the file it could not write.
TEST_F(RefusedWritesTest, ASaveRefusedAtTheEndIsToldOnTheDesktop)
{
    PrivateBus session(PrivateBus::Role::Session);
    DBusMock *daemon = session.StartTemplate(u"notification_daemon"_s);
    ASSERT_NE(daemon, nullptr);
    m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.Address());
    QProcess &program = Start({}, ProgramUnderTest(), [] {
        const rlimit limit{FileSizeLimitBytes, FileSizeLimitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(WaitUntilListening(program));
    EXPECT_EQ(Terminate(program), 0);
    ExpectEarlierFilesKept();

    QStringList bodies;
    for (const QVariantList &notice : daemon->GetMethodCalls(u"Notify"_s))
        bodies << notice.value(4).toString();
    EXPECT_TRUE(std::any_of(bodies.cbegin(), bodies.cend(), [](const QString &body) {
        return body.contains(u"settings.ini"_s);
    })) << bodies.join(u" | "_s).toStdString();
}

TEST_F(FaultsTest, KilledAgainAndAgainWhileSavingLeavesTheOldSettingsOrTheNewNeverAPart)
{
    WriteSharedKey();
    const QByteArray store = ReadFile(RegistryStoreFile());

    // How long an orderly end takes here, so that the kills fall before, into and after the save.
    WriteFile(UserSettingsFile(), Utf16File(EarlierSettings(999, u"calibration"_s)));
    QProcess &calibration = Start({});
    ASSERT_TRUE(WaitUntilListening(calibration));
    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(Terminate(calibration), 0);
    const qint64 endingMicroseconds = std::max<qint64>(ending.nsecsElapsed() / 1000, 1000);

    int rewritten = 0;
    for (int round = 0; round < KillRounds; ++round) {
        SCOPED_TRACE(round);
        const int delay = 2000 + round;
        const QString marker = u"round%1"_s.arg(round);
        const QByteArray earlier = Utf16File(EarlierSettings(delay, marker));
        WriteFile(UserSettingsFile(), earlier);

        QProcess &program = Start({});
        ASSERT_TRUE(WaitUntilListening(program));
        program.terminate();
        // Spread over the orderly end and a little beyond it.
        QThread::usleep(static_cast<unsigned long>(endingMicroseconds * round / (KillRounds - 4)));
        program.kill();
        ASSERT_TRUE(program.waitForFinished(WaitMilliseconds));

        const QByteArray now = ReadFile(UserSettingsFile());
        if (now != earlier) {
            ++rewritten;
            const QString text = ReadText(UserSettingsFile());
            EXPECT_TRUE(IsCompleteRewrite(text, delay, marker)) << text.toStdString();
        }
        EXPECT_EQ(ReadFile(RegistryStoreFile()), store) << "the program only reads the shared key here";
        ExpectSharedKeyWhole();
    }
    RecordProperty("rounds_with_new_settings", rewritten);

    // And the next orderly run still reads the last of them.
    QProcess &next = Start({});
    ASSERT_TRUE(WaitUntilListening(next));
    ASSERT_EQ(Terminate(next), 0);
    EXPECT_TRUE(
        IsCompleteRewrite(ReadText(UserSettingsFile()), 2000 + KillRounds - 1, u"round%1"_s.arg(KillRounds - 1)));
}

// A file of an earlier run (or an installation) that is damaged before the program starts.
enum class DamagedFile
{
    Settings,
    RegistryStore,
    Language,
};

enum class Damage
{
    Garbage,    // random bytes, NULs and broken UTF-16 included
    Truncated,  // cut in the middle of a character and of a line
    Unreadable, // a folder in the file's place: root reads through permissions, not through this
    Latin1,     // text carried over from a system that wrote Windows-1252
    Huge,       // 200 MB of sparse zeros behind a valid start
};

constexpr qint64 HugeFileBytes = 200LL * 1024 * 1024;

struct DamageCase
{
    const char *name;
    DamagedFile file;
    Damage damage;
    // What the program must have logged about it; empty where it ignores the damage silently.
    QString logged;
};

QByteArray Damaged(const QByteArray &valid, Damage damage)
{
    switch (damage) {
    case Damage::Garbage: {
        QRandomGenerator random(4242);
        QByteArray bytes(4096, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        return bytes;
    }
    case Damage::Truncated:
        // An odd length: the last UTF-16 unit is half there.
        return valid.left((valid.size() / 2) | 1);
    case Damage::Latin1:
        return QByteArray("[Options]\r\nLastDelay=1234\r\n[Notes]\r\nmy=caf\xE9 cr\xE8me\r\n");
    case Damage::Unreadable:
    case Damage::Huge:
        break;
    }
    return {};
}

// Mounts a small file system over a folder in a mount namespace of its own, fills it up and runs a program there;
// once the program has ended, what the file system holds is copied out (the namespace and its mount end with it).
constexpr char FullDiskScript[] = R"(set -e
folder=$1; result=$2; shift 2
stash=$(mktemp -d)
cp -a "$folder/." "$stash/"
mount -t tmpfs -o size=256k tmpfs "$folder"
cp -a "$stash/." "$folder/"
rm -rf "$stash"
cat /dev/zero > "$folder/filler" 2>/dev/null || true
program=$$
(while kill -0 "$program" 2>/dev/null; do sleep 0.05; done
 rm -f "$folder/filler"; cp -a "$folder/." "$result/"; touch "$result/.copied") </dev/null >/dev/null 2>&1 &
exec "$@"
)";

// A disk that is full from the start: every write fails with "No space left on device", nothing earlier is lost
// or cut short, no temporary file stays, the program runs on and tells the user when it cannot save.
TEST_F(RefusedWritesTest, AFullDiskKeepsTheEarlierFilesAndIsToldOnTheDesktop)
{
    const QStringList namespaces{u"--user"_s, u"--map-current-user"_s, u"--mount"_s};
    QProcess probe;
    probe.start(u"unshare"_s, namespaces + QStringList{u"sh"_s, u"-c"_s, u"mount -t tmpfs tmpfs /mnt"_s});
    if (!probe.waitForFinished(WaitMilliseconds) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace here for a full file system; the file-size limit tests stand in for it";

    PrivateBus session(PrivateBus::Role::Session);
    DBusMock *daemon = session.StartTemplate(u"notification_daemon"_s);
    ASSERT_NE(daemon, nullptr);
    m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.Address());
    const QString result = Root() + u"after/"_s;
    ASSERT_TRUE(QDir().mkpath(result));
    QProcess &program = Start(namespaces + QStringList{u"sh"_s, u"-c"_s, QString::fromLatin1(FullDiskScript), u"sh"_s,
                                                       UserFolder(), result, ProgramUnderTest()},
                              u"unshare"_s);
    ASSERT_TRUE(WaitUntilListening(program)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(Terminate(program), 0) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitFor([&result] { return QFile::exists(result + u".copied"_s); }));

    EXPECT_EQ(ReadFile(result + u"Shutdown configuration/settings.ini"_s), m_settings);
    EXPECT_TRUE(ReadFile(result + u"Log/shutdown.log"_s).startsWith(m_log));
    EXPECT_EQ(Leftovers(result + u"Shutdown configuration/"_s), QStringList());
    EXPECT_EQ(Leftovers(result + u"Log/"_s), QStringList());

    QStringList bodies;
    for (const QVariantList &notice : daemon->GetMethodCalls(u"Notify"_s))
        bodies << notice.value(4).toString();
    EXPECT_TRUE(std::any_of(bodies.cbegin(), bodies.cend(), [](const QString &body) {
        return body.contains(u"settings.ini"_s) && body.contains(u"No space left on device"_s);
    })) << bodies.join(u" | "_s).toStdString();
}

// The copies of path that the program set aside as "<name>.damaged-<date>".
QStringList DamagedCopies(const QString &path)
{
    const QFileInfo file(path);
    QStringList copies;
    for (const QString &name : file.dir().entryList({file.fileName() + u".damaged-*"_s}, QDir::Files))
        copies.append(file.dir().filePath(name));
    return copies;
}

// The user hears of a damaged file once, through the desktop's notification service, in a notice of its own.
TEST_F(FaultsTest, ADamagedSettingsFileIsToldOnTheDesktopInANoticeOfItsOwn)
{
    PrivateBus session(PrivateBus::Role::Session);
    DBusMock *daemon = session.StartTemplate(u"notification_daemon"_s);
    ASSERT_NE(daemon, nullptr);
    m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.Address());
    WriteFile(UserSettingsFile(), Damaged({}, Damage::Garbage));

    QProcess &program = Start({}, InstalledProgram());
    ASSERT_TRUE(WaitUntilListening(program)) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([daemon] { return !daemon->GetMethodCalls(u"Notify"_s).isEmpty(); }));
    ASSERT_EQ(Terminate(program), 0) << program.readAllStandardError().toStdString();

    const QList<QVariantList> notices = daemon->GetMethodCalls(u"Notify"_s);
    ASSERT_EQ(notices.size(), 1);
    ASSERT_EQ(notices[0].size(), 8);
    EXPECT_EQ(notices[0][1].toUInt(), 0U) << "a problem never takes the place of another notice";
    EXPECT_TRUE(notices[0][4].toString().contains(u"settings.ini"_s)) << notices[0][4].toString().toStdString();
}

// A crash leaves its entry with the raw frames; the next start adds their functions and source lines and tells the
// user once, on the desktop, where the record is.
TEST_F(FaultsTest, ACrashIsExplainedAtTheNextStart)
{
    QProcess &crashing = Start({}, ProgramUnderTest(), [] {
        // No core file from a crash the test asks for.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    ASSERT_TRUE(WaitUntilListening(crashing));
    // To the main thread itself, whose stack runs through the program's start-up code.
    const auto pid = static_cast<pid_t>(crashing.processId());
    ASSERT_EQ(::syscall(SYS_tgkill, pid, pid, SIGSEGV), 0);
    ASSERT_TRUE(crashing.waitForFinished(WaitMilliseconds));
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    const QString errorLog = UserLogFolder() + u"shutdown_error.log"_s;
    ASSERT_TRUE(ReadText(errorLog).contains(u" Exception SIGSEGV occured at address "_s))
        << ReadText(errorLog).toStdString();
    EXPECT_FALSE(ReadText(errorLog).contains(u"looked up at the next start"_s));

    PrivateBus session(PrivateBus::Role::Session);
    DBusMock *daemon = session.StartTemplate(u"notification_daemon"_s);
    ASSERT_NE(daemon, nullptr);
    m_extraEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.Address());
    QProcess &next = Start({});
    ASSERT_TRUE(WaitUntilListening(next)) << next.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([daemon] { return !daemon->GetMethodCalls(u"Notify"_s).isEmpty(); }));
    ASSERT_EQ(Terminate(next), 0) << next.readAllStandardError().toStdString();

    const QStringList lines = ReadText(errorLog).split(u"\r\n"_s);
    const qsizetype located = lines.indexOf(u"Call stack with source lines, looked up at the next start:"_s);
    ASSERT_GE(located, 0) << ReadText(errorLog).toStdString();
    const QStringList stack = lines.mid(located + 1);
    EXPECT_TRUE(std::any_of(stack.cbegin(), stack.cend(), [](const QString &frame) {
        return frame.contains(u"RunCorvaneShutdown"_s) && frame.contains(u" in file "_s) &&
               frame.contains(u"startup.cpp"_s);
    })) << stack.join(u'\n').toStdString();

    const QList<QVariantList> notices = daemon->GetMethodCalls(u"Notify"_s);
    ASSERT_EQ(notices.size(), 1);
    const QString body = notices[0].value(4).toString();
    EXPECT_TRUE(body.contains(u"ended unexpectedly"_s) && body.contains(u"shutdown_error.log"_s)) << body.toStdString();
}

class DamagedInputTest : public FaultsTest, public ::testing::WithParamInterface<DamageCase>
{
protected:
    QString PathOf(DamagedFile file) const
    {
        switch (file) {
        case DamagedFile::Settings:
            return UserSettingsFile();
        case DamagedFile::RegistryStore:
            return RegistryStoreFile();
        case DamagedFile::Language:
            break;
        }
        return ProgramDir() + u"Language/english.lng"_s;
    }

    QByteArray ValidContent(DamagedFile file)
    {
        switch (file) {
        case DamagedFile::Settings:
            return Utf16File(EarlierSettings(1234, u"earlier"_s));
        case DamagedFile::RegistryStore:
            WriteSharedKey();
            return ReadFile(RegistryStoreFile());
        case DamagedFile::Language:
            break;
        }
        QByteArray shipped = ReadFile(qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/lang/english.lng"_s);
        return shipped.isEmpty() ? Utf16File(u"[Constants]\nC1=Shutdown\nC2=Restart\n"_s.repeated(20)) : shipped;
    }
};

TEST_P(DamagedInputTest, StartsWithDefaultsLogsWhatItIgnoredAndEndsCleanly)
{
    const DamageCase &damage = GetParam();
    const QString path = PathOf(damage.file);
    const QByteArray valid = ValidContent(damage.file);
    if (damage.damage == Damage::Unreadable) {
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path));
    } else if (damage.damage == Damage::Huge) {
        WriteFile(path, valid);
        ASSERT_TRUE(QFile::resize(path, HugeFileBytes));
    } else {
        WriteFile(path, Damaged(valid, damage.damage));
    }
    const QByteArray damaged = damage.damage == Damage::Huge ? QByteArray() : ReadFile(path);

    QProcess &program = Start({}, InstalledProgram());
    ASSERT_TRUE(WaitUntilListening(program)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(Terminate(program), 0) << program.readAllStandardError().toStdString();

    const QString logs = UserLogs();
    if (!damage.logged.isEmpty()) {
        EXPECT_TRUE(logs.contains(damage.logged)) << logs.toStdString();
    }
    // However many lines it lost, a damaged file is one report, never enough to rotate the logs.
    EXPECT_FALSE(QFile::exists(UserLogFolder() + u"shutdown_prev.log"_s)) << "one bad file never rotates the logs";

    const QString saved = ReadText(UserSettingsFile());
    const bool rewritten = damage.file == DamagedFile::Settings && damage.damage != Damage::Unreadable;
    if (rewritten) {
        // Nothing is lost: the original is kept beside the rewritten file, byte for byte (moved, when huge).
        const QStringList copies = DamagedCopies(path);
        ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
        if (damage.damage == Damage::Huge) {
            EXPECT_EQ(QFileInfo(copies.front()).size(), HugeFileBytes);
        } else {
            EXPECT_EQ(ReadFile(copies.front()), damaged);
        }
    } else if (damage.damage == Damage::Huge) {
        EXPECT_EQ(QFileInfo(path).size(), HugeFileBytes) << "a file only read is left as it was";
    }
    switch (damage.file) {
    case DamagedFile::Settings:
        if (damage.damage == Damage::Latin1) {
            EXPECT_TRUE(saved.contains(u"\r\nLastDelay=1234\r\n"_s)) << saved.toStdString();
            EXPECT_TRUE(saved.contains(u"\r\nmy=caf\u00E9 cr\u00E8me\r\n"_s)) << saved.toStdString();
            EXPECT_FALSE(saved.contains(QChar(u'\uFFFD')));
        } else if (damage.damage == Damage::Garbage || damage.damage == Damage::Huge) {
            // Nothing could be read: the defaults were used and are what is saved.
            EXPECT_TRUE(saved.contains(u"\r\nLastDelay=600\r\n"_s)) << saved.toStdString();
            EXPECT_TRUE(saved.contains(u"\r\nLastCondition=0\r\n"_s)) << saved.toStdString();
        } else if (damage.damage == Damage::Unreadable) {
            EXPECT_TRUE(QFileInfo(path).isDir()) << "what could not be read is not replaced";
        } else {
            // What stood before the cut was read, the value cut in two is not taken, every key is written whole.
            EXPECT_TRUE(saved.contains(u"\r\nLastCondition=2\r\n"_s)) << saved.toStdString();
            EXPECT_TRUE(saved.contains(u"\r\nLastDelay=600\r\n"_s)) << saved.toStdString();
            EXPECT_TRUE(saved.contains(u"\r\nShowConfirmationWindow=1\r\n"_s)) << saved.toStdString();
        }
        break;
    case DamagedFile::RegistryStore:
        // Only read here: the damaged store stays as it was for the user (or a sibling tool) to look at.
        if (damage.damage != Damage::Huge) {
            EXPECT_EQ(ReadFile(path), damaged);
        }
        EXPECT_TRUE(saved.contains(u"\r\nLanguage=english.lng\r\n"_s)) << saved.toStdString();
        break;
    case DamagedFile::Language:
        EXPECT_TRUE(saved.contains(u"\r\nLastDelay=600\r\n"_s)) << saved.toStdString();
        if (damage.damage != Damage::Huge) {
            EXPECT_EQ(ReadFile(path), damaged) << "a language file is never written";
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedInputTest,
    ::testing::Values(
        DamageCase{"SettingsGarbage", DamagedFile::Settings, Damage::Garbage, {}},
        DamageCase{"SettingsTruncated", DamagedFile::Settings, Damage::Truncated, {}},
        DamageCase{"SettingsUnreadable", DamagedFile::Settings, Damage::Unreadable, u"Can't read file"_s},
        DamageCase{"StoreGarbage", DamagedFile::RegistryStore, Damage::Garbage, u"Registry file problem"_s},
        DamageCase{"StoreTruncated", DamagedFile::RegistryStore, Damage::Truncated, u"Registry file problem"_s},
        DamageCase{"StoreUnreadable", DamagedFile::RegistryStore, Damage::Unreadable, u"Registry file problem"_s},
        DamageCase{"LanguageGarbage", DamagedFile::Language, Damage::Garbage, {}},
        DamageCase{"LanguageTruncated", DamagedFile::Language, Damage::Truncated, {}},
        DamageCase{"LanguageUnreadable", DamagedFile::Language, Damage::Unreadable, {}},
        DamageCase{"SettingsLatin1", DamagedFile::Settings, Damage::Latin1, u"File is not valid text"_s},
        DamageCase{"StoreLatin1", DamagedFile::RegistryStore, Damage::Latin1, u"Registry file problem"_s},
        DamageCase{"LanguageLatin1", DamagedFile::Language, Damage::Latin1, {}},
        DamageCase{"SettingsHuge", DamagedFile::Settings, Damage::Huge, u"File is too large, not read"_s},
        DamageCase{"StoreHuge", DamagedFile::RegistryStore, Damage::Huge, u"Registry file problem"_s},
        DamageCase{"LanguageHuge", DamagedFile::Language, Damage::Huge, {}}),
    [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

// How logind behaves while the program asks it whether standby and hibernation are allowed.
enum class Logind
{
    NoBus,   // no system bus at all
    Absent,  // a bus on which nobody owns org.freedesktop.login1
    Failing, // every question answered with an error
    TooSlow, // every question answered after the program's time-out
};

struct LogindCase
{
    const char *name;
    Logind logind;
};

class LogindFaultTest : public FaultsTest, public ::testing::WithParamInterface<LogindCase>
{};

TEST_P(LogindFaultTest, TheProgramComesUpAnswersTheEndOfTheSessionAndActsOnNothing)
{
    const Logind behaviour = GetParam().logind;
    std::unique_ptr<PrivateBus> bus;
    DBusMock *logind = nullptr;
    if (behaviour != Logind::NoBus) {
        bus = std::make_unique<PrivateBus>(PrivateBus::Role::System);
        ASSERT_TRUE(bus->IsRunning());
    }
    if (behaviour == Logind::Failing || behaviour == Logind::TooSlow) {
        logind = bus->StartTemplate(u"logind"_s);
        ASSERT_NE(logind, nullptr);
        const QString code =
            behaviour == Logind::Failing
                ? u"raise dbus.exceptions.DBusException('refused by test', name='org.freedesktop.login1.Failed')"_s
                : u"import time; time.sleep(%1); ret = 'yes'"_s.arg(SlowAnswerSeconds);
        for (const QString &method : {u"CanSuspend"_s, u"CanHibernate"_s})
            ASSERT_TRUE(logind->AddMethod(QString::fromUtf16(ManagerInterface), {method, QString(), u"s"_s, code}));
    }
    WriteFile(UserSettingsFile(), Utf16File(EarlierSettings(1234, u"earlier"_s)));

    QProcess &program = Start({});
    ASSERT_TRUE(WaitUntilListening(program)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(Terminate(program), 0);
    EXPECT_TRUE(IsCompleteRewrite(ReadText(UserSettingsFile()), 1234, u"earlier"_s));
    EXPECT_TRUE(UserLogs().contains(u"EndSession"_s));
    if (logind) {
        EXPECT_FALSE(logind->GetMethodCalls(u"CanHibernate"_s).isEmpty()) << "the question reached the mock";
        for (const QString &action : {u"PowerOff"_s, u"Reboot"_s, u"Suspend"_s, u"Hibernate"_s})
            EXPECT_TRUE(logind->GetMethodCalls(action).isEmpty()) << action.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LogindFaultTest,
                         ::testing::Values(LogindCase{"NoBus", Logind::NoBus}, LogindCase{"Absent", Logind::Absent},
                                           LogindCase{"Failing", Logind::Failing},
                                           LogindCase{"TooSlow", Logind::TooSlow}),
                         [](const ::testing::TestParamInfo<LogindCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
