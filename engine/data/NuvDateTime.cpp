#include "NuvDateTime.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "NuvLog.h"

namespace {

// Floor division for the calendar arithmetic below (works for negative years).
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days from a fixed epoch to 1 January of the year (proleptic Gregorian).
int64_t DaysBeforeYear(int64_t year) {
    const int64_t y = year - 1;
    return 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

// Takes the part of rest before the first separator and moves rest past it.
// Without the separator the part is the whole of rest, which stays as it is.
std::string TakeBefore(std::string& rest, char separator) {
    const size_t at = rest.find(separator);
    if (at == std::string::npos) return rest;
    std::string part = rest.substr(0, at);
    rest.erase(0, at + 1);
    return part;
}

}  // namespace

NuvDateTime::NuvDateTime(int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, float s)
    : month(static_cast<uint8_t>(m)),
      hour(static_cast<uint8_t>(h)),
      minute(static_cast<uint8_t>(mi)),
      year(y),
      day(d),
      seconds(s) {
    ComputeWeekday();
}

bool NuvDateTime::IsLeapYear(int32_t y) {
    return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0);
}

int32_t NuvDateTime::GetDaysInMonth(int32_t m, int32_t y) {
    switch (m) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return IsLeapYear(y) ? 29 : 28;
    }
}

void NuvDateTime::ComputeWeekday() {
    // Days between 1 January 2003 (a Wednesday, weekday 2) and this date,
    // counted in closed form for the whole years.
    int64_t d = DaysBeforeYear(year) - DaysBeforeYear(2003);
    for (int32_t m = 1; m < month; ++m) d += GetDaysInMonth(m, year);
    d += static_cast<int64_t>(day) - 1;
    int64_t w = (d + 2) % 7;
    if (w < 0) w += 7;
    weekday = static_cast<uint8_t>(w);
}

void NuvDateTime::Parse(const NuvString& text) {
    Parse(text.c_str());
}

void NuvDateTime::Parse(const char* text) {
    std::string rest = text ? text : "";
    year = std::atoi(TakeBefore(rest, '-').c_str());
    month = static_cast<uint8_t>(std::atoi(TakeBefore(rest, '-').c_str()));
    const char dateEnd = rest.find(' ') != std::string::npos ? ' ' : 'T';
    day = std::atoi(TakeBefore(rest, dateEnd).c_str());
    hour = 0;
    minute = 0;
    seconds = 0.0f;
    if (rest.find(':') != std::string::npos) {
        hour = static_cast<uint8_t>(std::atoi(TakeBefore(rest, ':').c_str()));
        // Pieces are split at their own separators, so a one-digit minute or
        // second is read like a two-digit one; a time without seconds gets 0.
        const bool hasSeconds = rest.find(':') != std::string::npos;
        minute = static_cast<uint8_t>(std::atoi(TakeBefore(rest, ':').c_str()));
        if (hasSeconds) seconds = static_cast<float>(std::atof(TakeBefore(rest, ':').c_str()));
    }
    ComputeWeekday();
}

bool NuvDateTime::Add(NuvDateTime& output, int32_t days, int32_t hours, int32_t minutes,
                      float addSeconds) const {
    const double total = static_cast<double>(seconds) + static_cast<double>(addSeconds);
    if (!std::isfinite(total)) {
        NuvLog(LOGCHANNEL_TIME, LOGTYPE_WARN, "NuvDateTime::Add() refused a non-finite number of seconds");
        return false;
    }
    // About 285 million years: far beyond any year the result can hold, and
    // within what whole seconds in 64 bits can count.
    constexpr double kSecondsLimit = 9.0e15;
    if (std::fabs(total) > kSecondsLimit) {
        NuvLog(LOGCHANNEL_TIME, LOGTYPE_WARN, "NuvDateTime::Add() refused %g seconds: out of range", total);
        return false;
    }
    // Whole units in integers, each carried into the next with floor
    // division, so negative totals borrow instead of wrapping.
    const double wholeSeconds = std::floor(total);
    const double fraction = total - wholeSeconds;
    int64_t s = static_cast<int64_t>(wholeSeconds);
    int64_t mi = FloorDiv(s, 60);
    s -= mi * 60;
    mi += static_cast<int64_t>(minute) + minutes;
    int64_t h = FloorDiv(mi, 60);
    mi -= h * 60;
    h += static_cast<int64_t>(hour) + hours;
    int64_t d = FloorDiv(h, 24);
    h -= d * 24;

    // The calendar step counts days from a fixed epoch: a month number outside
    // 1..12 is folded into the year first.
    const int64_t monthIndex = static_cast<int64_t>(month) - 1;
    const int64_t firstYear = static_cast<int64_t>(year) + FloorDiv(monthIndex, 12);
    const int64_t firstMonth = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    int64_t dayNumber = DaysBeforeYear(firstYear);
    for (int32_t m = 1; m < firstMonth; ++m) dayNumber += GetDaysInMonth(m, static_cast<int32_t>(firstYear));
    dayNumber += static_cast<int64_t>(day) - 1 + d + days;

    // Back to a date: whole 400-year cycles of 146097 days, then the years
    // left (fewer than 401, so the count from below takes a step or two).
    int64_t y = FloorDiv(dayNumber, 146097) * 400 + 1;
    y += (dayNumber - DaysBeforeYear(y)) / 366;
    while (dayNumber >= DaysBeforeYear(y + 1)) ++y;
    if (y < INT32_MIN || y > INT32_MAX) {
        NuvLog(LOGCHANNEL_TIME, LOGTYPE_WARN,
               "NuvDateTime::Add() refused: the result lies outside the years it can hold");
        return false;
    }
    int64_t rest = dayNumber - DaysBeforeYear(y);
    int32_t m = 1;
    while (rest >= GetDaysInMonth(m, static_cast<int32_t>(y))) {
        rest -= GetDaysInMonth(m, static_cast<int32_t>(y));
        ++m;
    }
    output.seconds = static_cast<float>(static_cast<double>(s) + fraction);
    output.minute = static_cast<uint8_t>(mi);
    output.hour = static_cast<uint8_t>(h);
    output.day = static_cast<int32_t>(rest + 1);
    output.month = static_cast<uint8_t>(m);
    output.year = static_cast<int32_t>(y);
    output.ComputeWeekday();
    return true;
}

bool NuvDateTime::operator==(const NuvDateTime& other) const {
    return year == other.year && month == other.month && day == other.day && hour == other.hour &&
           minute == other.minute && seconds == other.seconds;
}

const char* NuvDateTime::GetMonthKey(int32_t m) {
    static const char* const kKeys[12] = {
        "[ID_JANUARY]", "[ID_FEBRUARY]", "[ID_MARCH]",     "[ID_APRIL]",   "[ID_MAY]",      "[ID_JUNE]",
        "[ID_JULY]",    "[ID_AUGUST]",   "[ID_SEPTEMBER]", "[ID_OCTOBER]", "[ID_NOVEMBER]", "[ID_DECEMBER]"};
    if (m < 1 || m > 12) return "Invalid Month";
    return kKeys[m - 1];
}
