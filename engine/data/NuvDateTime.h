#pragma once
#include <cstdint>

#include "NuvString.h"

// A plain calendar date and time of day (Gregorian calendar).
class NuvDateTime {
public:
    uint8_t weekday = 0;  // 0 Monday .. 6 Sunday
    uint8_t month = 1;    // 1..12
    uint8_t hour = 0;
    uint8_t minute = 0;
    int32_t year = 0;
    int32_t day = 1;  // day of the month, from 1
    float seconds = 0.0f;

    // Year 0, 1 January, 00:00:00; the weekday is not computed.
    NuvDateTime() = default;
    // Stores the fields and computes the weekday.
    NuvDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, float seconds);

    // "YYYY-MM-DD", optionally followed by ' ' or 'T' and "hh:mm[:ss[.fff]]".
    // Without a time the result is midnight. Computes the weekday.
    void Parse(const char* text);
    void Parse(const NuvString& text);

    // Writes this date moved by the amounts into output (weekday computed);
    // negative amounts move back. False, with output untouched, for seconds
    // that are not finite or a result outside the years an int32 holds.
    bool Add(NuvDateTime& output, int32_t days, int32_t hours, int32_t minutes, float seconds) const;

    // Year, month, day, hour, minute and seconds (not the weekday).
    bool operator==(const NuvDateTime& other) const;
    bool operator!=(const NuvDateTime& other) const { return !(*this == other); }

    static int32_t GetDaysInMonth(int32_t month, int32_t year);
    static bool IsLeapYear(int32_t year);

    // Sets the weekday from year, month and day (1 January 2003 is a Wednesday).
    void ComputeWeekday();

    // "[ID_JANUARY]" .. "[ID_DECEMBER]" for 1..12, else "Invalid Month".
    static const char* GetMonthKey(int32_t month);
};
