/*
 * Holds the content of single, list, hash and set values in memory and turns their changes into
 * journal records. A change takes the value's lock, writes its record through m_journal while the
 * value is attached, and updates the container, both before the lock is released, so the records
 * of one value stand in the file in the order its changes happened. Whole-container assignments
 * write one bulk record; element operations write a small one for the single change. AppendRecord
 * formats the whole content into a string, so compaction can replace a long history by one record.
 * Replay runs these same methods while the journal writes nothing.
 */
#include "NuvKeyValue.h"

#include <cstring>

NuvKeyValue::NuvKeyValue(const NuvString& key, NuvJournal* journal) : m_key(key), m_journal(journal) {}

NuvKeyValue::~NuvKeyValue() {}

// Once this returns, no operation of the value can still be using the journal, because the methods
// test m_journal and write through it under this same lock. The owner may then destroy the
// journal. Nothing here attaches a value again.
void NuvKeyValue::Detach() {
    NuvMutexLock guard(m_mutex);
    m_journal = nullptr;
}

bool NuvKeyValue::IsDetached() const {
    NuvMutexLock guard(m_mutex);
    return m_journal == nullptr;
}

namespace {

// The buffers of a list or set as record arguments, with room for two more.
template <class Buffers>
std::vector<NuvJournalArg> ArgsOf(const Buffers& buffers) {
    // The arguments point into the buffers and copy no bytes, so the container must stay locked
    // and unchanged until the record is formatted. The two spare slots let AppendBulkRecord put
    // command and key in front without a reallocation.
    std::vector<NuvJournalArg> args;
    args.reserve(buffers.size() + 2);
    for (const NuvKeyValueBuffer& b : buffers) args.push_back(NuvJournalArg(b));
    return args;
}

// One bulk record: command, key, then the arguments.
void AppendBulkRecord(NuvString& out, const char* command, const NuvString& key,
                      std::vector<NuvJournalArg>& arguments) {
    // This changes the caller's vector: three list elements become five arguments, and the record
    // starts with "&5". An empty container still gives command and key, so an empty value survives
    // compaction.
    arguments.insert(arguments.begin(), {NuvJournalArg(command), NuvJournalArg(key)});
    NuvJournal::FormatRecord(out, arguments.data(), arguments.size());
}

}  // namespace

// ---------------------------------------------------------------------------

NuvKeySingleValue::NuvKeySingleValue(const NuvString& key, NuvJournal* journal,
                                     const NuvKeyValueBuffer& buffer)
    : NuvKeyValue(key, journal), m_value(buffer) {
    // Creating a value is itself a change, so the initial content is journalled here, from
    // m_value, which the initializer list has already filled.
    NuvMutexLock guard(m_mutex);
    if (m_journal) m_journal->Write3("SET", m_key, m_value);
}

void NuvKeySingleValue::Set(const NuvKeyValueBuffer& buffer) {
    NuvMutexLock guard(m_mutex);
    // Write3 returns nothing, so memory takes the new value whether or not the record reached the
    // file; the journal's WritesSucceeded tells about failures.
    if (m_journal) m_journal->Write3("SET", m_key, buffer);
    m_value = buffer;
}

NuvKeyValueBuffer NuvKeySingleValue::Get() const {
    NuvMutexLock guard(m_mutex);
    return m_value;
}

void NuvKeySingleValue::AppendRecord(NuvString& out) const {
    NuvMutexLock guard(m_mutex);
    const NuvJournalArg args[3] = {NuvJournalArg("SET"), NuvJournalArg(m_key), NuvJournalArg(m_value)};
    NuvJournal::FormatRecord(out, args, 3);
}

// ---------------------------------------------------------------------------

NuvKeyListValue::NuvKeyListValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueList& list)
    : NuvKeyValue(key, journal) {
    SetAll(list);
}

void NuvKeyListValue::SetAll(const NuvKeyValueList& list) {
    NuvMutexLock guard(m_mutex);
    // Passing the list to itself skips the assignment, but its record is still written.
    if (&list != &m_list) m_list = list;
    // Testing for replay here saves building an argument vector for the whole list when nothing
    // would be written.
    if (m_journal && !m_journal->IsReplaying()) {
        m_journal->WriteBulk("BLS", m_key, ArgsOf(m_list));
    }
}

