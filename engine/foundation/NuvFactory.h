#pragma once

#include <cstdint>
#include "NuvInstancer.h"
#include "NuvString.h"

// A fixed table of N named instancers, of which at most N - 1 are used, with a
// hashed name index of 2N records.
template <class T, int N>
class NuvFactory {
    static_assert(N >= 2 && N < 32768, "factory capacity out of range");

public:
    struct Entry {
        NuvString name;
        NuvInstancer<T>* instancer = nullptr;
    };

    NuvFactory() {
        for (IndexRecord& r : m_index) r = IndexRecord{0, 0, -1};
    }
    virtual ~NuvFactory() {
        for (int i = 0; i < m_count; ++i) delete m_entries[i].instancer;
    }
    NuvFactory(const NuvFactory&) = delete;
    NuvFactory& operator=(const NuvFactory&) = delete;

    // Takes ownership of the instancer. False (the caller keeps the instancer)
    // when N - 1 entries are already registered or the arguments are null.
    // Registering a name twice keeps both; look-ups find the earlier one.
    bool RegisterInstancer(const char* typeName, NuvInstancer<T>* instancer) {
        if (!typeName || !instancer || m_count >= N - 1) return false;
        const int entry = m_count++;
        m_entries[entry].name = typeName;
        m_entries[entry].instancer = instancer;
        const uint32_t hash = NuvHashString(typeName);
        const int home = static_cast<int>(hash % N);
        int slot = home;
        while (m_index[slot].home != -1) ++slot;
        m_index[slot] = IndexRecord{hash, static_cast<int16_t>(entry), static_cast<int16_t>(home)};
        return true;
    }

    NuvInstancer<T>* FindInstancer(const char* typeName) const {
        const int entry = FindEntry(typeName);
        return entry < 0 ? nullptr : m_entries[entry].instancer;
    }

    // Entry index of the first registration under the name, or -1.
    int FindEntry(const char* typeName) const {
        if (!typeName) return -1;
        const uint32_t hash = NuvHashString(typeName);
        for (int slot = static_cast<int>(hash % N); slot < 2 * N && m_index[slot].home != -1; ++slot) {
            const IndexRecord& r = m_index[slot];
            if (r.hash == hash && m_entries[r.entry].name == typeName) return r.entry;
        }
        return -1;
    }

    int GetCount() const { return m_count; }
    static constexpr int GetCapacity() { return N; }
    const Entry& GetEntry(int i) const { return m_entries[i]; }

private:
    struct IndexRecord {
        uint32_t hash;
        int16_t entry;
        int16_t home;  // -1: free
    };

    Entry m_entries[N];
    int m_count = 0;
    IndexRecord m_index[2 * N];
};
