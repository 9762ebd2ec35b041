// Idle time from GetLastInputInfo.
#include "platform/idle.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(IdleTimeWindows, GrowsWhileNoInputArrives)
{
    const auto source = CreateIdleTimeSource();
    const std::optional<std::chrono::milliseconds> first = source->SinceLastInput();
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, 0ms);
    std::this_thread::sleep_for(300ms);
    const std::optional<std::chrono::milliseconds> second = source->SinceLastInput();
    ASSERT_TRUE(second.has_value());
    // The tick count moves in steps of up to 16 ms.
    EXPECT_GE(*second - *first, 250ms);
}

} // namespace
} // namespace corvane::platform
