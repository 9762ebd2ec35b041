/*
 * Tests TBrixRegistry, a registry-style wrapper, against a real file-backed
 * platform::RegistryStore kept in a temporary folder. ScriptedStore forwards every call to a store
 * opened on that file. It logs creates, writes and deletes into `calls` and hands out queued write
 * failures, so a test can check the exact order of store calls the wrapper makes. Some tests build
 * the wrapper on m_store and inspect the same object. Others build it from the file path, which
 * opens a second store on the same file that m_store must then agree with.
 */
#include "support/registry_wrapper.h"

#include <QString>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace Qt::Literals::StringLiterals;
using platform::RegistryResult;
using platform::RegistryStatus;
using platform::RegistryValue;
using platform::RegistryValueType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The real file store, with failures the test asks for and a record of the changes made through it.
class ScriptedStore final : public platform::RegistryStore
{
public:
    // The real store is opened here and owned through m_real for the life of this object.
    explicit ScriptedStore(const std::filesystem::path &file) : m_real(platform::OpenRegistryStore(file)) {}

    // Reads and key checks are passed through without being logged, so `calls` holds only the
    // changes the wrapper attempted.
    bool KeyExists(const std::u16string &key) override { return m_real->KeyExists(key); }
    RegistryResult CreateKey(const std::u16string &key) override
    {
        calls.push_back("create");
        return m_real->CreateKey(key);
    }
    std::optional<RegistryValue> ReadValue(const std::u16string &key, const std::u16string &name) override
    {
        return m_real->ReadValue(key, name);
    }
    RegistryResult WriteValue(const std::u16string &key, const std::u16string &name,
                              const RegistryValue &value) override
    {
        // A write is logged even when it is made to fail, so a failed attempt still shows up in
        // the recorded order.
        calls.push_back("write");
        // Queued failures are used front first, one per write, and a failed write never reaches
        // the real store, so the stored value stays as it was.
        if (!writeFailures.empty()) {
            const RegistryResult failure = writeFailures.front();
            writeFailures.pop_front();
            return failure;
        }
        return m_real->WriteValue(key, name, value);
    }
    RegistryResult DeleteValue(const std::u16string &key, const std::u16string &name) override
    {
        calls.push_back("delete");
        return m_real->DeleteValue(key, name);
    }
    std::vector<std::u16string> ValueNames(const std::u16string &key) override { return m_real->ValueNames(key); }
    std::vector<std::u16string> SubKeyNames(const std::u16string &key) override { return m_real->SubKeyNames(key); }
    // Answers from the flag rather than the real store, so the wrapper can be shown a read-only
    // store while the test still changes the file through m_store.
    bool IsWritable() override { return writable; }
    std::vector<std::u16string> TakeProblems() override { return m_real->TakeProblems(); }

    // Results handed out in order to the next writes, before any write is allowed through.
    std::deque<RegistryResult> writeFailures;
    // Names of the changing calls in the order the wrapper made them; tests clear this before the
    // step they check.
    std::vector<std::string> calls;
    bool writable = true;

private:
    std::unique_ptr<platform::RegistryStore> m_real;
};

// The message text of these results is what the wrapper's exceptions are expected to carry after
// "Failed to set data for '<name>' ".
const RegistryResult IoError{RegistryStatus::Failed, EIO, u"Input/output error"};
const RegistryResult Denied{RegistryStatus::AccessDenied, EACCES, u"Permission denied"};

class RegistryWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::filesystem::path StoreFile() const { return std::filesystem::path(m_dir.path().toStdString()) / "reg"; }

    QTemporaryDir m_dir;
    // Built after m_dir because members initialise in declaration order, so the temporary folder
    // exists before the store file is opened inside it.
    ScriptedStore m_store{StoreFile()};
};

