#include "NuvDateTime.h"

#include <cstdlib>
#include <cstring>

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

void NuvDateTime::Add(NuvDateTime& output, int32_t days, int32_t hours, int32_t minutes,
                      float addSeconds) const {
    float s = seconds + addSeconds;
    int32_t carry = 0;
    if (s >= 60.0f * 4096.0f && s < 60.0f * 1.0e9f) {
        // Whole minutes at once, so a large amount does not step one by one.
        const double whole = static_cast<double>(static_cast<int64_t>(s / 60.0f)) - 1.0;
        carry = static_cast<int32_t>(whole);
        s = static_cast<float>(static_cast<double>(s) - whole * 60.0);
    }
    while (s >= 60.0f) {
        s -= 60.0f;
        ++carry;
    }
    int32_t mi = static_cast<int32_t>(minute) + carry + minutes;
    carry = 0;
    if (mi >= 60) {
        carry = mi / 60;
        mi %= 60;
    }
    int32_t h = static_cast<int32_t>(hour) + carry + hours;
    carry = 0;
    if (h >= 24) {
        carry = h / 24;
        h %= 24;
    }
    int32_t m = month;
    int32_t y = year;
    int64_t d = static_cast<int64_t>(day) + carry + days;
    while (d < 1) {
        if (--m < 1) {
            m = 12;
            --y;
        }
        d += GetDaysInMonth(m, y);
    }
    while (d > GetDaysInMonth(m, y)) {
        d -= GetDaysInMonth(m, y);
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    output.seconds = s;
    output.minute = static_cast<uint8_t>(mi);
    output.hour = static_cast<uint8_t>(h);
    output.day = static_cast<int32_t>(d);
    output.month = static_cast<uint8_t>(m);
    output.year = y;
    output.ComputeWeekday();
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
