/*
 * Escapes addresses, records them and, where the environment allows it, passes them to a child
 * process running xdg-open. OpenURL escapes and then goes through OpenEscapedURL, which turns to
 * an installed handler first and otherwise checks the scheme, records the address and starts the
 * child. CanOpenURL makes the same choices without recording or starting anything. The handler and
 * the record are shared by the whole process and have no lock.
 */
#include "NuvURLOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "NuvLog.h"

extern char** environ;

namespace {
URLHandler g_urlHandler = nullptr;
const char* const kOpener = "xdg-open";

std::vector<NuvString>& Opened() {
    static std::vector<NuvString> opened;
    return opened;
}

bool IsURLCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the terminating zero of its string, so without the first test a zero
    // byte would count as allowed. '%' is not in the set: escaping "%20" again gives "%2520".
    return c != 0 && std::strchr("-_.!~*'();/?:@&=+$,#", c) != nullptr;
}

// "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.'.
bool HasScheme(const NuvString& url) {
    const char* text = url.c_str();
    if (!((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return false;
    for (const char* p = text + 1; *p; ++p) {
        if (*p == ':') return true;
        const bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                        *p == '+' || *p == '-' || *p == '.';
        if (!ok) return false;
    }
    return false;
}

// True when the opener is an executable file in a folder of PATH.
bool OpenerAvailable() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string folders(path);
    size_t start = 0;
    // The bound includes the size itself so that an empty last entry is looked at: with "/bin:"
    // the second round starts at 5, the length, and yields an empty candidate, which stands for
    // the current folder.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start);
        if (candidate.empty()) candidate = ".";
        candidate += "/";
        candidate += kOpener;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Starts the opener with the address as its only argument; does not wait
// for it beyond reaping a child that has already finished. False when it
// could not be started or has already failed.
bool StartOpener(const NuvString& escaped) {
    char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(escaped.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number instead of setting errno, so the result itself goes to
    // strerror.
    const int error = posix_spawnp(&child, kOpener, nullptr, nullptr, argv, environ);
    if (error != 0) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "OpenURL() cannot start %s: %s", kOpener,
               std::strerror(error));
        return false;
    }
    int status = 0;
    // With WNOHANG a child still running gives 0 and counts as started; only one that has already
    // ended by a signal or a non-zero exit code is a failure.
    if (waitpid(child, &status, WNOHANG) == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "OpenURL() %s failed for '%s'", kOpener, escaped.c_str());
        return false;
    }
    return true;
}
}  // namespace

NuvString EscapeURL(const NuvString& url) {
    static const char kHex[] = "0123456789ABCDEF";
    NuvString escaped;
    for (size_t i = 0; i < url.length(); ++i) {
        // As a plain char a byte above 127 could be negative, and the shift below would index
        // outside kHex. A space (0x20) becomes "%20".
        const unsigned char c = static_cast<unsigned char>(url.c_str()[i]);
        if (IsURLCharacter(c)) {
            escaped += static_cast<char>(c);
        } else {
            const char code[4] = {'%', kHex[c >> 4], kHex[c & 15], 0};
            escaped += code;
        }
    }
    return escaped;
}

void SetURLHandler(URLHandler handler) {
    g_urlHandler = handler;
}

const std::vector<NuvString>& GetOpenedURLs() {
    return Opened();
}

void ClearOpenedURLs() {
    Opened().clear();
}

bool IsDesktopOpenerEnabled() {
    const char* value = std::getenv("ZOV_OPEN_URLS");
    return value && std::strcmp(value, "1") == 0;
}

bool OpenURL(const NuvString& url) {
    return OpenEscapedURL(EscapeURL(url));
}

bool OpenEscapedURL(const NuvString& escaped) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "OpenURL() %s", escaped.c_str());
    if (g_urlHandler) {
        Opened().push_back(escaped);
        // A handler gets addresses without a scheme too, and they stay recorded even if it answers
        // false.
        return g_urlHandler(escaped, true);
    }
    if (!HasScheme(escaped)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "OpenURL() no scheme in '%s', nothing opened",
               escaped.c_str());
        return false;
    }
    Opened().push_back(escaped);
    return IsDesktopOpenerEnabled() && StartOpener(escaped);
}

bool CanOpenURL(const NuvString& url) {
    const NuvString escaped = EscapeURL(url);
    if (g_urlHandler) return g_urlHandler(escaped, false);
    if (!HasScheme(escaped)) return false;
    // With the opener disabled this is true although OpenURL will return false for the same
    // address.
    return !IsDesktopOpenerEnabled() || OpenerAvailable();
}
