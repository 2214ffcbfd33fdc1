// The online client's local store: byte values under text keys, kept in the
// encrypted journal "storage:<file name>" (VantryJournal).
//
//     VantryKeyValueStorage storage(codec);
//     storage.Open("vantry_storage_zov2.db", readPassword, password, true);
//     storage.Set("user_id", id.data(), id.length());
//     NuvString id;
//     if (storage.GetString("user_id", id)) ...
//
// Values are raw bytes: texts without terminator, integers little-endian.
// Passwords are 16-byte texts; they are combined with a constant of the client
// before they key the cipher. Safe to use from the main thread and the worker.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "NuvString.h"
#include "VantryJournal.h"
#include "VantryStorage.h"

class VantryKeyValueStorage {
public:
    // Receives every key and value of an Enumerate.
    template <class T>
    class Accumulator {
    public:
        virtual ~Accumulator() = default;
        virtual void Accumulate(const NuvString& key, const std::vector<uint8_t>& value) = 0;
    };

    explicit VantryKeyValueStorage(std::shared_ptr<VantryStorage> storage);
    virtual ~VantryKeyValueStorage();
    VantryKeyValueStorage(const VantryKeyValueStorage&) = delete;
    VantryKeyValueStorage& operator=(const VantryKeyValueStorage&) = delete;

    // Reads the file with the read password and rewrites it under the write
    // password; a file that cannot be read leaves the storage empty.
    void Open(const NuvString& fileName, const NuvString& readPassword, const NuvString& writePassword,
              bool encrypt);
    // Whether the file's first page is readable with the password (true for a
    // missing or empty file).
    static bool TestPassword(const NuvString& fileName, const NuvString& password, bool encrypt);

    bool Set(const NuvString& key, const void* bytes, size_t length);
    bool Get(const NuvString& key, std::vector<uint8_t>& out);
    bool Remove(const NuvString& key);
    template <class T>
    void Enumerate(const NuvString& prefix, Accumulator<T>& accumulator) {
        m_journal.Enumerate(prefix, [&accumulator](const NuvString& key, const std::vector<uint8_t>& value) {
            accumulator.Accumulate(key, value);
        });
    }
    void Flush();
    void FlushIfDue();

    std::shared_ptr<VantryStorage> GetStorage() const { return m_storage; }

    // The value's bytes as text.
    bool GetString(const NuvString& key, NuvString& out);
    // The text's bytes, without terminator.
    bool SetString(const NuvString& key, const NuvString& text);
    // The first 8 bytes as a little-endian signed integer; the default when the
    // key is missing or its value is shorter than 8 bytes.
    int64_t GetInt64(const NuvString& key, int64_t defaultValue);
    // 8 bytes little-endian.
    bool SetInt64(const NuvString& key, int64_t value);
    // The first 4 bytes as a little-endian signed integer, as GetInt64.
    int32_t GetInt32(const NuvString& key, int32_t defaultValue);
    bool SetInt32(const NuvString& key, int32_t value);
    // One-byte values (flags): the first byte, or the default when missing or empty.
    uint8_t GetByte(const NuvString& key, uint8_t defaultValue);
    bool SetByte(const NuvString& key, uint8_t value);

    VantryJournal& GetJournal() { return m_journal; }

    // "storage:<file name>".
    static NuvString GetPath(const NuvString& fileName);

private:
    static void MakeCipherPassword(const NuvString& password, uint8_t out[16]);

    VantryJournal m_journal;
    std::shared_ptr<VantryStorage> m_storage;
};

// Collects (key, value as text) pairs into the caller's list.
template <>
class VantryKeyValueStorage::Accumulator<NuvString> {
public:
    typedef std::vector<std::pair<NuvString, NuvString>> List;
    explicit Accumulator(List& list) : m_list(list) {}
    virtual ~Accumulator() = default;
    virtual void Accumulate(const NuvString& key, const std::vector<uint8_t>& value) {
        m_list.emplace_back(key, NuvString(reinterpret_cast<const char*>(value.data()), value.size()));
    }

private:
    List& m_list;
};
