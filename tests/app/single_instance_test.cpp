// The single-instance token: one holder per session, released when the holder ends however it ends, awaited
// when asked to, and kept in a folder only its user can enter.

#include "platform/single_instance.h"
#include "helpers/dbus_mock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace corvane::test {
namespace {

// The token's name is also the name of the file it leaves in the runtime folder, as the first test
// checks.
const std::u16string TokenName = u"CorvaneShutdownSRV";

class SingleInstanceTest : public ::testing::Test
{
protected:
    // Each test points XDG_RUNTIME_DIR at its own empty temporary folder, so no token from an
    // earlier test is found there.
    void SetUp() override
    {
        // If the temporary folder could not be made, the test stops before the variable is pointed
        // at it.
        ASSERT_TRUE(m_runtime.isValid());
        m_runtimeVariable.emplace("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    QTemporaryDir m_runtime;
    // Kept in an optional so that a test can emplace a different value over it, as the fallback
    // test does with an empty one.
    std::optional<ScopedEnvironmentVariable> m_runtimeVariable;
};

TEST_F(SingleInstanceTest, OnlyOneHolderAtATimeAndTheTokenReturnsWhenReleased)
{
    // The first caller gets Acquired, and the returned result owns the token for as long as it
    // lives.
    platform::InstanceTokenResult first = platform::AcquireInstanceToken(TokenName);
    ASSERT_EQ(first.status, platform::InstanceTokenStatus::Acquired);
    EXPECT_TRUE(QFile::exists(m_runtime.path() + u"/CorvaneShutdownSRV"_s));

    // A second attempt from the same process is refused with a null token, so holding is not
    // counted per process.
    const platform::InstanceTokenResult second = platform::AcquireInstanceToken(TokenName);
    EXPECT_EQ(second.status, platform::InstanceTokenStatus::HeldElsewhere);
    EXPECT_EQ(second.token, nullptr);
    EXPECT_EQ(platform::AcquireInstanceToken(u"AnotherToken"_s.toStdU16String()).status,
              platform::InstanceTokenStatus::Acquired)
        << "tokens of other names are independent";

    // Resetting the owning pointer is what lets go of the token; the next plain attempt succeeds
    // at once.
    first.token.reset();
    EXPECT_EQ(platform::AcquireInstanceToken(TokenName).status, platform::InstanceTokenStatus::Acquired);
}

TEST_F(SingleInstanceTest, AWaitingStartGetsTheTokenOnceTheHolderLetsGo)
{
    platform::InstanceTokenResult holder = platform::AcquireInstanceToken(TokenName);
    ASSERT_EQ(holder.status, platform::InstanceTokenStatus::Acquired);
    // The other thread lets go after 300 ms, while the main thread is already blocked inside the
    // waiting attempt below.
    std::thread release([&holder] {
        std::this_thread::sleep_for(300ms);
        holder.token.reset();
    });
    // With a timeout the call waits for the token to come free instead of answering HeldElsewhere
    // at once; here it returns long before 20 s.
    const platform::InstanceTokenResult waiting = platform::AcquireInstanceToken(TokenName, 20s);
    release.join();
    EXPECT_EQ(waiting.status, platform::InstanceTokenStatus::Acquired);
}

TEST_F(SingleInstanceTest, AWaitingStartGivesUpWhenTheHolderStays)
{
    const platform::InstanceTokenResult holder = platform::AcquireInstanceToken(TokenName);
    ASSERT_EQ(holder.status, platform::InstanceTokenStatus::Acquired);
    // The holder stays alive to the end of the test, so a 200 ms wait ends as HeldElsewhere, not
    // Failed.
    EXPECT_EQ(platform::AcquireInstanceToken(TokenName, 200ms).status, platform::InstanceTokenStatus::HeldElsewhere);
}

TEST_F(SingleInstanceTest, AKilledHolderNeverBlocksTheNextStart)
{
    // The pipe makes the parent wait until the child has tried for the token, so the parent's own
    // attempt comes strictly after it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the token, reports the outcome as one byte, then sleeps in pause until it is
    // killed, never letting go itself.
    if (child == 0) {
        const platform::InstanceTokenResult held = platform::AcquireInstanceToken(TokenName);
        const char answer = held.status == platform::InstanceTokenStatus::Acquired ? '1' : '0';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    // This blocks until the child writes; because the parent closed its write end, a child that
    // died first gives 0 here and fails the test.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, '1');
    EXPECT_EQ(platform::AcquireInstanceToken(TokenName).status, platform::InstanceTokenStatus::HeldElsewhere);

    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping ensures the child is gone before the retry. SIGKILL gave it no chance to let go, so
    // only its ending can have freed the token.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(platform::AcquireInstanceToken(TokenName).status, platform::InstanceTokenStatus::Acquired);
}

TEST_F(SingleInstanceTest, AProgramStartedByTheHolderDoesNotInheritTheToken)
{
    platform::InstanceTokenResult holder = platform::AcquireInstanceToken(TokenName);
    ASSERT_EQ(holder.status, platform::InstanceTokenStatus::Acquired);
    // A browser the program opens runs on after the program has ended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child turns into sleep for 30 s; exit code 127 is reached only if the exec fails.
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // The token is released here while sleep still runs, so a descriptor inherited across the exec
    // would make the wait below run out.
    holder.token.reset();
    // The child holds a copy of the descriptor until it has started the other program.
    EXPECT_EQ(platform::AcquireInstanceToken(TokenName, 10s).status, platform::InstanceTokenStatus::Acquired);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheTokenLivesInAPrivateFolderOfTheUser)
{
    // An empty XDG_RUNTIME_DIR counts as no runtime folder. The token folder then falls back to
    // /tmp, named by the effective user id, for example ending in -1000 for user 1000.
    m_runtimeVariable.emplace("XDG_RUNTIME_DIR", QByteArray());
    const std::filesystem::path folder = platform::InstanceTokenFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, std::filesystem::path("/tmp/corvane-shutdown-" + std::to_string(::geteuid())));
    struct stat info
    {};
    // lstat, not stat, so a symbolic link in the folder's place would not pass as a directory.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner's bits may be set: read, write and enter, 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // A folder others may enter could hand the token to whoever prepared it: it is refused.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // With mode 0755 the folder is refused: the folder lookup gives an empty path and the attempt
    // reports Failed rather than HeldElsewhere.
    EXPECT_TRUE(platform::InstanceTokenFolder().empty());
    EXPECT_EQ(platform::AcquireInstanceToken(TokenName).status, platform::InstanceTokenStatus::Failed);
    // The fallback path is the same for every run by this user, so its mode is put back for later
    // runs.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
}

} // namespace
} // namespace corvane::test
