/*
 * Converts between calendar dates and the platform's day serial. Both directions go through a day
 * count since 1970-01-01, and kEpochOffset is that count for 1899-12-30 (−25569), so serial 0 is
 * that day. For example, EncodeDate(1970, 1, 1) gives 0 − (−25569) = 25569.
 */
#include "common/DateTime.h"

#include <cmath>
#include <ctime>

#include "common/Exceptions.h"

namespace kv {
namespace {

// Days from 1970-01-01 to a civil date, proleptic Gregorian (H. Hinnant's algorithm).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Counting the year from March puts the leap day last, so January and February belong to the
    // year before.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: for January, m + 9 is 10, and (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// 1899-12-30 is day 0 of the platform's date-time.
const long kEpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

bool IsLeapYear(int year) {
    // 1900 is not a leap year, but 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    // floor sends a negative fraction to the day before, so −0.25 decodes as 1899-12-29.
    const long z = static_cast<long>(std::floor(date)) + kEpochOffset + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

TDateTime Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace kv
