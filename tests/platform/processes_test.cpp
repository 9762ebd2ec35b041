#include "platform/processes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

std::optional<std::u16string> NameOf(const std::vector<ProcessEntry> &processes, std::int64_t pid)
{
    const auto it =
        std::find_if(processes.begin(), processes.end(), [pid](const ProcessEntry &p) { return p.pid == pid; });
    if (it == processes.end())
        return std::nullopt;
    return it->name;
}

void WriteFile(const fs::path &path, std::string_view content)
{
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A stat line whose flags field is the given number; the fields after the name are state, ppid, pgrp,
// session, tty_nr, tpgid and flags.
std::string StatLine(int pid, std::string_view comm, unsigned long flags, char state = 'S')
{
    return std::to_string(pid) + " (" + std::string(comm) + ") " + state + " 1 1 1 0 -1 " + std::to_string(flags) +
           " 0 0 0 0 1 2 0 0 20 0 1 0 100 0 0\n";
}

constexpr unsigned long KernelThread = 0x00208040;
constexpr unsigned long UserProcess = 0x00400100;

// A /proc of our own: each process shows one way the executable name is found or the process is left out.
TEST(ProcessLister, NamesEachProcessFromItsExecutableCommandLineOrCommand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const auto process = [&root](int pid) {
        const fs::path p = root / std::to_string(pid);
        fs::create_directory(p);
        return p;
    };

    fs::create_symlink("/usr/bin/some-editor", process(101) / "exe");
    fs::create_symlink("/tmp/replaced-program (deleted)", process(102) / "exe");
    // No exe link: another user's process.
    WriteFile(process(103) / "stat", StatLine(103, "toolname-cut-at", UserProcess));
    WriteFile(process(103) / "cmdline", std::string_view("/opt/tool/bin/toolname-with-long-name\0--flag\0", 45));
    WriteFile(process(104) / "stat", StatLine(104, "kworker/0:1-events", KernelThread));
    WriteFile(process(105) / "stat", StatLine(105, "no cmdline", UserProcess));
    WriteFile(process(105) / "cmdline", "");
    process(106); // vanished between the directory listing and the reads
    WriteFile(process(107) / "stat", StatLine(107, "odd) name", UserProcess));
    fs::create_symlink("/usr/local/bin/pr\xc3\xb8ve", process(108) / "exe");
    WriteFile(process(109) / "stat", StatLine(109, "ended", UserProcess, 'Z'));
    // Run from an anonymous memory file: named by its command line, else by its command.
    fs::create_symlink("/memfd:sealed-runtime (deleted)", process(110) / "exe");
    WriteFile(process(110) / "stat", StatLine(110, "runc:[2:INIT]", UserProcess));
    WriteFile(process(110) / "cmdline", std::string_view("/usr/bin/runc\0init\0", 19));
    fs::create_symlink("/memfd:x", process(111) / "exe");
    WriteFile(process(111) / "stat", StatLine(111, "helper", UserProcess));
    WriteFile(process(111) / "cmdline", "");
    fs::create_directory(root / "sys");
    fs::create_directory_symlink("101", root / "self");

    const auto processes = CreateProcessLister(root)->ListProcesses();
    ASSERT_TRUE(processes);
    EXPECT_EQ(processes->size(), 8u);
    EXPECT_EQ(NameOf(*processes, 101), u"some-editor");
    EXPECT_EQ(NameOf(*processes, 102), u"replaced-program");
    EXPECT_EQ(NameOf(*processes, 103), u"toolname-with-long-name");
    EXPECT_EQ(NameOf(*processes, 104), std::nullopt) << "kernel threads are left out";
    EXPECT_EQ(NameOf(*processes, 105), u"no cmdline");
    EXPECT_EQ(NameOf(*processes, 106), std::nullopt);
    EXPECT_EQ(NameOf(*processes, 107), u"odd) name");
    EXPECT_EQ(NameOf(*processes, 108), u"pr\u00f8ve");
    EXPECT_EQ(NameOf(*processes, 109), std::nullopt) << "an ended process waiting for its parent has closed";
    EXPECT_EQ(NameOf(*processes, 110), u"runc");
    EXPECT_EQ(NameOf(*processes, 111), u"helper");
}

// Names are learnt once and kept, but a program that replaces itself (exec) is named anew: at its next look while it
// is new, and in turn among the others later; a process that is gone is forgotten, and a number used again is a
// new process, even when it is reused between two listings.
TEST(ProcessLister, KeepsWhatItLearntButNamesAReplacedProgramAnew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const auto runs = [&root](int pid, const std::string &program) {
        const fs::path p = root / std::to_string(pid);
        fs::create_directories(p);
        fs::remove(p / "exe");
        fs::create_symlink("/usr/bin/" + program, p / "exe");
    };
    const auto wants = [](std::u16string_view wanted) {
        return [wanted](std::u16string_view name) { return name == wanted; };
    };
    for (int pid = 202; pid < 260; ++pid)
        runs(pid, "other");
    auto lister = CreateProcessLister(root);
    ASSERT_TRUE(lister->ListProcesses());

    runs(201, "launcher-script");
    ASSERT_EQ(NameOf(*lister->ListProcesses(), 201), u"launcher-script");
    runs(201, "editor"); // the launcher replaced itself right after it started
    EXPECT_EQ(lister->AnyRunning(wants(u"editor")), true) << "a new process is named again at its next look";

    // Old now: a replacement is learnt in turn, within a hundred listings.
    for (int look = 0; look < 3; ++look)
        ASSERT_TRUE(lister->ListProcesses());
    runs(230, "editor");
    int looks = 0;
    while (looks < 100 && !NameOf(*lister->ListProcesses(), 230).value_or(u"").starts_with(u"editor"))
        ++looks;
    EXPECT_LT(looks, 100);
    EXPECT_GT(looks, 0) << "named anew at once: nothing is kept";

    fs::remove_all(root / "230");
    EXPECT_EQ(NameOf(*lister->ListProcesses(), 230), std::nullopt);
    runs(230, "player");
    EXPECT_EQ(NameOf(*lister->ListProcesses(), 230), u"player") << "a number seen again is a new process";

    // A number reused between two listings: the directory is another one (its inode tells), the process new.
    for (int look = 0; look < 3; ++look)
        ASSERT_TRUE(lister->ListProcesses());
    runs(1230, "viewer");
    fs::remove_all(root / "230");
    fs::rename(root / "1230", root / "230");
    EXPECT_EQ(NameOf(*lister->ListProcesses(), 230), u"viewer") << "a reused number is a new process";
    EXPECT_EQ(lister->AnyRunning(wants(u"nothing-like-it")), false);
}

TEST(ProcessLister, WithoutAProcessTreeThereIsNoSnapshot)
{
    EXPECT_FALSE(CreateProcessLister("/nonexistent/corvane-proc")->ListProcesses());
    EXPECT_FALSE(
        CreateProcessLister("/nonexistent/corvane-proc")->AnyRunning([](std::u16string_view) { return true; }));
}

TEST(ProcessLister, ExistenceNeverAddressesProcessGroups)
{
    auto lister = CreateProcessLister();
    EXPECT_TRUE(lister->ProcessExists(::getpid()));
    EXPECT_TRUE(lister->ProcessExists(1)) << "init exists even when it belongs to another user";
    // kill() would read 0 as the own process group and -1 as every process.
    for (const std::int64_t pid :
         {std::int64_t{0}, std::int64_t{-1}, -std::int64_t{::getpid()}, std::int64_t{INT_MAX} + 1})
        EXPECT_FALSE(lister->ProcessExists(pid)) << pid;
}

// The real /proc: a program with a name longer than the kernel's 15-character command name is listed
// under its full executable name while it runs, and no more once it has ended.
TEST(ProcessListerSystem, SeesAStartedProgramByItsFullNameUntilItEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::u16string name = u"corvane-lister-test-sleeper";
    const QString program = dir.filePath(QString::fromStdU16String(name));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    QProcess sleeper;
    sleeper.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const std::int64_t pid = sleeper.processId();

    auto lister = CreateProcessLister();
    const auto running = lister->ListProcesses();
    ASSERT_TRUE(running);
    EXPECT_EQ(NameOf(*running, pid), name);
    EXPECT_EQ(NameOf(*running, ::getpid()),
              fs::path(QCoreApplication::applicationFilePath().toStdString()).filename().u16string());
    EXPECT_TRUE(lister->ProcessExists(pid));

    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    const auto after = lister->ListProcesses();
    ASSERT_TRUE(after);
    EXPECT_FALSE(std::any_of(after->begin(), after->end(), [&name](const ProcessEntry &p) { return p.name == name; }));
    EXPECT_FALSE(lister->ProcessExists(pid));
}

// The real /proc: a process found by AnyRunning is watched, and its end is told from the event loop at once, without
// another listing; one that was only listed, or after StopWatching, is not.
TEST(ProcessListerSystem, TellsTheEndOfAFoundProgramAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("corvane-watch-test-sleeper"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    const auto isSleeper = [](std::u16string_view name) { return name == u"corvane-watch-test-sleeper"; };

    auto lister = CreateProcessLister();
    int ended = 0;
    lister->WhenWatchedEnds([&ended] { ++ended; });
    const auto waitForEnd = [&ended](int count, int milliseconds = 5000) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (ended >= count)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return ended >= count;
    };

    QProcess first;
    QProcess second;
    first.start(program, {QStringLiteral("60")});
    second.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_EQ(lister->AnyRunning(isSleeper), true);

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    EXPECT_TRUE(waitForEnd(1)) << "the end of a found process is told";
    EXPECT_EQ(ended, 1) << "the other one runs on";
    EXPECT_EQ(lister->AnyRunning(isSleeper), true);

    lister->StopWatching();
    ::kill(static_cast<pid_t>(second.processId()), SIGKILL);
    ASSERT_TRUE(second.waitForFinished());
    EXPECT_FALSE(waitForEnd(2, 500)) << "nothing is told once the watching stopped";
    first.waitForFinished();
    EXPECT_EQ(lister->AnyRunning(isSleeper), false);
}

// The real /proc: while a watched process runs a wanted program the others need no look; once it has replaced
// itself with another program (exec) it no longer counts, and an instance started meanwhile is found and watched.
TEST(ProcessListerSystem, LooksBeyondTheWatchedOnlyOnceNoneRunsAWantedProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shell = dir.filePath(QStringLiteral("corvane-watch-test-shell"));
    const QString napper = dir.filePath(QStringLiteral("corvane-watch-test-napper"));
    for (const auto &[from, to] :
         {std::pair{QStringLiteral("/bin/sh"), shell}, std::pair{QStringLiteral("/bin/sleep"), napper}}) {
        ASSERT_TRUE(QFile::copy(from, to));
        ASSERT_TRUE(QFile::setPermissions(to, QFile::ReadOwner | QFile::ExeOwner));
    }
    const auto wanted = [](std::u16string_view name) {
        return name == u"corvane-watch-test-shell" || name == u"corvane-watch-test-napper";
    };
    const auto exeOf = [](const QProcess &process) {
        std::error_code error;
        return fs::read_symlink("/proc/" + std::to_string(process.processId()) + "/exe", error);
    };

    auto lister = CreateProcessLister();
    QProcess first;
    first.start(shell, {QStringLiteral("-c"), QStringLiteral("read line; exec /bin/sleep 60")});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_EQ(lister->AnyRunning(wanted), true);
    EXPECT_TRUE(lister->FoundAreWatched());

    QProcess later;
    later.start(napper, {QStringLiteral("60")});
    ASSERT_TRUE(later.waitForStarted());
    EXPECT_EQ(lister->AnyRunning(wanted), true);

    first.write("go\n");
    ASSERT_TRUE(first.waitForBytesWritten());
    for (int i = 0; i < 500 && exeOf(first) != fs::path("/bin/sleep") && exeOf(first) != fs::path("/usr/bin/sleep");
         ++i)
        QThread::msleep(10);
    ASSERT_NE(exeOf(first).filename(), fs::path("corvane-watch-test-shell")) << "the shell replaced itself";
    EXPECT_EQ(lister->AnyRunning(wanted), true) << "the instance started meanwhile";
    EXPECT_TRUE(lister->FoundAreWatched());

    later.kill();
    ASSERT_TRUE(later.waitForFinished());
    EXPECT_EQ(lister->AnyRunning(wanted), false) << "the replaced program does not count";
    first.kill();
    first.waitForFinished();
}

} // namespace
} // namespace corvane::platform