TEST_F(RegistryWrapperTest, RelativeKeysOpenBelowTheCurrentKeyAndAbsoluteOnesBelowTheRoot)
{
    struct Step
    {
        const char *what;
        QString key;
        bool canCreate;
        bool opened;
        QString currentPath;     // as the caller sees it
        std::u16string storeKey; // the key the store must now hold
    };
    // Steps run in order on one wrapper, each starting from the key the previous step left
    // current. For example, "B" after "Software\A" gives "Software\A\B". A trailing backslash
    // stays in CurrentPath but not in the store key. An empty key then adds a second backslash to
    // CurrentPath while the store key is unchanged.
    const std::vector<Step> steps = {
        {"missing, no create", u"Software\\A"_s, false, false, u""_s, u""},
        {"created from nothing", u"Software\\A"_s, true, true, u"Software\\A"_s, u"Software\\A"},
        {"relative to it", u"B"_s, true, true, u"Software\\A\\B"_s, u"Software\\A\\B"},
        {"absolute", u"\\Software\\C"_s, true, true, u"Software\\C"_s, u"Software\\C"},
        {"missing relative, no create", u"Missing"_s, false, false, u"Software\\C"_s, u"Software\\C"},
        {"relative with trailing backslash", u"Ostrelware\\System Manager\\"_s, true, true,
         u"Software\\C\\Ostrelware\\System Manager\\"_s, u"Software\\C\\Ostrelware\\System Manager"},
        {"empty key opens the current one", u""_s, true, true, u"Software\\C\\Ostrelware\\System Manager\\\\"_s,
         u"Software\\C\\Ostrelware\\System Manager"},
        {"root", u"\\"_s, true, true, u""_s, u""},
        {"existing, no create", u"\\Software\\A\\B"_s, false, true, u"Software\\A\\B"_s, u"Software\\A\\B"},
    };
    TBrixRegistry registry(m_store);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(registry.OpenKey(step.key, step.canCreate), step.opened);
        EXPECT_EQ(registry.Opened(), step.opened);
        EXPECT_EQ(registry.CurrentPath(), step.currentPath);
        // Checked even when the open fails, since storeKey then names the key still current, or
        // the root with an empty name.
        EXPECT_TRUE(m_store.KeyExists(step.storeKey));
        if (step.opened) {
            // Writing through the wrapper proves it targets storeKey. The value is deleted again
            // so the next step cannot find a leftover.
            registry.WriteInteger(u"Here"_s, 1);
            EXPECT_TRUE(m_store.ReadValue(step.storeKey, u"Here"));
            m_store.DeleteValue(step.storeKey, u"Here");
        }
    }
    // Opening "nothing" with create never made a key of its own.
    EXPECT_THAT(m_store.SubKeyNames(u"Software\\C\\Ostrelware\\System Manager"), IsEmpty());

    // Closing clears both the key and the path, and a second close is harmless. The following
    // relative open of "D" then lands directly below the root.
    registry.CloseKey();
    EXPECT_FALSE(registry.CurrentKey().has_value());
    EXPECT_TRUE(registry.CurrentPath().isEmpty());
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey(u"D"_s, true));
    EXPECT_EQ(registry.CurrentPath(), u"D"_s);
    EXPECT_TRUE(m_store.KeyExists(u"D"));
}

// KeyExists resolves relative names below the current key and leading-backslash names below the
// root, and it matches names regardless of case.
TEST_F(RegistryWrapperTest, KeyExistsLeavesTheCurrentKeyAndTheAccessMaskAlone)
{
    TBrixRegistry registry(m_store);
    ASSERT_TRUE(registry.OpenKey(u"Software\\A\\B"_s, true));
    ASSERT_TRUE(registry.OpenKey(u"\\Software\\A"_s, false));
    // The value is only compared at the end, to show KeyExists does not change the mask.
    registry.SetAccess(0x1234);

    EXPECT_TRUE(registry.KeyExists(u"B"_s));
    EXPECT_TRUE(registry.KeyExists(u"b"_s));
    EXPECT_FALSE(registry.KeyExists(u"Software"_s)) << "relative to Software\\A";
    EXPECT_TRUE(registry.KeyExists(u"\\Software"_s));
    EXPECT_FALSE(registry.KeyExists(u"\\Nothing"_s, true));

    // The current key also stays put, which the later write into Software\A confirms.
    EXPECT_EQ(registry.Access(), 0x1234u);
    EXPECT_EQ(registry.CurrentPath(), u"Software\\A"_s);
    registry.WriteString(u"Still"_s, u"here"_s);
    EXPECT_EQ(m_store.ReadValue(u"Software\\A", u"Still"), (RegistryValue{RegistryValueType::String, u"here", 0}));
}

