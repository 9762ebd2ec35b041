/*
 * Checks the conversion of local moments to day counts from midnight of 30 December 1899, where
 * the fraction is the time of day, together with the round trip back. It also checks that
 * OneSecond is a day's 86400th part and that the fake clock stands still until advanced.
 */
#include "engine/datetime.h"
#include "helpers/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace corvane {
namespace {

struct DateCase
{
    int year, month, day, hours, minutes, seconds;
    double expected;
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.year << '-' << c.month << '-' << c.day << ' ' << c.hours << ':' << c.minutes << ':' << c.seconds;
}

class DateTimeConversion : public ::testing::TestWithParam<DateCase>
{};

TEST_P(DateTimeConversion, LocalMomentBecomesDaysSince1899)
{
    const DateCase c = GetParam();
    const auto moment = test::LocalMoment(c.year, c.month, c.day, c.hours, c.minutes, c.seconds);
    EXPECT_NEAR(ToDateTime(moment), c.expected, 1e-9);
    EXPECT_EQ(FromDateTime(ToDateTime(moment)), moment);
}

// 2026-12-12 is day 46368, and 14:30 adds 14.5 / 24 of a day.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeConversion,
                         ::testing::Values(DateCase{1899, 12, 30, 0, 0, 0, 0.0}, DateCase{1899, 12, 31, 12, 0, 0, 1.5},
                                           DateCase{2000, 1, 1, 0, 0, 0, 36526.0},
                                           DateCase{2026, 12, 12, 14, 30, 0, 46368.0 + 14.5 / 24.0}));

TEST(DateTime, OneSecondIsADayOver86400)
{
    EXPECT_NEAR(OneSecond * 86400.0, 1.0, 1e-12);
    const auto start = test::LocalMoment(2026, 3, 1, 8, 0, 0);
    EXPECT_NEAR(ToDateTime(start + std::chrono::seconds(600)) - ToDateTime(start), 600 * OneSecond, 1e-9);
}

TEST(DateTime, FakeClockMovesOnlyWhenTold)
{
    test::FakeClock clock(test::LocalMoment(2026, 5, 4, 23, 59, 59));
    const TDateTime before = Now(clock);
    EXPECT_EQ(Now(clock), before);
    clock.Advance(std::chrono::seconds(1));
    // One second after 23:59:59 is midnight of the next day: the whole number after before's
    // floor.
    EXPECT_NEAR(Now(clock), std::floor(before) + 1.0, 1e-9);
}

} // namespace
} // namespace corvane
