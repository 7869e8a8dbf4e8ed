/*
 * Tests the serial date arithmetic. EncodeDate turns a calendar date into a count of days whose
 * zero is 1899-12-30, and DecodeDate turns a count back into a date, ignoring the fraction that
 * holds the time of day. Impossible dates must raise EConvertError, and every day from 1800 to
 * 2199 must encode to the previous day's count plus one and decode back. Today must agree with the
 * local clock's date.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/Exceptions.h"

namespace {

// Counting from the zero: 1899-12-31 is 1 and 1900-01-01 is 2. Dates before the zero are negative,
// down to year 1, and year 9999 is the highest accepted.
TEST(DateTime, EncodesDaysFromTheThirtiethOfDecember1899) {
    struct Case {
        int y, m, d;
        double days;
    };
    const Case cases[] = {
        {1899, 12, 30, 0},    {1900, 1, 1, 2},       {1899, 12, 29, -1},      {2000, 1, 1, 36526},
        {2000, 2, 29, 36585}, {1999, 12, 31, 36525}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::EncodeDate(c.y, c.m, c.d), c.days) << c.y << '-' << c.m << '-' << c.d;
        int y = 0, m = 0, d = 0;
        kv::DecodeDate(c.days + 0.75, y, m, d);  // the time of day does not move the date
        // Packing the date into one number, such as 2000-02-29 into 20000229, makes a mismatch in
        // any part show in one failure.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(DateTime, ImpossibleDatesAreConversionErrors) {
    // 1900 is not a leap year because it is divisible by 100 but not by 400, so its February 29 is
    // refused. The 2000-02-29 case above is accepted because 2000 is divisible by 400.
    const int cases[][3] = {{2003, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                            {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : cases) {
        try {
            kv::EncodeDate(c[0], c[1], c[2]);
            ADD_FAILURE() << c[0] << '-' << c[1] << '-' << c[2] << " was accepted";
        } catch (const kv::EConvertError& e) {
            EXPECT_EQ(e.Message, "Invalid argument to date encode");
        }
    }
}

TEST(DateTime, EveryDayOfFourCenturiesRoundTrips) {
    // Whole numbers are exact in a double, so adding 1 per day never drifts across the 146,000 or
    // so days of the loop.
    double expected = kv::EncodeDate(1800, 1, 1);
    for (int y = 1800; y < 2200; ++y) {
        for (int m = 1; m <= 12; ++m) {
            // The loop trusts DaysInMonth for month lengths, so it checks that DaysInMonth and
            // EncodeDate agree on the leap rule in 1800, 1900, 2000 and 2100.
            for (int d = 1; d <= kv::DaysInMonth(y, m); ++d) {
                ASSERT_EQ(kv::EncodeDate(y, m, d), expected);
                int yy = 0, mm = 0, dd = 0;
                kv::DecodeDate(expected, yy, mm, dd);
                ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
                expected += 1;
            }
        }
    }
}

// tm_year counts from 1900 and tm_mon counts from 0, which is why they are adjusted before
// EncodeDate.
double LocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return kv::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TEST(DateTime, TodayIsTheLocalDate) {
    const double before = LocalDate();
    const double today = kv::Today();
    const double after = LocalDate();  // the two differ only across midnight
    EXPECT_TRUE(today == before || today == after) << today;
}

}  // namespace