// With the store reporting itself unwritable, OpenKey fails with LastError EACCES even without
// create, and create makes no key. OpenKeyReadOnly still succeeds.
TEST_F(RegistryWrapperTest, AStoreThatTakesNoChangesStillOpensForReading)
{
    ASSERT_TRUE(m_store.CreateKey(u"Software\\A").ok());
    m_store.writable = false;
    TBrixRegistry registry(m_store);

    EXPECT_FALSE(registry.OpenKey(u"Software\\A"_s, false));
    EXPECT_EQ(registry.LastError(), static_cast<std::uint32_t>(EACCES));
    EXPECT_FALSE(registry.OpenKey(u"Software\\New"_s, true));
    EXPECT_FALSE(m_store.KeyExists(u"Software\\New"));

    // The mask is cleared first so the check below shows that the read-only open raised it to
    // KEY_FULL.
    registry.SetAccess(0);
    ASSERT_TRUE(registry.OpenKeyReadOnly(u"Software\\A"_s));
    EXPECT_EQ(registry.CurrentPath(), u"Software\\A"_s);
    EXPECT_EQ(registry.Access(), TBrixRegistry::KEY_FULL) << "widened for later operations";
    // A failed read-only open leaves nothing opened but keeps the widened mask.
    EXPECT_FALSE(registry.OpenKeyReadOnly(u"\\Missing"_s));
    EXPECT_FALSE(registry.Opened());
    EXPECT_EQ(registry.Access(), TBrixRegistry::KEY_FULL);
}

TEST_F(RegistryWrapperTest, ValuesKeepTheirTypesAcrossStores)
{
    {
        // This wrapper opens its own store on the file and is destroyed at the end of the block,
        // before m_store and a fresh wrapper read the file back.
        TBrixRegistry registry(StoreFile());
        ASSERT_TRUE(registry.OpenKey(u"Software\\Ostrelware\\System Manager"_s, true));
        registry.WriteString(u"Language"_s, u"deutsch.lng"_s);
        registry.WriteString(u"Empty"_s, QString());
        registry.PutString(TBrixRegistry::REG_EXPAND_SZ, u"Path"_s, u"%HOME%\\x"_s);
        registry.WriteInteger(u"Negative"_s, -1);
        registry.WriteBool(u"On"_s, true);
        registry.WriteBool(u"Off"_s, false);
        // Type 7 is rejected with an exception, and the later ValueExists check confirms no
        // "Multi" value was stored.
        EXPECT_THROW(registry.PutString(7, u"Multi"_s, u"x"_s), ERegistryException);
    }
    EXPECT_EQ(m_store.ReadValue(u"Software\\Ostrelware\\System Manager", u"Path"),
              (RegistryValue{RegistryValueType::ExpandString, u"%HOME%\\x", 0}));
    // Booleans are stored as DWord values, with true as 1.
    EXPECT_EQ(m_store.ReadValue(u"Software\\Ostrelware\\System Manager", u"On"),
              (RegistryValue{RegistryValueType::DWord, {}, 1}));

    TBrixRegistry registry(StoreFile());
    // The path is given in lower case to show key lookup ignores case.
    ASSERT_TRUE(registry.OpenKeyReadOnly(u"software\\ostrelware\\system manager"_s));
    EXPECT_EQ(registry.ReadString(u"Language"_s), u"deutsch.lng"_s);
    EXPECT_EQ(registry.ReadString(u"Path"_s), u"%HOME%\\x"_s);
    EXPECT_TRUE(registry.ValueExists(u"Empty"_s));
    EXPECT_FALSE(registry.ValueExists(u"Missing"_s));
    EXPECT_FALSE(registry.ValueExists(u"Multi"_s));
    EXPECT_EQ(registry.ReadInteger(u"Negative"_s), -1);
    EXPECT_EQ(registry.ReadBool(u"On"_s), true);
    EXPECT_EQ(registry.ReadBool(u"Off"_s), false);
    // A value of the wrong type reads as absent instead of raising.
    EXPECT_EQ(registry.ReadInteger(u"Language"_s), std::nullopt);
    EXPECT_EQ(registry.ReadString(u"Negative"_s), QString());
    // Names come back in the order they were written. "Multi" is absent because its write raised.
    EXPECT_THAT(registry.GetValueNames(),
                ElementsAre(u"Language"_s, u"Empty"_s, u"Path"_s, u"Negative"_s, u"On"_s, u"Off"_s));
    // Value names also match regardless of case, and a second delete of the same value returns
    // false.
    EXPECT_TRUE(registry.DeleteValue(u"language"_s));
    EXPECT_FALSE(registry.DeleteValue(u"language"_s));
}

