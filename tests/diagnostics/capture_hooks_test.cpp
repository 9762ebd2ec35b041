// The throw hook, the stack recorded at each throw and the address mapping, without the recorder above them.

#include "platform/exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using ::testing::HasSubstr;

// What the notifier saw for one throw: type name and message as plain text, the throwing thread
// and the raise address.
struct Seen
{
    std::string type;
    std::optional<std::string> message;
    std::thread::id thread;
    std::uintptr_t raiseAddress = 0;
};

// Converts each UTF-16 code unit to a char, which keeps ASCII names and messages intact for
// comparison.
std::string Narrow(const std::u16string &text)
{
    return {text.begin(), text.end()};
}

// Installs the hook with one notifier that keeps what it is told, and takes both away again.
class HookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hooks are installed before the notifier that depends on them.
        ASSERT_TRUE(platform::InstallExceptionHooks());
        m_id = platform::AddExceptionNotifier([this](const platform::ThrownException &thrown) {
            // Notifiers can run on any throwing thread, so m_seen is guarded by the same mutex
            // TakeSeen uses.
            std::lock_guard lock(m_mutex);
            Seen seen{Narrow(platform::TypeName(*thrown.type)), std::nullopt, std::this_thread::get_id(),
                      thrown.raiseAddress};
            if (const auto message = platform::ExceptionMessage(thrown))
                seen.message = Narrow(*message);
            m_seen.push_back(seen);
            // Runs after the throw is stored, so a test can throw from inside the notifier.
            if (m_extra)
                m_extra();
        });
    }
    void TearDown() override
    {
        // Removed in the reverse order of SetUp.
        platform::RemoveExceptionNotifier(m_id);
        platform::RemoveExceptionHooks();
    }

    std::vector<Seen> TakeSeen()
    {
        std::lock_guard lock(m_mutex);
        // Empties the list, so each check sees only throws made since the last call.
        return std::exchange(m_seen, {});
    }

    std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::function<void()> m_extra;
    int m_id = 0;
};

// std::exception as the second base: its part does not start where the object does.
struct Tagged
{
    int tag = 7;
};
// With Tagged first, the std::logic_error part sits at an offset, so the message is found only if
// the object pointer is adjusted.
struct SecondBase : Tagged, std::logic_error
{
    SecondBase() : std::logic_error("second base") {}
};

TEST_F(HookTest, NotifierGetsTypeAndMessageOfWhatIsThrown)
{
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        std::string type;
        std::optional<std::string> message;
    };
    // Each case throws once; an int or a string literal gives a type name but no message, and the
    // out_of_range text is the one libstdc++ composes for vector::at.
    const std::vector<Case> cases{
        {"standard exception", [] { throw std::runtime_error("plain"); }, "std::runtime_error", "plain"},
        {"std::exception not the first base", [] { throw SecondBase(); }, "corvane::(anonymous namespace)::SecondBase",
         "second base"},
        {"not an exception class", [] { throw 42; }, "int", std::nullopt},
        {"a text", [] { throw "text"; }, "char const*", std::nullopt},
        {"thrown inside the standard library",
         [] {
             std::vector<int> empty;
             (void)empty.at(3);
         },
         "std::out_of_range", "vector::_M_range_check: __n (which is 3) >= this->size() (which is 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
        } catch (...) {
        }
        // Exactly one notification per case, since the list is emptied each time.
        const std::vector<Seen> seen = TakeSeen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, c.type);
        EXPECT_EQ(seen[0].message, c.message);
        EXPECT_NE(seen[0].raiseAddress, 0u);
    }
}

TEST_F(HookTest, ThrowsOnOtherThreadsAreSeenThere)
{
    std::thread::id worker;
    std::thread thread([&worker] {
        worker = std::this_thread::get_id();
        try {
            throw std::domain_error("worker");
        } catch (const std::exception &) {
        }
    });
    thread.join();
    const std::vector<Seen> seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    // The notifier ran on the worker thread itself.
    EXPECT_EQ(seen[0].thread, worker);
    EXPECT_EQ(seen[0].message, "worker");
}

