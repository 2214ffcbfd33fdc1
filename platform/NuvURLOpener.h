#pragma once
// Opening web addresses: the one service every caller uses (UI scripts, the
// game's banners and rating prompt, the online client's upgrade alert).
//
//   if (CanOpenURL("https://example.org/zovrun")) OpenURL("https://example.org/zovrun");
//   const std::vector<NuvString>& seen = GetOpenedURLs();
//
// Addresses are UTF-8; every byte outside the characters a URL may hold
// (letters, digits, "-_.!~*'()", ";/?:@&=+$,#") is percent-escaped before the
// address is handed on. Every address that reaches the opener is recorded
// (escaped, in order). The desktop opener ("xdg-open", started with the
// address as its one argument, never through a shell) is only started when
// the environment value ZOV_OPEN_URLS is "1": the game's desktop entry sets
// it, so test and headless runs only record. A handler set with
// SetURLHandler takes the opener's place (tests).
// Main thread only.

#include <vector>

#include "NuvString.h"

// Asks the desktop to open the address. True when a page was really handed to
// a browser (the desktop opener started, or the handler said so); false where
// the address is only recorded or nothing could open it (a failure is logged).
bool OpenURL(const NuvString& url);
// The same for an address that is already escaped (it is not escaped again).
bool OpenEscapedURL(const NuvString& escapedUrl);
// True when the address has a scheme and it can be handed on: with the
// desktop opener enabled, when "xdg-open" is on the PATH; otherwise always
// (the address is recorded).
bool CanOpenURL(const NuvString& url);

// The address with every byte outside the URL character set written as %XX.
NuvString EscapeURL(const NuvString& url);

// Every escaped address handed to the opener (or its handler) since the
// start or the last ClearOpenedURLs, oldest first.
const std::vector<NuvString>& GetOpenedURLs();
void ClearOpenedURLs();

// True when the environment asks for the desktop opener (ZOV_OPEN_URLS=1).
bool IsDesktopOpenerEnabled();

// Replaces the desktop opener: called with the escaped address and open =
// true for OpenURL (the result: whether a page opened) or false for CanOpenURL
// (the result is the answer). Null restores the desktop opener.
typedef bool (*URLHandler)(const NuvString& escapedUrl, bool open);
// A test seam: the game never sets a handler, so its addresses reach the
// desktop opener (or are only recorded).
void SetURLHandler(URLHandler handler);