void NuvKeyListValue::PushFront(const NuvKeyValueBuffer& buffer) {
    NuvMutexLock guard(m_mutex);
    if (m_journal) m_journal->Write3("LPUSH", m_key, buffer);
    m_list.push_front(buffer);
}

void NuvKeyListValue::PushBack(const NuvKeyValueBuffer& buffer) {
    NuvMutexLock guard(m_mutex);
    if (m_journal) m_journal->Write3("RPUSH", m_key, buffer);
    m_list.push_back(buffer);
}

bool NuvKeyListValue::PopFront(NuvKeyValueBuffer& out) {
    NuvMutexLock guard(m_mutex);
    // Popping an empty list leaves out untouched and writes no record.
    if (m_list.empty()) return false;
    if (m_journal) m_journal->Write2("LPOP", m_key);
    out = std::move(m_list.front());
    m_list.pop_front();
    return true;
}

bool NuvKeyListValue::PopBack(NuvKeyValueBuffer& out) {
    NuvMutexLock guard(m_mutex);
    if (m_list.empty()) return false;
    if (m_journal) m_journal->Write2("RPOP", m_key);
    out = std::move(m_list.back());
    m_list.pop_back();
    return true;
}

void NuvKeyListValue::Trim(int32_t start, int32_t end) {
    NuvMutexLock guard(m_mutex);
    if (m_journal) {
        // The bounds travel as their 4 raw bytes (little-endian on every target).
        uint8_t a[4], b[4];
        std::memcpy(a, &start, 4);
        std::memcpy(b, &end, 4);
        m_journal->Write4("LTRIM", m_key, NuvJournalArg(a, 4), NuvJournalArg(b, 4));
    }
    // Out-of-range bounds (only a damaged journal gives them) are clamped.
    int64_t size = (int64_t)m_list.size();
    // The journal holds the bounds as given, and replay clamps them again in the same way. With 5
    // elements, bounds -1 and 9 become 0 and 5 and keep everything; bounds 4 and 2 become 4 and 4
    // and leave the list empty.
    int64_t s = start < 0 ? 0 : (start > size ? size : start);
    int64_t e = end < s ? s : (end > size ? size : end);
    // The tail goes first because removing the front would shift the positions that e counts. With
    // 5 elements and bounds 1 and 3, this drops positions 3 and 4, then the next line drops
    // position 0, leaving the old positions 1 and 2.
    m_list.erase(m_list.begin() + e, m_list.end());
    m_list.erase(m_list.begin(), m_list.begin() + s);
}

size_t NuvKeyListValue::GetCount() const {
    NuvMutexLock guard(m_mutex);
    return m_list.size();
}

NuvKeyValueList NuvKeyListValue::GetAll() const {
    NuvMutexLock guard(m_mutex);
    return m_list;
}

void NuvKeyListValue::AppendRecord(NuvString& out) const {
    NuvMutexLock guard(m_mutex);
    std::vector<NuvJournalArg> args = ArgsOf(m_list);
    AppendBulkRecord(out, "BLS", m_key, args);
}

// ---------------------------------------------------------------------------

NuvKeyHashMapValue::NuvKeyHashMapValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueHash& map)
    : NuvKeyValue(key, journal) {
    SetAll(map);
}

void NuvKeyHashMapValue::SetAll(const NuvKeyValueHash& map) {
    NuvMutexLock guard(m_mutex);
    if (&map != &m_map) m_map = map;
    if (m_journal && !m_journal->IsReplaying()) {
        std::vector<NuvJournalArg> args;
        args.reserve(m_map.size() * 2);
        // Field and value alternate, and WriteBulk adds command and key, so two fields make a
        // record of six arguments. The replay handler relies on this pairing.
        for (const auto& field : m_map) {
            args.push_back(NuvJournalArg(field.first));
            args.push_back(NuvJournalArg(field.second));
        }
        m_journal->WriteBulk("BHS", m_key, args);
    }
}

