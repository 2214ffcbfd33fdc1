/*
 * Turns typed values into checksummed text and back, converts them between kinds, and replaces
 * files in one step. Encode builds the text line by line and closes it with a count and a CRC;
 * Decode checks that closing line before it parses anything else. Read and Write put file handling
 * around these two, and MoveAside renames a file out of the way while keeping its bytes. The
 * escaping of keys and texts is what lets the parser split on newlines and spaces. The write hook
 * is the only state kept between calls.
 */
#include "QirLinuxKeyValueFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "NuvLog.h"

namespace {
// Decode compares the whole first line with this text, so changing it makes every file written
// before read as corrupt.
const char kHeader[] = "zovrun-kv 1";

// Write calls this at two points of a save; while it is null, Write skips the calls.
QirLinuxKeyValueFile::WriteHook g_writeHook = nullptr;

// ---------------------------------------------------------------------------
// Number texts, independent of the process locale.

int64_t ParseIntegerPrefix(const std::string& text) {
    // Leading blanks and one plus sign are skipped by hand because from_chars accepts neither; it
    // does take a minus sign. Parsing stops at the first character that does not fit: " +12abc"
    // gives 12 and "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    int64_t value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto result = std::from_chars(first, last, value);
    // Too many digits saturate by sign instead of reading as 0, so a text of thirty nines gives
    // the largest int64_t, and the same with a minus in front the smallest.
    if (result.ec == std::errc::result_out_of_range)
        return (first < last && *first == '-') ? std::numeric_limits<int64_t>::min()
                                               : std::numeric_limits<int64_t>::max();
    return result.ec == std::errc() ? value : 0;
}

// Works like the integer parse but for a decimal or exponent form: "2.5kg" gives 2.5. from_chars
// expects a point as the decimal mark whatever the locale, which strtod would not.
double ParseRealPrefix(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0.0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// Casting a double outside the int64_t range is undefined behaviour, so NaN and both ends are
// handled before the cast.
int64_t SaturateToInteger(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // The lower bound uses a plain less-than because -2^63 itself fits and casts exactly.
    if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return int64_t(value);
}

// ---------------------------------------------------------------------------
// Text tokens: a quote mark, then the bytes with '%', controls, space and DEL
// escaped as %XX.

void AppendToken(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    out += '\'';
    // The loop variable is unsigned so that bytes from 0x80 up, the parts of longer UTF-8
    // characters, compare above 0x20 and pass through unchanged. With a signed char they would be
    // negative and get escaped.
    for (unsigned char c : text) {
        // A space or newline left as it is would break the splitting into fields and lines, and a
        // bare '%' would be read as an escape. The text "a b%" becomes 'a%20b%25 after the quote
        // mark.
        if (c <= 0x20 || c == 0x7f || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += char(c);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes AppendToken. The quote mark is required, which also gives an empty text a visible form: a
// lone quote mark decodes to "". On failure out may hold the part decoded so far.
bool DecodeToken(const std::string& token, std::string& out) {
    if (token.empty() || token[0] != '\'') return false;
    out.clear();
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] != '%') {
            out += token[i];
            continue;
        }
        // Both digits must lie inside the token: in '%4 the index of the second digit equals the
        // size, so the token is refused.
        if (i + 2 >= token.size()) return false;
        const int high = HexDigit(token[i + 1]);
        const int low = HexDigit(token[i + 2]);
        if (high < 0 || low < 0) return false;
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Entry lines.

void AppendScalar(std::string& out, const std::string& key, const QirLinuxStoredValue& value) {
    char number[32];
    switch (value.kind) {
        case QirLinuxStoredValue::KIND_BOOL:
            out += "b ";
            AppendToken(out, key);
            out += value.integer ? " 1" : " 0";
            break;
        case QirLinuxStoredValue::KIND_INTEGER:
            out += "i ";
            AppendToken(out, key);
            std::snprintf(number, sizeof(number), " %" PRId64, value.integer);
            out += number;
            break;
        case QirLinuxStoredValue::KIND_REAL: {
            // The bit pattern is written instead of a decimal text, so each double, including -0.0
            // and NaN, comes back exactly; 1.0 is written as 3ff0000000000000.
            uint64_t bits = 0;
            std::memcpy(&bits, &value.real, sizeof(bits));
            out += "r ";
            AppendToken(out, key);
            std::snprintf(number, sizeof(number), " %016" PRIx64, bits);
            out += number;
            break;
        }
        case QirLinuxStoredValue::KIND_STRING:
            out += "s ";
            AppendToken(out, key);
            out += ' ';
            AppendToken(out, value.text);
            break;
        // AppendEntry handles dictionaries itself and does not pass one here.
        case QirLinuxStoredValue::KIND_DICTIONARY:
            break;
    }
    out += '\n';
}

void AppendEntry(std::string& out, const std::string& key, const QirLinuxStoredValue& value) {
    if (value.kind != QirLinuxStoredValue::KIND_DICTIONARY) {
        AppendScalar(out, key, value);
        return;
    }
    char number[32];
    out += "d ";
    AppendToken(out, key);
    // The count tells Decode how many of the following lines belong to this dictionary, so exactly
    // one line must follow for each entry.
    std::snprintf(number, sizeof(number), " %zu\n", value.entries.size());
    out += number;
    for (const auto& entry : value.entries) {
        // Dictionaries do not nest in this format, and Decode refuses a nested one. An inner
        // dictionary is written as an empty string under its key, which keeps the line count
        // right.
        if (entry.value.kind != QirLinuxStoredValue::KIND_DICTIONARY)
            AppendScalar(out, entry.key, entry.value);
        else
            AppendScalar(out, entry.key, QirLinuxStoredValue::String(std::string()));
    }
}

// Two spaces in a row give an empty field, while a single space at the end of the line adds none.
// Callers check the number of fields, so stray spaces inside a line make it malformed.
void SplitFields(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    size_t i = 0;
    while (i < line.size()) {
        size_t space = line.find(' ', i);
        if (space == std::string::npos) space = line.size();
        fields.push_back(line.substr(i, space - i));
        i = space + 1;
    }
}

// The whole text must be digits of the base: a sign, a blank, a trailing character or a value
// above 64 bits makes it fail.
bool ParseUnsigned(const std::string& text, uint64_t& out, int base = 10) {
    if (text.empty()) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// One scalar entry line; false when malformed. Sets count for a "d" line.
bool ParseEntry(const std::vector<std::string>& fields, std::string& key, QirLinuxStoredValue& value,
                uint64_t& dictionaryCount) {
    dictionaryCount = 0;
    // Every kind, the dictionary line included, has exactly three fields: a one-letter kind, the
    // key token and the value.
    if (fields.size() != 3 || fields[0].size() != 1 || !DecodeToken(fields[1], key)) return false;
    const std::string& field = fields[2];
    switch (fields[0][0]) {
        case 'b':
            if (field != "0" && field != "1") return false;
            value = QirLinuxStoredValue::Bool(field == "1");
            return true;
        case 'i': {
            int64_t number = 0;
            auto result = std::from_chars(field.data(), field.data() + field.size(), number);
            // Stricter than ParseIntegerPrefix: "12x" and an out-of-range number are errors here,
            // since they cannot come from AppendScalar.
            if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size())
                return false;
            value = QirLinuxStoredValue::Integer(number);
            return true;
        }
        case 'r': {
            uint64_t bits = 0;
            // The length is checked separately because the hex parse alone would also accept fewer
            // digits.
            if (field.size() != 16 || !ParseUnsigned(field, bits, 16)) return false;
            double real = 0.0;
            std::memcpy(&real, &bits, sizeof(real));
            value = QirLinuxStoredValue::Real(real);
            return true;
        }
        case 's': {
            std::string text;
            if (!DecodeToken(field, text)) return false;
            value = QirLinuxStoredValue::String(text);
            return true;
        }
        case 'd':
            // Only the head of the dictionary is made here; Decode reads the entry lines that
            // follow and fills it.
            if (!ParseUnsigned(field, dictionaryCount)) return false;
            value = QirLinuxStoredValue();
            value.kind = QirLinuxStoredValue::KIND_DICTIONARY;
            return true;
        default:
            return false;
    }
}

// Syncing the folder makes a rename inside it durable, which syncing the file alone does not
// ensure.
bool SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The slash is kept so that a file in the root gives "/" and not an empty name; a path without
    // a slash means the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// write may take fewer bytes than asked or be interrupted by a signal, so it is repeated from
// where it stopped until nothing is left.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Stored values

QirLinuxStoredValue QirLinuxStoredValue::Bool(bool value) {
    QirLinuxStoredValue v;
    v.kind = KIND_BOOL;
    v.integer = value ? 1 : 0;
    return v;
}

QirLinuxStoredValue QirLinuxStoredValue::Integer(int64_t value) {
    QirLinuxStoredValue v;
    v.kind = KIND_INTEGER;
    v.integer = value;
    return v;
}

QirLinuxStoredValue QirLinuxStoredValue::Real(double value) {
    QirLinuxStoredValue v;
    v.kind = KIND_REAL;
    v.real = value;
    return v;
}

QirLinuxStoredValue QirLinuxStoredValue::String(const std::string& value) {
    QirLinuxStoredValue v;
    v.kind = KIND_STRING;
    v.text = value;
    return v;
}

// Strings are compared in lower case with ASCII rules only, so the result does not depend on the
// locale. "Yes" gives true, "12abc" gives true through its leading 12, and "no" gives false.
bool QirLinuxStoredValue::AsBool() const {
    switch (kind) {
        case KIND_BOOL:
        case KIND_INTEGER:
            return integer != 0;
        case KIND_REAL:
            return real != 0.0;
        case KIND_STRING: {
            // "YES" and "true" (any case) read as true, as does a leading non-zero number.
            std::string lower;
            for (char c : text) lower += char((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
            if (lower == "yes" || lower == "true") return true;
            return ParseIntegerPrefix(text) != 0;
        }
        case KIND_DICTIONARY:
            break;
    }
    return false;
}

int64_t QirLinuxStoredValue::AsInteger() const {
    switch (kind) {
        case KIND_BOOL:
        case KIND_INTEGER:
            return integer;
        case KIND_REAL:
            return SaturateToInteger(real);
        case KIND_STRING:
            return ParseIntegerPrefix(text);
        case KIND_DICTIONARY:
            break;
    }
    return 0;
}

double QirLinuxStoredValue::AsReal() const {
    switch (kind) {
        case KIND_BOOL:
        case KIND_INTEGER:
            return double(integer);
        case KIND_REAL:
            return real;
        case KIND_STRING:
            return ParseRealPrefix(text);
        case KIND_DICTIONARY:
            break;
    }
    return 0.0;
}

std::string QirLinuxStoredValue::AsString() const {
    char number[40];
    switch (kind) {
        case KIND_BOOL:
        case KIND_INTEGER:
            std::snprintf(number, sizeof(number), "%" PRId64, integer);
            return number;
        case KIND_REAL: {
            // to_chars writes the shortest text that reads back as the same double, such as "0.1",
            // with no locale and no terminator; one byte is held back for the terminator.
            auto result = std::to_chars(number, number + sizeof(number) - 1, real);
            *result.ptr = '\0';
            return number;
        }
        case KIND_STRING:
            return text;
        case KIND_DICTIONARY:
            break;
    }
    return std::string();
}

bool QirLinuxStoredValue::operator==(const QirLinuxStoredValue& other) const {
    // Values of different kinds are never equal, even when they convert alike: the bool true and
    // the integer 1 differ.
    if (kind != other.kind) return false;
    switch (kind) {
        case KIND_BOOL:
        case KIND_INTEGER:
            return integer == other.integer;
        case KIND_REAL:
            // Comparing bits matches what the file stores: a NaN equals itself, so it does not
            // look like a change each time, while 0.0 and -0.0 count as different.
            return std::memcmp(&real, &other.real, sizeof(real)) == 0;
        case KIND_STRING:
            return text == other.text;
        case KIND_DICTIONARY:
            // Entries are compared in order, so the same pairs in another order are not equal.
            return entries == other.entries;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Files

namespace QirLinuxKeyValueFile {

// The map is walked in key order, so equal maps with equal stamps give the same bytes.
std::string Encode(const QirLinuxStoredValueMap& values, const QirLinuxKeyValueStamp* stamp) {
    std::string out = kHeader;
    out += '\n';
    if (stamp) {
        char number[32];
        out += "stamp ";
        AppendToken(out, stamp->device);
        std::snprintf(number, sizeof(number), " %" PRIu64 "\n", stamp->generation);
        out += number;
    }
    for (const auto& entry : values) AppendEntry(out, entry.first, entry.second);
    char end[64];
    // The CRC is taken before the end line is added and covers everything up to and including the
    // newline in front of it; Decode has to cut the text at the same place.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size()));
    // The count is of top-level keys; the entries of a dictionary are not included.
    std::snprintf(end, sizeof(end), "end %zu %08lx\n", values.size(), static_cast<unsigned long>(crc));
    out += end;
    return out;
}

// Both outputs are cleared first, but a failure partway through can leave some values filled in,
// so they count only when the result is true.
bool Decode(const std::string& text, QirLinuxStoredValueMap& values, QirLinuxKeyValueStamp& stamp) {
    values.clear();
    stamp = QirLinuxKeyValueStamp();
    // The end line: the last line of the text, checked first.
    if (text.size() < 2 || text.back() != '\n') return false;
    // The search starts before the final newline to find the one that ends the line above. With no
    // entries and no stamp the text has 27 bytes: the search from index 25 finds index 11, and the
    // body is the 12 bytes of the header line.
    const size_t lastStart = text.rfind('\n', text.size() - 2);
    if (lastStart == std::string::npos) return false;
    const std::string body = text.substr(0, lastStart + 1);
    std::vector<std::string> fields;
    SplitFields(text.substr(lastStart + 1, text.size() - lastStart - 2), fields);
    uint64_t count = 0, crc = 0;
    if (fields.size() != 3 || fields[0] != "end" || !ParseUnsigned(fields[1], count) ||
        fields[2].size() != 8 || !ParseUnsigned(fields[2], crc, 16))
        return false;
    // A cut or altered file is turned away here, before any entry is parsed.
    if (crc != crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))) return false;

    size_t position = 0;
    auto nextLine = [&](std::string& line) {
        if (position >= body.size()) return false;
        // The body ends with a newline, so one is found whenever position is still inside it.
        const size_t newline = body.find('\n', position);
        line = body.substr(position, newline - position);
        position = newline + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line != kHeader) return false;
    const size_t afterHeader = position;
    // The stamp is optional. When the second line is something else it has already been consumed,
    // so the position goes back to let the entry loop read it.
    if (nextLine(line) && line.compare(0, 6, "stamp ") == 0) {
        SplitFields(line, fields);
        if (fields.size() != 3 || !DecodeToken(fields[1], stamp.device) ||
            !ParseUnsigned(fields[2], stamp.generation))
            return false;
    } else
        position = afterHeader;

    while (nextLine(line)) {
        SplitFields(line, fields);
        std::string key;
        QirLinuxStoredValue value;
        uint64_t entryCount = 0;
        if (!ParseEntry(fields, key, value, entryCount)) return false;
        // A dictionary consumes its own lines here: after a count of 2, the next two lines become
        // entries and the third is a top-level entry again. Running out of lines means the file is
        // malformed.
        for (uint64_t n = 0; n < entryCount; ++n) {
            std::string entryKey;
            QirLinuxStoredValue entryValue;
            uint64_t nested = 0;
            if (!nextLine(line)) return false;
            SplitFields(line, fields);
            if (!ParseEntry(fields, entryKey, entryValue, nested) ||
                entryValue.kind == QirLinuxStoredValue::KIND_DICTIONARY)
                return false;
            value.entries.emplace_back(entryKey, entryValue);
        }
        values[key] = value;
    }
    // A key that occurs twice overwrites its first value, leaving the map smaller than the count,
    // so such a file is refused too.
    return values.size() == count;
}

ReadResult Read(const std::string& path, QirLinuxStoredValueMap& values, QirLinuxKeyValueStamp& stamp) {
    values.clear();
    stamp = QirLinuxKeyValueStamp();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a path that does not exist counts as missing; other failures, such as a lack of
    // permission, are reported apart so that a caller can tell an absent file from one it could
    // not open.
    if (fd < 0) return errno == ENOENT ? READ_MISSING : READ_UNREADABLE;
    std::string text;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    if (failed) return READ_UNREADABLE;
    // Decode may have filled in some values before failing; they are dropped so that a corrupt
    // file yields nothing.
    if (!Decode(text, values, stamp)) {
        values.clear();
        stamp = QirLinuxKeyValueStamp();
        return READ_CORRUPT;
    }
    return READ_OK;
}

bool Write(const std::string& path, const QirLinuxStoredValueMap& values,
           const QirLinuxKeyValueStamp* stamp) {
    const std::string text = Encode(values, stamp);
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within a file system. Its name is fixed, so two writes to the same path must not overlap; a
    // leftover from an interrupted save is truncated on opening.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "QirLinuxKeyValueFile: cannot create '%s': %s",
               temporary.c_str(), std::strerror(errno));
        return false;
    }
    const size_t half = text.size() / 2;
    bool ok = WriteAll(fd, text.data(), half);
    if (ok && g_writeHook) g_writeHook(HOOK_HALF_WRITTEN, temporary);
    ok = ok && WriteAll(fd, text.data() + half, text.size() - half);
    // The content must reach the disk before the rename; otherwise a crash could leave the new
    // name on a file with missing data.
    ok = ok && ::fsync(fd) == 0;
    // The close comes first in the expression so that the descriptor is released even when an
    // earlier step failed.
    ok = (::close(fd) == 0) && ok;
    // Readers opening the path see the old file until this step and the complete new one after it.
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "QirLinuxKeyValueFile: cannot write '%s': %s", path.c_str(),
               std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    if (g_writeHook) g_writeHook(HOOK_RENAMED, path);
    // The rename is durable once the folder is synced; the content already is.
    SyncFolderOf(path);
    return true;
}

std::string MoveAside(const std::string& path) {
    // At most 999 names are tried; when all are taken the file stays where it is and "" is
    // returned.
    for (int n = 1; n < 1000; ++n) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".corrupt-%d", n);
        const std::string target = path + suffix;
        struct stat st;
        // rename would silently replace an existing target, so taken names are skipped: with
        // ".corrupt-1" present the file becomes ".corrupt-2". lstat also counts a dangling
        // symbolic link as taken.
        if (::lstat(target.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), target.c_str()) != 0) return std::string();
        SyncFolderOf(path);
        return target;
    }
    return std::string();
}

void SetWriteHook(WriteHook hook) {
    g_writeHook = hook;
}

// Decodes each character and checks its value as well as its byte pattern. An empty input is
// valid.
bool IsValidUTF8(const char* bytes, size_t length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = p[i];
        size_t n = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes n, its own payload bits, and the
        // smallest code that needs this length. A stray continuation byte (0x80 to 0xBF) matches
        // no case and fails.
        if ((c & 0xE0) == 0xC0)
            n = 1, code = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0)
            n = 2, code = c & 0x0F, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0)
            n = 3, code = c & 0x07, minimum = 0x10000;
        else
            return false;
        // i + n is the index of the character's last byte, so a character cut off by the end of
        // the input is refused before its bytes are read.
        if (i + n >= length) return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then
            // 0x20AC.
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, codes past the end of Unicode, and surrogates. C0 80, for
        // example, decodes to 0, which is below the two-byte minimum of 0x80.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace QirLinuxKeyValueFile