TEST_F(RegistryWrapperTest, AFailedWriteIsRetriedOnceAfterDeletingTheValue)
{
    struct Case
    {
        const char *what;
        std::function<void(TBrixRegistry &)> write;
        RegistryValue expected;
    };
    // The integer and boolean cases replace a string value with a DWord, so the retry must work
    // across a change of type.
    const std::vector<Case> cases = {
        {"string",
         [](TBrixRegistry &r) { r.WriteString(u"Value"_s, u"new"_s); },
         {RegistryValueType::String, u"new", 0}},
        {"integer", [](TBrixRegistry &r) { r.WriteInteger(u"Value"_s, 5); }, {RegistryValueType::DWord, {}, 5}},
        {"boolean", [](TBrixRegistry &r) { r.WriteBool(u"Value"_s, true); }, {RegistryValueType::DWord, {}, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh wrapper on the same store, so writing "old" first resets whatever
        // the previous case left behind.
        TBrixRegistry registry(m_store);
        ASSERT_TRUE(registry.OpenKey(u"Software"_s, true));
        registry.WriteString(u"Value"_s, u"old"_s);
        m_store.calls.clear();
        // A single queued failure makes only the first attempt fail. The expected log is: failed
        // write, delete of the old value, successful write.
        m_store.writeFailures = {IoError};

        EXPECT_NO_THROW(c.write(registry));
        EXPECT_THAT(m_store.calls, ElementsAre("write", "delete", "write"));
        EXPECT_EQ(m_store.ReadValue(u"Software", u"Value"), c.expected);
    }
}

TEST_F(RegistryWrapperTest, AWriteThatStillFailsRaisesWithTheFirstFailureAndKeepsTheOldValue)
{
    struct Case
    {
        const char *what;
        std::deque<RegistryResult> failures;
        std::function<void(TBrixRegistry &)> write;
        std::vector<std::string> calls;
        QString message;
    };
    // With two failures the log is write, delete, write, write. Both writes of the new value fail,
    // and since the stored value ends as "old", the fourth write (the first to reach the store)
    // puts the old value back. The message carries the first failure even when the second is
    // Denied. Access denied is neither retried nor preceded by a delete.
    const std::vector<Case> cases = {
        {"string, both attempts fail",
         {IoError, Denied},
         [](TBrixRegistry &r) { r.WriteString(u"Theme"_s, u"new"_s); },
         {"write", "delete", "write", "write"},
         u"Failed to set data for 'Theme' Input/output error"_s},
        {"integer, both attempts fail",
         {IoError, IoError},
         [](TBrixRegistry &r) { r.WriteInteger(u"Theme"_s, 3); },
         {"write", "delete", "write", "write"},
         u"Failed to set data for 'Theme' Input/output error"_s},
        {"string, access denied is not retried",
         {Denied},
         [](TBrixRegistry &r) { r.PutString(TBrixRegistry::REG_EXPAND_SZ, u"Theme"_s, u"new"_s); },
         {"write"},
         u"Failed to set data for 'Theme' Permission denied"_s},
        {"boolean, access denied is not retried",
         {Denied},
         [](TBrixRegistry &r) { r.WriteBool(u"Theme"_s, false); },
         {"write"},
         u"Failed to set data for 'Theme' Permission denied"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TBrixRegistry registry(m_store);
        ASSERT_TRUE(registry.OpenKey(u"Software"_s, true));
        registry.WriteString(u"Theme"_s, u"old"_s);
        m_store.calls.clear();
        m_store.writeFailures = c.failures;
        try {
            c.write(registry);
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException &error) {
            EXPECT_EQ(error.Message(), c.message);
            EXPECT_EQ(QString::fromStdString(error.what()), c.message);
        }
        EXPECT_EQ(m_store.calls, c.calls);
        EXPECT_EQ(m_store.ReadValue(u"Software", u"Theme"), (RegistryValue{RegistryValueType::String, u"old", 0}));
    }

    // A wrapper with no open key raises on a write instead of writing anywhere.
    TBrixRegistry closed(m_store);
    EXPECT_THROW(closed.WriteString(u"Nowhere"_s, u"x"_s), ERegistryException);
}

TEST_F(RegistryWrapperTest, AWriteBeyondTheFileSizeLimitRaisesWithTheSystemsWords)
{
    {
        TBrixRegistry registry(StoreFile());
        ASSERT_TRUE(registry.OpenKey(u"Software"_s, true));
        registry.WriteString(u"Big"_s, u"small"_s);
    }
    const auto size = std::filesystem::file_size(StoreFile());
    // The size limit is set in a forked child so it cannot affect the test process. The child
    // reports through its exit code: 0 for the expected message, 1 for another message, 2 for no
    // exception.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 64 bytes above the current file size, far below what a 100000-character
        // value needs.
        const rlimit limit{size + 64, size + 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TBrixRegistry registry(StoreFile());
        registry.OpenKey(u"Software"_s, false);
        try {
            registry.WriteString(u"Big"_s, QString(100000, u'x'));
        } catch (const ERegistryException &error) {
            std::fprintf(stderr, "%s\n", error.what());
            ::_exit(error.Message() == u"Failed to set data for 'Big' File too large"_s ? 0 : 1);
        }
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // After the failed oversized write the file still holds the old value "small".
    EXPECT_EQ(WEXITSTATUS(status), 0);

    TBrixRegistry registry(StoreFile());
    ASSERT_TRUE(registry.OpenKeyReadOnly(u"Software"_s));
    EXPECT_EQ(registry.ReadString(u"Big"_s), u"small"_s);
}

TEST_F(RegistryWrapperTest, RootsOtherThanTheCurrentUserHoldNoKeys)
{
    ASSERT_TRUE(m_store.CreateKey(u"Software").ok());
    TBrixRegistry registry(m_store);
    ASSERT_TRUE(registry.OpenKey(u"Software"_s, false));
    // Switching the root to LocalMachine drops the current key. Every lookup or open under that
    // root then fails, while the key under the user root stays in the store.
    registry.SetRootKey(RegistryRootKey::LocalMachine);
    EXPECT_FALSE(registry.CurrentKey().has_value());
    EXPECT_FALSE(registry.KeyExists(u"Software"_s));
    EXPECT_FALSE(registry.OpenKey(u"Software"_s, true));
    EXPECT_FALSE(registry.OpenKeyReadOnly(u"Software"_s));
    EXPECT_TRUE(m_store.KeyExists(u"Software"));
}

} // namespace
} // namespace corvane