void NuvKeyHashMapValue::Set(const NuvString& field, const NuvKeyValueBuffer& buffer) {
    NuvMutexLock guard(m_mutex);
    if (m_journal) m_journal->Write4("HSET", m_key, field, buffer);
    m_map[field] = buffer;
}

NuvKeyValueBuffer NuvKeyHashMapValue::Get(const NuvString& field) const {
    NuvMutexLock guard(m_mutex);
    auto found = m_map.find(field);
    // A missing field and a field stored with no bytes give the same answer here; Contains tells
    // them apart.
    if (found == m_map.end()) return NuvKeyValueBuffer::Empty();
    return found->second;
}

void NuvKeyHashMapValue::Delete(const NuvString& field) {
    NuvMutexLock guard(m_mutex);
    auto found = m_map.find(field);
    // Deleting an unknown field is no change and leaves no record.
    if (found == m_map.end()) return;
    if (m_journal) m_journal->Write3("HDEL", m_key, field);
    m_map.erase(found);
}

bool NuvKeyHashMapValue::Contains(const NuvString& field) const {
    NuvMutexLock guard(m_mutex);
    return m_map.find(field) != m_map.end();
}

size_t NuvKeyHashMapValue::GetCount() const {
    NuvMutexLock guard(m_mutex);
    return m_map.size();
}

NuvKeyValueHash NuvKeyHashMapValue::GetAll() const {
    NuvMutexLock guard(m_mutex);
    return m_map;
}

void NuvKeyHashMapValue::AppendRecord(NuvString& out) const {
    NuvMutexLock guard(m_mutex);
    std::vector<NuvJournalArg> args;
    // Two slots per field plus command and key: three fields need 8.
    args.reserve(m_map.size() * 2 + 2);
    for (const auto& field : m_map) {
        args.push_back(NuvJournalArg(field.first));
        args.push_back(NuvJournalArg(field.second));
    }
    AppendBulkRecord(out, "BHS", m_key, args);
}

// ---------------------------------------------------------------------------

NuvKeySetValue::NuvKeySetValue(const NuvString& key, NuvJournal* journal, const NuvKeyValueSet& set)
    : NuvKeyValue(key, journal) {
    SetAll(set);
}

void NuvKeySetValue::SetAll(const NuvKeyValueSet& set) {
    NuvMutexLock guard(m_mutex);
    if (&set != &m_set) m_set = set;
    if (m_journal && !m_journal->IsReplaying()) {
        m_journal->WriteBulk("BSS", m_key, ArgsOf(m_set));
    }
}

bool NuvKeySetValue::Add(const NuvKeyValueBuffer& member) {
    NuvMutexLock guard(m_mutex);
    // A member already present is refused before journalling, so repeated adds do not lengthen the
    // file.
    if (m_set.find(member) != m_set.end()) return false;
    if (m_journal) m_journal->Write3("SADD", m_key, member);
    m_set.insert(member);
    return true;
}

bool NuvKeySetValue::Remove(const NuvKeyValueBuffer& member) {
    NuvMutexLock guard(m_mutex);
    auto found = m_set.find(member);
    if (found == m_set.end()) return false;
    if (m_journal) m_journal->Write3("SREM", m_key, member);
    m_set.erase(found);
    return true;
}

bool NuvKeySetValue::Contains(const NuvKeyValueBuffer& member) const {
    NuvMutexLock guard(m_mutex);
    return m_set.find(member) != m_set.end();
}

size_t NuvKeySetValue::GetCount() const {
    NuvMutexLock guard(m_mutex);
    return m_set.size();
}

NuvKeyValueSet NuvKeySetValue::GetAll() const {
    NuvMutexLock guard(m_mutex);
    return m_set;
}

void NuvKeySetValue::AppendRecord(NuvString& out) const {
    NuvMutexLock guard(m_mutex);
    // The set iterates in byte order, so equal sets under the same key give identical records.
    std::vector<NuvJournalArg> args = ArgsOf(m_set);
    AppendBulkRecord(out, "BSS", m_key, args);
}
