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
    uint8_t readKey[16];
    uint8_t writeKey[16];
    MakeCipherPassword(readPassword, readKey);
    MakeCipherPassword(writePassword, writeKey);
    m_journal.Open(GetPath(fileName), readKey, writeKey, encrypt);
}

bool VantryKeyValueStorage::TestPassword(const NuvString& fileName, const NuvString& password, bool encrypt) {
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
    if (!m_journal.Get(key, value)) return false;
    out.assign(reinterpret_cast<const char*>(value.data()), value.size());
    return true;
}

int64_t VantryKeyValueStorage::GetInt64(const NuvString& key, int64_t defaultValue) {
    std::vector<uint8_t> value;
    if (!m_journal.Get(key, value) || value.size() < 8) return defaultValue;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | value[size_t(i)];
    return int64_t(v);
}
