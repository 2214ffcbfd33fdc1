#pragma once
// Small services the game shares with the framework: web addresses, the wall
// clock in microseconds and the swipe test of the UI touch adapter.
//
//   if (CanOpenURL("https://example.org/zovrun")) OpenURL("https://example.org/zovrun");
//   int64_t now = GetWallClockMicroseconds();
//
// Addresses are UTF-8; every byte outside the characters a URL may hold
// (letters, digits, "-_.!~*'()", ";/?:@&=+$,#") is percent-escaped before the
// address is handed on. On Linux the desktop opener ("xdg-open") is started
// with the address as its one argument (never through a shell); a handler set
// with SetURLHandler takes its place (tests).
// Main thread only.

#include <cstdint>

#include "NuvMath.h"
#include "NuvString.h"

// Asks the desktop to open the address; reports nothing (a failure is logged).
void OpenURL(const NuvString& url);
// True when the address has a scheme and an opener is available for it.
bool CanOpenURL(const NuvString& url);

// The address with every byte outside the URL character set written as %XX.
NuvString EscapeURL(const NuvString& url);

// Replaces the desktop opener: called with the escaped address and open =
// true for OpenURL (the result is ignored) or false for CanOpenURL (the result
// is the answer). Null restores the desktop opener.
typedef bool (*URLHandler)(const NuvString& escapedUrl, bool open);
void SetURLHandler(URLHandler handler);

// Seconds since the Unix epoch × 1000000 plus the microseconds of the current
// second (gettimeofday, no time zone).
int64_t GetWallClockMicroseconds();

// The swipe test: displacement in logical screen units, time in seconds. A
// displacement shorter than 0.05 × the logical screen's left bound, or a time
// below 1e-6, is not a swipe; otherwise the speed must be at least 0.2 × the
// logical screen's right bound. Both limits are computed once per process
// from the application parameters (while they are still 0, again on every
// call).
bool IsSwipeMotion(const NuvVector2& displacement, float time);
// Forgets both cached limits (the next test computes them again).
void ResetSwipeLimits();
