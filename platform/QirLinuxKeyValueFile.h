#pragma once
// Typed key-value files: the on-disk form of the user defaults and of the
// cloud key-value store on this platform.
//
// A file is UTF-8 text, one entry a line:
//
//   zovrun-kv 1
//   stamp <device id> <generation>        (cloud files only)
//   b '<key> 0|1
//   i '<key> <signed 64-bit decimal>
//   r '<key> <IEEE double bits, 16 hex digits>
//   s '<key> '<text>
//   d '<key> <n>                          followed by n entry lines of the kinds above
//   end <entry count> <crc32 of every byte before this line, 8 hex digits>
//
// Keys and texts are written after a quote mark with '%', bytes below 0x21
// and 0x7f as %XX. A file whose last line is not a matching "end" line is
// corrupt. Files are replaced whole: the new content goes to "<path>.tmp",
// which is synced and renamed over the path, and the folder is synced, so a
// crash at any point leaves either the old or the new file.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One stored value. Numbers keep their kind (integer or real); readers of
// another kind convert as the getters below say.
struct QirLinuxStoredValue {
    enum Kind {
        KIND_BOOL,
        KIND_INTEGER,
        KIND_REAL,
        KIND_STRING,
        KIND_DICTIONARY,
    };
    // An entry of a dictionary: any kind but a dictionary. Defined below, once
    // this type is complete (a pair of it here would need it complete).
    struct Entry;
    typedef std::vector<Entry> Entries;

    Kind kind = KIND_INTEGER;
    int64_t integer = 0;  // bool (0/1) and integer
    double real = 0.0;
    std::string text;
    Entries entries;  // dictionary only

    static QirLinuxStoredValue Bool(bool value);
    static QirLinuxStoredValue Integer(int64_t value);
    static QirLinuxStoredValue Real(double value);
    static QirLinuxStoredValue String(const std::string& value);

    // Conversions for a reader of another kind: numbers convert to each other
    // (reals saturate into the integer range, NaN gives 0), texts are read
    // as numbers from their start ("C" format, 0 when none), numbers write
    // their decimal text, a dictionary reads as 0, false or "".
    bool AsBool() const;
    int64_t AsInteger() const;
    double AsReal() const;
    std::string AsString() const;

    bool operator==(const QirLinuxStoredValue& other) const;
    bool operator!=(const QirLinuxStoredValue& other) const { return !(*this == other); }
};

struct QirLinuxStoredValue::Entry {
    Entry() = default;
    Entry(std::string entryKey, QirLinuxStoredValue entryValue)
        : key(std::move(entryKey)), value(std::move(entryValue)) {}
    bool operator==(const Entry& other) const { return key == other.key && value == other.value; }

    std::string key;
    QirLinuxStoredValue value;
};

typedef std::map<std::string, QirLinuxStoredValue> QirLinuxStoredValueMap;

// Who wrote a cloud file, and its place in the folder's sequence of writes.
struct QirLinuxKeyValueStamp {
    std::string device;
    uint64_t generation = 0;

    bool operator==(const QirLinuxKeyValueStamp& other) const {
        return generation == other.generation && device == other.device;
    }
    bool operator!=(const QirLinuxKeyValueStamp& other) const { return !(*this == other); }
};

namespace QirLinuxKeyValueFile {
enum ReadResult {
    READ_OK,
    READ_MISSING,     // no file at the path
    READ_CORRUPT,     // the content is not a whole, well-formed file
    READ_UNREADABLE,  // the file exists but cannot be read
};

// The text form of the values (with a stamp line when stamp is given).
std::string Encode(const QirLinuxStoredValueMap& values, const QirLinuxKeyValueStamp* stamp);
// Parses text; false when it is not a whole, well-formed file. The stamp is
// cleared when the text has none.
bool Decode(const std::string& text, QirLinuxStoredValueMap& values, QirLinuxKeyValueStamp& stamp);

ReadResult Read(const std::string& path, QirLinuxStoredValueMap& values, QirLinuxKeyValueStamp& stamp);
// Replaces the file with the encoded values (temp file, fsync, rename, folder
// fsync). The folder must exist. False (and the old file untouched) on failure.
bool Write(const std::string& path, const QirLinuxStoredValueMap& values, const QirLinuxKeyValueStamp* stamp);
// Renames a bad file to "<path>.corrupt-N" (the first free N from 1), keeping
// its content. Returns the new path, or "" when it could not be moved.
std::string MoveAside(const std::string& path);

// Test hook: called with the path's temp-file name after the first half of
// the new content is written, and with the path after the rename; a test that
// kills the process from here sees a save cut short at that point. Null: none.
typedef void (*WriteHook)(int stage, const std::string& path);
enum {
    HOOK_HALF_WRITTEN = 1,
    HOOK_RENAMED = 2,
};
// A test seam: the game never sets a write hook.
void SetWriteHook(WriteHook hook);

// True when the bytes are well-formed UTF-8 (the test for a usable key).
bool IsValidUTF8(const char* bytes, size_t length);
}  // namespace QirLinuxKeyValueFile
