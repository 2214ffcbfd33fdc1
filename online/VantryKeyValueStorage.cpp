/*
 * Turns typed reads and writes into raw byte values of one VantryJournal and adds no locking of
 * its own. Open comes first: it derives both cipher keys from the text passwords and hands them,
 * with the prefixed path, to the journal. From then on setters encode a value to bytes and pass
 * them down through Set, while getters take a copy of the bytes from the journal and decode that
 * copy. A default returned by a getter is not written to the store.
 */
#include "VantryKeyValueStorage.h"

#include <cstring>

#include "VantryCipher.h"

namespace {
// Combined with every storage password before it keys the cipher. Stored files
// depend on it: never change it.
constexpr char kStorageConstant[16] = {'\x5a', '\x31', '\xc7', '\x0e', '\x9b', '\x44', '\xe2', '\x73',
                                       '\x18', '\xad', '\x66', '\x3f', '\xd0', '\x85', '\x2c', '\xf9'};
static_assert(kStorageConstant[0] != 0, "the storage constant must not be empty");
}  // namespace

VantryKeyValueStorage::VantryKeyValueStorage(std::shared_ptr<VantryStorage> storage)
    : m_storage(std::move(storage)) {}

VantryKeyValueStorage::~VantryKeyValueStorage() = default;

NuvString VantryKeyValueStorage::GetPath(const NuvString& fileName) {
    return NuvString(256, "storage:%s", fileName.c_str());
}

void VantryKeyValueStorage::MakeCipherPassword(const NuvString& password, uint8_t out[16]) {
    VantryCipher::CombinePassword(reinterpret_cast<const uint8_t*>(password.data()), password.length(),
                                  kStorageConstant, out);
}

void VantryKeyValueStorage::Open(const NuvString& fileName, const NuvString& readPassword,
                                 const NuvString& writePassword, bool encrypt) {
    // Two keys, because the journal reads the existing file under one and rewrites it under the
    // other; a different write password thus re-encrypts the stored file.
    uint8_t readKey[16];
    uint8_t writeKey[16];
    MakeCipherPassword(readPassword, readKey);
    MakeCipherPassword(writePassword, writeKey);
    m_journal.Open(GetPath(fileName), readKey, writeKey, encrypt);
}

bool VantryKeyValueStorage::TestPassword(const NuvString& fileName, const NuvString& password, bool encrypt) {
    // The key is derived just as in Open, otherwise the answer would say nothing about whether
    // Open can read the file.
    uint8_t key[16];
    MakeCipherPassword(password, key);
    return VantryJournal::TestPassword(GetPath(fileName), key, encrypt);
}

bool VantryKeyValueStorage::Set(const NuvString& key, const void* bytes, size_t length) {
    return m_journal.Set(key, bytes, length);
}

bool VantryKeyValueStorage::Get(const NuvString& key, std::vector<uint8_t>& out) {
    return m_journal.Get(key, out);
}

bool VantryKeyValueStorage::Remove(const NuvString& key) {
    return m_journal.Remove(key);
}

void VantryKeyValueStorage::Flush() {
    m_journal.Flush();
}

void VantryKeyValueStorage::FlushIfDue() {
    m_journal.FlushIfDue();
}

bool VantryKeyValueStorage::SetString(const NuvString& key, const NuvString& text) {
    return Set(key, text.data(), text.length());
}

bool VantryKeyValueStorage::GetString(const NuvString& key, NuvString& out) {
    std::vector<uint8_t> value;
    // The bytes go to a local first, so out keeps its old text when the key is missing.
    if (!m_journal.Get(key, value)) return false;
    out.assign(reinterpret_cast<const char*>(value.data()), value.size());
    return true;
}

namespace {
// The value's first sizeof(T) bytes as a little-endian integer; false when shorter.
template <class T>
bool ReadLittleEndian(const std::vector<uint8_t>& value, T& out) {
    if (value.size() < sizeof(T)) return false;
    uint64_t v = 0;
    // Runs from the highest byte down; testing before the decrement lets the unsigned index stop
    // after 0. For four bytes 2C 01 00 00, v goes 0, 0, 1, 0x12C, which is 300. Bytes past
    // sizeof(T) are ignored.
    for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | value[i];
    out = T(v);
    return true;
}

template <class T>
bool WriteLittleEndian(VantryKeyValueStorage& storage, const NuvString& key, T value) {
    uint8_t bytes[sizeof(T)];
    // A negative value is sign-extended first, but only its low sizeof(T) bytes are stored: int32
    // -2 gives FE FF FF FF.
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    return storage.Set(key, bytes, sizeof(bytes));
}
}  // namespace

int64_t VantryKeyValueStorage::GetInt64(const NuvString& key, int64_t defaultValue) {
    std::vector<uint8_t> value;
    int64_t v = 0;
    // A value stored by SetInt32 has four bytes, too short here, so it yields the default.
    return m_journal.Get(key, value) && ReadLittleEndian(value, v) ? v : defaultValue;
}

bool VantryKeyValueStorage::SetInt64(const NuvString& key, int64_t value) {
    return WriteLittleEndian(*this, key, value);
}

int32_t VantryKeyValueStorage::GetInt32(const NuvString& key, int32_t defaultValue) {
    std::vector<uint8_t> value;
    int32_t v = 0;
    return m_journal.Get(key, value) && ReadLittleEndian(value, v) ? v : defaultValue;
}

bool VantryKeyValueStorage::SetInt32(const NuvString& key, int32_t value) {
    return WriteLittleEndian(*this, key, value);
}

uint8_t VantryKeyValueStorage::GetByte(const NuvString& key, uint8_t defaultValue) {
    std::vector<uint8_t> value;
    if (!m_journal.Get(key, value) || value.empty()) return defaultValue;
    return value[0];
}

bool VantryKeyValueStorage::SetByte(const NuvString& key, uint8_t value) {
    return Set(key, &value, 1);
}