TEST_F(HookTest, ThrowInsideANotifierIsNotNotifiedAndDoesNotReplaceTheOriginal)
{
    // Inside the notifier, one exception is thrown and caught and then another escapes; neither
    // may be notified or replace the original.
    m_extra = [] {
        try {
            throw std::logic_error("inside the notifier, caught there");
        } catch (const std::exception &) {
        }
        throw std::logic_error("escaping the notifier");
    };
    bool caughtOriginal = false;
    try {
        throw std::overflow_error("original");
    } catch (const std::overflow_error &error) {
        caughtOriginal = std::string(error.what()) == "original";
    } catch (...) {
    }
    EXPECT_TRUE(caughtOriginal);
    const std::vector<Seen> seen = TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "original");
}

TEST_F(HookTest, RemovedNotifierAndCountedHooks)
{
    // A second installer going away leaves the first one's hook working.
    ASSERT_TRUE(platform::InstallExceptionHooks());
    // A second install and one removal: the count keeps the first installation's hook working.
    platform::RemoveExceptionHooks();
    try {
        throw std::runtime_error("still hooked");
    } catch (...) {
    }
    EXPECT_EQ(TakeSeen().size(), 1u);

    // The new notifier is added before the test's own is removed, and m_id switches so TearDown
    // removes the new one.
    const int second = platform::AddExceptionNotifier([](const platform::ThrownException &) {});
    platform::RemoveExceptionNotifier(m_id);
    m_id = second;
    try {
        throw std::runtime_error("nobody listens");
    } catch (...) {
    }
    EXPECT_TRUE(TakeSeen().empty());
}

[[gnu::noinline]] void ThrowForTheStack(int &throwLine)
{
    // The throw is on the next line, which the located top frame must report.
    throwLine = __LINE__ + 1;
    throw std::runtime_error("stack");
}

TEST(StackTrackingTest, StackStartsAtTheThrowAndOnlyWhileTracking)
{
    int throwLine = 0;
    // Stacks are recorded only between start and stop.
    platform::StartStackTracking();
    try {
        ThrowForTheStack(throwLine);
    } catch (...) {
    }
    const auto tracked = platform::LastExceptionStack();
    platform::StopStackTracking();
    ASSERT_TRUE(tracked.has_value());
    ASSERT_GE(tracked->size(), 2u);
    // The first frame is the throw inside ThrowForTheStack; the second is its caller, this test.
    const platform::CodeLocation top = platform::LocateCodeAddress(tracked->front());
    EXPECT_THAT(Narrow(top.procedure), HasSubstr("ThrowForTheStack"));
    EXPECT_EQ(top.line, throwLine);
    EXPECT_EQ(top.file.filename(), "capture_hooks_test.cpp");
    const platform::CodeLocation caller = platform::LocateCodeAddress((*tracked)[1]);
    EXPECT_THAT(Narrow(caller.procedure), HasSubstr("StackStartsAtTheThrowAndOnlyWhileTracking"));

    try {
        ThrowForTheStack(throwLine);
    } catch (...) {
    }
    EXPECT_FALSE(platform::LastExceptionStack().has_value())
        << "an exception thrown while nothing tracks has no stack, not the one before it";
}

TEST(StackTrackingTest, EachThreadKeepsItsOwnLastStack)
{
    platform::StartStackTracking();
    try {
        throw std::runtime_error("main");
    } catch (...) {
    }
    bool workerHasNone = false;
    // The worker has no last stack even while the main thread has one, so stacks are kept per
    // thread.
    std::thread([&workerHasNone] { workerHasNone = !platform::LastExceptionStack().has_value(); }).join();
    EXPECT_TRUE(platform::LastExceptionStack().has_value());
    platform::StopStackTracking();
    EXPECT_TRUE(workerHasNone);
}

TEST(CodeOffsetTextTest, AtLeastEightUpperCaseDigits)
{
    // Uppercase hex padded to eight digits, with longer values kept whole: 0x1a2b gives 00001A2B,
    // 0xabcdef012 gives nine digits.
    const std::vector<std::pair<std::uintptr_t, std::u16string>> cases{
        {0x0, u"00000000"},
        {0x1a2b, u"00001A2B"},
        {0xdeadbeef, u"DEADBEEF"},
        {0xabcdef012, u"ABCDEF012"},
    };
    for (const auto &[offset, text] : cases)
        EXPECT_EQ(platform::CodeOffsetText(offset), text) << offset;
}

} // namespace
} // namespace corvane
