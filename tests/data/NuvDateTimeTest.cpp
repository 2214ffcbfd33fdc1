/*
 * Checks calendar arithmetic, date parsing and comparison, with tables of cases that the tests
 * walk in a loop. Weekdays count from Monday as 0, so Wednesday 1 January 2003 is 2. Add leaves
 * its starting date alone, writes the sum into an object the caller passes in, and returns whether
 * the amount was accepted. Equality leaves the weekday out, which is why the tests that care about
 * it compare it on its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NuvDateTime.h"

namespace {

// Century years are leap years when 400 divides them, so February has 29 days in 2000 but 28 in
// 1900 and 2100. Month 13 is not refused: in leap year 2004 it gives 29, the same as February.
TEST(NuvDateTime, DaysInMonthFollowsLeapRule) {
    const struct {
        int month, year, days;
    } cases[] = {{2, 2000, 29}, {2, 2004, 29}, {2, 2100, 28},  {2, 1900, 28},  {2, 2003, 28},
                 {1, 2003, 31}, {4, 2003, 30}, {12, 2003, 31}, {11, 2003, 30}, {13, 2004, 29}};
    for (const auto& c : cases)
        EXPECT_EQ(NuvDateTime::GetDaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
}

// 365 days are 52 weeks and one day, so 1 January moves from 2 in 2003 to 3 in 2004, and 31
// December 2002 steps back to 1.
TEST(NuvDateTime, WeekdayOnBothSidesOfAnchor) {
    const struct {
        int year, month, day, weekday;
    } cases[] = {{2003, 1, 1, 2},   {2004, 1, 1, 3}, {2002, 12, 31, 1}, {2000, 2, 29, 1}, {1970, 1, 1, 3},
                 {2026, 12, 12, 5}, {1900, 1, 1, 0}, {2400, 3, 1, 2},   {1601, 1, 1, 0}};
    for (const auto& c : cases) {
        const NuvDateTime d(c.year, c.month, c.day, 0, 0, 0.0f);
        EXPECT_EQ(d.weekday, c.weekday) << c.year << "-" << c.month << "-" << c.day;
    }
    // Far-off years are computed directly, not year by year.
    EXPECT_LE(NuvDateTime(2000000000, 1, 1, 0, 0, 0.0f).weekday, 6);
    EXPECT_LE(NuvDateTime(-2000000000, 1, 1, 0, 0, 0.0f).weekday, 6);
}

// In the row with 400 days from 31 January 2003, 365 of them reach 31 January 2004, 29 more reach
// 29 February, and the last 6 reach 6 March.
TEST(NuvDateTime, AddCarriesAcrossUnits) {
    const struct {
        NuvDateTime from;
        int days, hours, minutes;
        float seconds;
        NuvDateTime to;
        int weekday;
    } cases[] = {
        {NuvDateTime(2003, 12, 31, 0, 0, 0), 1, 0, 0, 0, NuvDateTime(2004, 1, 1, 0, 0, 0), 3},
        {NuvDateTime(2004, 3, 1, 12, 0, 0), -1, 0, 0, 0, NuvDateTime(2004, 2, 29, 12, 0, 0), 6},
        {NuvDateTime(2003, 3, 1, 0, 0, 0), -1, 0, 0, 0, NuvDateTime(2003, 2, 28, 0, 0, 0), 4},
        {NuvDateTime(2004, 1, 1, 0, 0, 0), -1, 0, 0, 0, NuvDateTime(2003, 12, 31, 0, 0, 0), 2},
        {NuvDateTime(2003, 12, 31, 23, 59, 59.5f), 0, 0, 0, 1.0f, NuvDateTime(2004, 1, 1, 0, 0, 0.5f), 3},
        {NuvDateTime(2003, 1, 1, 22, 30, 0), 0, 1, 90, 0, NuvDateTime(2003, 1, 2, 1, 0, 0), 3},
        {NuvDateTime(2003, 1, 31, 0, 0, 0), 400, 0, 0, 0, NuvDateTime(2004, 3, 6, 0, 0, 0), 5},
        {NuvDateTime(2003, 1, 1, 0, 0, 0), 0, 0, 0, 3600.0f * 24.0f, NuvDateTime(2003, 1, 2, 0, 0, 0), 3},
    };
    for (const auto& c : cases) {
        NuvDateTime out;
        c.from.Add(out, c.days, c.hours, c.minutes, c.seconds);
        EXPECT_TRUE(out == c.to) << out.year << "-" << int(out.month) << "-" << out.day << " "
                                 << int(out.hour) << ":" << int(out.minute) << ":" << out.seconds;
        EXPECT_EQ(out.weekday, c.weekday);
    }
}

TEST(NuvDateTime, AddHandlesEveryAmountInBoundedTime) {
    const NuvDateTime from(2003, 1, 1, 0, 0, 0.0f);
    // Exact in a float: 2^20 days in seconds lands where 2^20 days do.
    NuvDateTime bySeconds, byDays;
    // 86400 is 675 times 2^7, so the product is 675 times 2^27 and fits a float without rounding.
    ASSERT_TRUE(from.Add(bySeconds, 0, 0, 0, 86400.0f * 1048576.0f));
    ASSERT_TRUE(from.Add(byDays, 1048576, 0, 0, 0.0f));
    EXPECT_TRUE(bySeconds == byDays);
    EXPECT_EQ(bySeconds.weekday, byDays.weekday);

    // 1e11f is stored as 99999997952 seconds, which is 1157407 days and 33152 seconds, hence
    // 09:12. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int.
    // 3.4e38f is finite and still refused.
    const struct {
        int days, hours, minutes;
        float seconds;
        bool accepted;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    } cases[] = {
        {0, 0, 0, 1e11f, true, 5171, 11, 16, 9, 12},   // 99999997952 s
        {0, 0, -1, 0.0f, true, 2002, 12, 31, 23, 59},  // negative amounts borrow
        {0, 0, 0, -0.5f, true, 2002, 12, 31, 23, 59},
        {2147483647, 23, 59, 0.0f, true, 5881613, 7, 11, 23, 59},
        {-2147483647 - 1, 0, 0, 0.0f, true, -5877608, 6, 22, 0, 0},
        {0, 0, 0, 3.4e38f, false},
        {0, 0, 0, INFINITY, false},
        {0, 0, 0, -INFINITY, false},
        {0, 0, 0, NAN, false},
    };
    for (const auto& c : cases) {
        // The date differs from the expected results, so a refused Add that still wrote a sum
        // would show.
        NuvDateTime out(1999, 9, 9, 9, 9, 9.0f);
        const NuvDateTime untouched = out;
        EXPECT_EQ(from.Add(out, c.days, c.hours, c.minutes, c.seconds), c.accepted) << c.seconds;
        if (!c.accepted) {
            EXPECT_TRUE(out == untouched) << c.seconds;
            continue;
        }
        EXPECT_EQ(out.year, c.year) << c.days << " " << c.seconds;
        EXPECT_EQ(int(out.month), c.month) << c.days << " " << c.seconds;
        EXPECT_EQ(out.day, c.day) << c.days << " " << c.seconds;
        EXPECT_EQ(int(out.hour), c.hour) << c.days << " " << c.seconds;
        EXPECT_EQ(int(out.minute), c.minute) << c.days << " " << c.seconds;
    }
}

TEST(NuvDateTime, ParsesServerTimes) {
    // T or a space may part date and time, fields may have one digit, and a missing time or
    // seconds part reads as 0.
    const struct {
        const char* text;
        NuvDateTime expected;
    } cases[] = {
        {"2013-05-07T10:30:15", NuvDateTime(2013, 5, 7, 10, 30, 15.0f)},
        {"2013-05-07 10:30:15.25", NuvDateTime(2013, 5, 7, 10, 30, 15.25f)},
        {"2013-05-07", NuvDateTime(2013, 5, 7, 0, 0, 0.0f)},
        {"2013-05-07T10:5:15", NuvDateTime(2013, 5, 7, 10, 5, 15.0f)},
        {"2013-5-7T1:2:3", NuvDateTime(2013, 5, 7, 1, 2, 3.0f)},
        {"2013-05-07T10:30", NuvDateTime(2013, 5, 7, 10, 30, 0.0f)},
    };
    for (const auto& c : cases) {
        NuvDateTime d;
        d.Parse(c.text);
        EXPECT_TRUE(d == c.expected) << c.text << " -> " << d.year << "-" << int(d.month) << "-" << d.day
                                     << " " << int(d.hour) << ":" << int(d.minute) << ":" << d.seconds;
        EXPECT_EQ(d.weekday, 1) << c.text;  // 7 May 2013 was a Tuesday
    }
}

TEST(NuvDateTime, EqualityIgnoresWeekdayAndMonthKeys) {
    NuvDateTime a(2013, 5, 7, 1, 2, 3.0f);
    NuvDateTime b = a;
    b.weekday = 6;
    EXPECT_TRUE(a == b);
    b.seconds = 3.5f;
    EXPECT_FALSE(a == b);

    // Months count from 1. 0 and 13 lie just outside and get a fixed text, not a null pointer.
    EXPECT_STREQ(NuvDateTime::GetMonthKey(1), "[ID_JANUARY]");
    EXPECT_STREQ(NuvDateTime::GetMonthKey(5), "[ID_MAY]");
    EXPECT_STREQ(NuvDateTime::GetMonthKey(12), "[ID_DECEMBER]");
    EXPECT_STREQ(NuvDateTime::GetMonthKey(0), "Invalid Month");
    EXPECT_STREQ(NuvDateTime::GetMonthKey(13), "Invalid Month");
}

}  // namespace
