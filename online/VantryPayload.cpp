/*
 * Takes one downloadable payload from its announcement to files on disk. Update compares the
 * announced fields with what is stored and present, and Fetch starts a transfer if none is
 * running. On the worker, the finished download gets its final name, is checked against the
 * announced hash and, if it is an archive, is unpacked a few members per tick. The main thread
 * then receives the delivery and runs the waiting closures. Worker steps use a snapshot of the
 * paths, so the lock is not held during their file work, and records are saved or removed by
 * closures posted to the main thread.
 */
#include "VantryPayload.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "NuvDataTree.h"
#include "NuvFileSystem.h"
#include "NuvKeyValue.h"
#include "NuvKeyValueStorage.h"
#include "NuvLog.h"
#include "NuvStreamingPackFileDriver.h"
#include "VantryFileRequestHandler.h"
#include "VantryOnlineServices.h"
#include "VantryPayloadService.h"
#include "VantryRequestManager.h"

namespace {

bool Exists(const NuvString& path) {
    return NuvFileSystem::GetFileInfo(path.c_str(), nullptr);
}

// The folder part of a path, without its last '/' ("" when there is none).
NuvString FolderOf(const NuvString& path) {
    const size_t slash = path.rfind('/');
    return slash == NuvString::npos ? NuvString() : NuvString(path, 0, slash);
}

// An archive member's path must stay inside the unpack folder: relative and
// without a ".." part. (The ZIP reader already skips such members; this holds
// whatever it lists.)
bool IsSafeEntryPath(const NuvString& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    size_t start = 0;
    // The bound includes the length, so an empty part after a trailing '/' is looked at too, and
    // the loop then ends with start one past the length. Only whole parts count: "a/../b" is
    // refused, while "a..b/c" passes.
    while (start <= path.length()) {
        size_t end = path.find('/', start);
        if (end == NuvString::npos) end = path.length();
        if (NuvString(path, start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// Refused before anything is written: an archive with a member that would land
// outside the unpack folder, or whose members unpack to more than the cap (the
// reader cuts every member at its declared size).
bool AcceptMembers(const NuvStreamingPackFileDriver& archive, const NuvString& path) {
    const size_t members = archive.GetIndex().size() + archive.GetEmptyFiles().size();
    if (members > VantryPayload::kMaxMembers) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "VantryPayload::Decompress() %s has %zu members, more than %zu", path.c_str(), members,
               VantryPayload::kMaxMembers);
        return false;
    }
    auto refuse = [&path](const NuvString& member) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryPayload::Decompress() refusing member %s of %s",
               member.c_str(), path.c_str());
        return false;
    };
    // Adds up the sizes the archive states. CopyMember counts again what it really reads, against
    // the same cap.
    uint64_t declared = 0;
    for (const NuvStreamingPackFileDriver::IndexEntry& entry : archive.GetIndex()) {
        if (!IsSafeEntryPath(entry.path)) return refuse(entry.path);
        declared += entry.uncompressedSize;
    }
    for (const NuvString& empty : archive.GetEmptyFiles())
        if (!IsSafeEntryPath(empty)) return refuse(empty);
    if (declared > VantryPayload::kMaxUnpackedBytes) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "VantryPayload::Decompress() %s unpacks to %llu bytes, more than %llu", path.c_str(),
               (unsigned long long)declared, (unsigned long long)VantryPayload::kMaxUnpackedBytes);
        return false;
    }
    return true;
}

// Copies one member to target through buffer; written counts the bytes of the
// whole unpack. A damaged or truncated member fails.
bool CopyMember(NuvStreamingPackFileDriver& archive, const NuvString& name, const NuvString& target,
                std::vector<uint8_t>& buffer, uint64_t& written) {
    void* input = archive.Open(name.c_str(), "rb");
    if (!input) return false;
    NuvFileSystem::MakeDirectory(FolderOf(target).c_str(), true);
    NuvFileHandle* output = NuvFileSystem::Open(target.c_str(), "wb");
    bool ok = output != nullptr;
    while (ok) {
        const size_t count = archive.Read(buffer.data(), 1, buffer.size(), input);
        if (count == 0) break;
        written += count;
        // The cap is tested before the write, so the block that would exceed it never reaches the
        // disk.
        ok = written <= VantryPayload::kMaxUnpackedBytes &&
             NuvFileSystem::Write(buffer.data(), 1, count, output) == count;
    }
    // A count of 0 ends the loop at the end of the member and after a read error alike; only this
    // call tells them apart.
    if (archive.Error(input) != 0) ok = false;
    archive.Close(input);
    // The output is closed on failure as well, and a failed close fails the member, since buffered
    // bytes may be lost there.
    if (output && !NuvFileSystem::Close(output)) ok = false;
    return ok;
}

NuvKeyValueBuffer Int32Bytes(int value) {
    uint8_t bytes[4];
    // Lowest byte first, whatever the machine's own order: 258 is stored as 02 01 00 00. The cast
    // to unsigned makes the shifts work for negative values too.
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    return NuvKeyValueBuffer(bytes, 4);
}

NuvKeyValueBuffer FlagByte(bool value) {
    const uint8_t byte = value ? 1 : 0;
    return NuvKeyValueBuffer(&byte, 1);
}

// The first four bytes, little-endian; missing bytes read as 0.
int ReadInt32(const NuvKeyValueBuffer& buffer) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4 && i < buffer.GetSize(); ++i)
        value |= uint32_t(buffer.GetData()[i]) << (8 * i);
    return int(value);
}

bool ReadFlag(const NuvKeyValueBuffer& buffer) {
    // An empty buffer reads as false, which lets a record do without the field.
    return !buffer.IsEmpty() && buffer.GetData()[0] != 0;
}

bool IsHttps(const NuvString& url) {
    // The prefix is 8 characters long, so the length test asks for at least one character after
    // it.
    return NuvString::StartsWith(url, "https://", 0) && url.length() > 8;
}

}  // namespace

// An archive being unpacked: its members in order (indexed ones, then empty
// ones) and the next to unpack.
struct VantryPayload::Unpack {
    explicit Unpack(const Paths& where) : paths(where), archive(where.file.c_str(), 0, true) {}
    // A copy, so an unpack that spans several ticks keeps its folder and marker even if Update
    // changes the payload meanwhile.
    Paths paths;
    NuvStreamingPackFileDriver archive;
    NuvVector<NuvString> entries;
    size_t next = 0;
    std::vector<uint8_t> buffer;
    uint64_t written = 0;
};

// Construction ------------------------------------------------------------------------

VantryPayload::VantryPayload() = default;
// Defined here because destroying the pointer to Unpack needs the complete type, which only this
// file has.
VantryPayload::~VantryPayload() = default;

// Names become parts of file paths, so only listed characters pass: "map_01.bin" is accepted,
// while "a/b" fails at the slash. "." and ".." consist of allowed characters and need their own
// test.
bool VantryPayload::IsSafeName(const NuvString& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.length(); ++i) {
        const char c = name[i];
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        if (!safe) return false;
    }
    return true;
}

NuvString VantryPayload::RecordKey(const NuvString& id) {
    return NuvString(256, "%s%s", kRecordPrefix, id.c_str());
}

std::shared_ptr<VantryPayload> VantryPayload::FromJson(const NuvDataTree& object) {
    if (!object.IsValid()) return nullptr;
    NuvString id, alias, url, hash;
    int flags = 0;
    // All five fields are required, and the first that is missing or of the wrong kind ends the
    // test.
    if (!object.FindChild("guid").GetString(id) || !object.FindChild("alias").GetString(alias) ||
        !object.FindChild("url").GetString(url) || !object.FindChild("hash").GetString(hash) ||
        !object.FindChild("flags").GetInt(flags)) {
        return nullptr;
    }
    if (!IsSafeName(id) || !IsSafeName(alias) || !IsHttps(url)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryPayload::FromJson() refusing payload %s (%s, %s)",
               id.c_str(), alias.c_str(), url.c_str());
        return nullptr;
    }
    auto payload = std::make_shared<VantryPayload>();
    payload->m_id = id;
    payload->m_alias = alias;
    payload->m_url = url;
    payload->m_hash = hash;
    payload->m_flags = flags;
    return payload;
}

std::shared_ptr<VantryPayload> VantryPayload::FromRecord(const NuvKeyHashMapValue& record) {
    // "d" and "dl" are left out on purpose: without them the payload counts as needing no update
    // and no deletion.
    static const char* const kRequired[] = {"id", "a", "h", "u", "s", "f"};
    for (const char* field : kRequired) {
        if (!record.Contains(field)) return nullptr;
    }
    auto payload = std::make_shared<VantryPayload>();
    payload->m_id = record.Get("id").ToString();
    payload->m_alias = record.Get("a").ToString();
    payload->m_hash = record.Get("h").ToString();
    payload->m_url = record.Get("u").ToString();
    payload->m_state = ReadInt32(record.Get("s"));
    payload->m_flags = ReadInt32(record.Get("f"));
    payload->m_needsUpdate = ReadFlag(record.Get("d"));
    payload->m_deleteLater = ReadFlag(record.Get("dl"));
    // A stored record passes the same tests as an announced payload, because its id and alias are
    // used in paths in the same way.
    if (!IsSafeName(payload->m_id) || !IsSafeName(payload->m_alias) || !IsHttps(payload->m_url)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryPayload::FromRecord() skipping record of %s",
               payload->m_id.c_str());
        return nullptr;
    }
    return payload;
}

// Fields and paths ----------------------------------------------------------------------

NuvString VantryPayload::GetId() const {
    // Returned by value, so the caller's text stays as it was when Update replaces the field.
    NuvMutexLock guard(m_lock);
    return m_id;
}

NuvString VantryPayload::GetAlias() const {
    NuvMutexLock guard(m_lock);
    return m_alias;
}

NuvString VantryPayload::GetUrl() const {
    NuvMutexLock guard(m_lock);
    return m_url;
}

NuvString VantryPayload::GetHash() const {
    NuvMutexLock guard(m_lock);
    return m_hash;
}

int VantryPayload::GetFlags() const {
    NuvMutexLock guard(m_lock);
    return m_flags;
}

void VantryPayload::AddFlags(int flags) {
    NuvMutexLock guard(m_lock);
    // Only adds bits. Update replaces the whole word with the announced flags, so a bit added here
    // lasts only if the incoming payload has it too.
    m_flags |= flags;
}

bool VantryPayload::HasTransfer() const {
    NuvMutexLock guard(m_lock);
    return m_transfer != nullptr;
}

NuvString VantryPayload::GetFilePath() const {
    NuvMutexLock guard(m_lock);
    // With id "p7" and alias "map.bin", an archive is "p7.zip" directly in the payload folder,
    // while a single file is "p7/map.bin".
    if (m_flags & ARCHIVE) return NuvString(256, "%s%s.zip", kFolder, m_id.c_str());
    return NuvString(256, "%s%s/%s", kFolder, m_id.c_str(), m_alias.c_str());
}

NuvString VantryPayload::GetLocalPath() const {
    NuvMutexLock guard(m_lock);
    // Both getters take the lock again, so it must be recursive.
    return (m_flags & ARCHIVE) ? GetUnpackFolder() : GetFilePath();
}

NuvString VantryPayload::GetDownloadPath() const {
    NuvMutexLock guard(m_lock);
    // A name of its own keeps a half-written download from being taken for the finished file;
    // Update reads its presence as an interrupted transfer.
    return NuvString(256, "%s%s_downloading.zip", kFolder, m_id.c_str());
}

NuvString VantryPayload::GetUnpackFolder() const {
    NuvMutexLock guard(m_lock);
    return NuvString(256, "%s%s/", kFolder, m_id.c_str());
}

NuvString VantryPayload::GetMarkerPath() const {
    NuvMutexLock guard(m_lock);
    // Lies inside the unpack folder, so removing the folder also removes the proof that it was
    // complete.
    return NuvString(256, "%s%s/%s_zipfinished.txt", kFolder, m_id.c_str(), m_id.c_str());
}

VantryPayload::Paths VantryPayload::SnapshotPaths() const {
    // Held across all the getters, so the paths, hash and archive flag belong to the same
    // announcement.
    NuvMutexLock guard(m_lock);
    Paths paths;
    paths.download = GetDownloadPath();
    paths.file = GetFilePath();
    paths.folder = GetUnpackFolder();
    paths.marker = GetMarkerPath();
    paths.hash = m_hash;
    paths.archive = (m_flags & ARCHIVE) != 0;
    return paths;
}

// Announcement --------------------------------------------------------------------------

bool VantryPayload::Update(const VantryPayload& incoming) {
    NuvMutexLock guard(m_lock);
    const NuvString incomingId = incoming.GetId();
    // False here means that nothing was changed, not that the files are up to date.
    if (incomingId != m_id) return false;
    m_alias = incoming.GetAlias();
    m_url = incoming.GetUrl();
    m_flags = incoming.GetFlags();

    // A need found earlier stays until EndCompletion clears it, even if this announcement finds
    // nothing new.
    bool needsUpdate = m_needsUpdate;
    // Collects the causes as bits for the log: a changed hash and a missing unpack folder give 2 |
    // 8, logged as 10.
    int reason = needsUpdate ? 1 : 0;
    const NuvString hash = incoming.GetHash();
    if (hash != m_hash) {
        needsUpdate = true;
        reason |= 2;
        m_hash = hash;
    }

    const Paths paths = SnapshotPaths();
    // A single file's local path is the file itself, never a folder.
    const bool folder = NuvFileSystem::DirectoryExists(GetLocalPath().c_str());
    const bool file = Exists(paths.file);
    const bool partial = Exists(paths.download);
    if (partial) {
        needsUpdate = true;
        reason |= 4;
    } else if (paths.archive) {
        if (!folder) {
            needsUpdate = true;
            reason |= 8;
        }
        // A complete unpack deletes the archive.
        if (file) {
            needsUpdate = true;
            reason |= 0x10;
        }
    } else if (!folder && !file) {
        needsUpdate = true;
        reason |= 0x20;
    }
    // The marker is the last thing an unpack writes, so a folder without it was left half filled.
    if (folder && !Exists(paths.marker)) {
        needsUpdate = true;
        reason |= 0x40;
    }

    m_needsUpdate = needsUpdate;
    if (needsUpdate) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryPayload::Update() %s - Updating (%d)", m_id.c_str(),
               reason);
    }
    // A transfer under way writes the download target; its end decides.
    if (!m_transfer) m_state = needsUpdate ? NOT_PRESENT : READY;
    return needsUpdate;
}

// Transfer ------------------------------------------------------------------------------

void VantryPayload::Fetch(VantryOnlineServices* root, const std::shared_ptr<VantryRequestManager>& manager,
                          const std::shared_ptr<NuvClosureBase>& progress,
                          const std::shared_ptr<NuvClosureBase>& done) {
    std::shared_ptr<VantryFileRequestHandler> transfer;
    {
        // OnTransferDelivered clears the transfer and takes the waiting list under this same lock.
        // A closure added here is therefore either taken by the running transfer's delivery or
        // belongs to the new transfer started below; it cannot fall between the two.
        NuvMutexLock guard(m_lock);
        // One transfer per payload: a later caller waits for the running one.
        if (done) m_waiting.push_back(done);
        if (m_transfer) return;
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryPayload: downloading %s from %s", m_id.c_str(),
               m_url.c_str());
        transfer = std::make_shared<VantryFileRequestHandler>(m_url, GetDownloadPath());
        // Weak, because the payload holds the transfer and the transfer holds these closures;
        // strong pointers would keep both alive.
        std::weak_ptr<VantryPayload> self = weak_from_this();
        transfer->SetWorkerCompletion(new NuvClosureFunction([self] {
            if (std::shared_ptr<VantryPayload> payload = self.lock()) payload->OnAsyncDownloadComplete();
        }));
        transfer->SetWorkerStep([self] {
            std::shared_ptr<VantryPayload> payload = self.lock();
            // True tells the transfer that no work is left, which also holds when the payload is
            // gone.
            return !payload || payload->ContinueUnpack();
        });
        // The closure belongs to the transfer, which outlives its delivery.
        VantryFileRequestHandler* raw = transfer.get();
        transfer->SetMainCompletion(new NuvClosureFunction([self, raw] {
            if (std::shared_ptr<VantryPayload> payload = self.lock()) payload->OnTransferDelivered(raw);
        }));
        if (progress)
            transfer->SetProgressClosure(new NuvClosureFunction([progress] { progress->Invoke(); }));
        m_transfer = transfer;
        m_owner = root;
        m_state = DOWNLOADING;
    }
    // Comes after m_transfer is set and the lock released: the worker may finish the transfer at
    // once, and OnAsyncDownloadComplete looks it up there.
    if (manager) manager->Add(transfer);
    PostSave();
}

void VantryPayload::OnAsyncDownloadComplete() {
    const Paths paths = SnapshotPaths();
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_DEBUG, "VantryPayload::OnAsyncDownloadComplete() %s",
           paths.download.c_str());
    std::shared_ptr<VantryFileRequestHandler> transfer;
    {
        NuvMutexLock guard(m_lock);
        transfer = m_transfer;
    }
    // After a failed transfer the files are left alone here; OnTransferDelivered deletes the
    // partial download and sets the state.
    if (transfer && transfer->GetError() == 0) {
        NuvFileSystem::MakeDirectory(FolderOf(paths.file).c_str(), false);
        // The old file goes first and the rename's result is not used: the Exists test below is
        // what shows whether the new file arrived. Rename takes the new name before the old one.
        NuvFileSystem::Delete(paths.file.c_str());
        NuvFileSystem::Rename(paths.file.c_str(), paths.download.c_str());
        if (!Exists(paths.file)) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "File doesn't exist!");
            m_state = NOT_PRESENT;
        } else if (transfer->GetMD5() != paths.hash) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
                   "Server table error: hash on server table doesn't match actual hash actual=%s server=%s",
                   transfer->GetMD5().c_str(), paths.hash.c_str());
            // Never offered as ready: the file goes and the next announcement fetches again.
            NuvFileSystem::Delete(paths.file.c_str());
            m_state = NOT_PRESENT;
        } else if (paths.archive) {
            m_state = UNPACKING;
            m_unpack = BeginUnpack(paths);
            // Leaves the state at UNPACKING and saves nothing yet.
            if (m_unpack) return;  // ContinueUnpack ends the step
            m_state = NOT_PRESENT;
        } else {
            m_state = READY;
        }
    }
    EndCompletion();
}

bool VantryPayload::ContinueUnpack() {
    // A single file or a failed download has no unpack, so the first step reports that it is
    // finished.
    if (!m_unpack) return true;
    const UnpackResult result = UnpackDueMembers(*m_unpack);
    if (result == UnpackResult::MORE) return false;
    if (result == UnpackResult::DONE) {
        // Deleted only after the marker was written. A failed unpack leaves the archive in place,
        // and Update takes that as a reason to fetch again.
        NuvFileSystem::Delete(m_unpack->paths.file.c_str());
        m_state = READY;
    } else {
        m_state = NOT_PRESENT;
    }
    m_unpack.reset();
    EndCompletion();
    return true;
}

void VantryPayload::EndCompletion() {
    m_needsUpdate = false;
    // The main queue runs closures in the order posted, so the save comes before the removal; the
    // other way round, it could bring a removed record back.
    PostSave();
    if (m_deleteLater) PostRemove();
}

void VantryPayload::OnTransferDelivered(VantryFileRequestHandler* handler) {
    std::vector<std::shared_ptr<NuvClosureBase>> waiting;
    bool failed = false;
    {
        NuvMutexLock guard(m_lock);
        // A late delivery from an earlier transfer does not clear a newer one.
        if (m_transfer.get() == handler) {
            failed = handler->GetError() != 0;
            m_transfer.reset();
        }
        // Taken out under the lock but invoked after it is released, so a closure may call Fetch
        // again and land in a fresh list.
        waiting.swap(m_waiting);
    }
    if (failed) {
        // Nothing of a failed transfer is kept; the next announcement fetches again.
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "VantryPayload: download of %s failed (%ld)",
               GetId().c_str(), long(handler->GetError()));
        NuvFileSystem::Delete(GetDownloadPath().c_str());
        m_state = NOT_PRESENT;
        PostSave();
        if (m_deleteLater) PostRemove();
    }
    for (const std::shared_ptr<NuvClosureBase>& done : waiting) done->Invoke();
}

// Unpacking -----------------------------------------------------------------------------

std::unique_ptr<VantryPayload::Unpack> VantryPayload::BeginUnpack(const Paths& paths) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryPayload::Decompress() : %s", paths.file.c_str());
    // Clears what an earlier version left, marker included, so its members do not mix with the new
    // ones and the folder counts as incomplete until the end.
    NuvFileSystem::RemoveDirectory(paths.folder.c_str());

    auto unpack = std::make_unique<Unpack>(paths);
    if (!unpack->archive.IsOpen() || !unpack->archive.IsIndexed()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryPayload::Decompress() %s is not a readable archive",
               paths.file.c_str());
        return nullptr;
    }
    if (!AcceptMembers(unpack->archive, paths.file)) return nullptr;
    unpack->archive.ListAllFiles(unpack->entries);
    // Allocated once and reused for each member.
    unpack->buffer.resize(kCopyBufferBytes);
    return unpack;
}

VantryPayload::UnpackResult VantryPayload::UnpackDueMembers(Unpack& unpack) {
    const NuvVector<NuvString>& empties = unpack.archive.GetEmptyFiles();
    // One index runs through both lists: with 3 entries and 2 empty members, index 4 is
    // empties[1].
    const size_t total = unpack.entries.size() + empties.size();
    // Members start a pause apart: a worker tick's worth of them at a time.
    constexpr size_t kPerTick =
        std::max(1u, VantryOnlineServices::kTickMilliseconds / VantryPayload::kEntryPauseMilliseconds);
    // The limit is the tick divided by the pause: a pause of 50 ms in a tick of 200 ms would allow
    // 4 members. A pause longer than the tick divides to 0, which is raised to 1 so that the
    // unpack still advances.
    for (size_t step = 0; step < kPerTick && unpack.next < total; ++step) {
        const size_t index = unpack.next++;
        bool ok;
        NuvString name;
        if (index < unpack.entries.size()) {
            name = unpack.entries[index];
            // The folder path ends in '/', so the member's name can be appended directly.
            ok = CopyMember(unpack.archive, name, unpack.paths.folder + name, unpack.buffer, unpack.written);
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_DEBUG, "Unzipping...");
        } else {
            // Empty members are not in the archive's index; each becomes an empty file.
            name = empties[index - unpack.entries.size()];
            const NuvString target = unpack.paths.folder + name;
            NuvFileSystem::MakeDirectory(FolderOf(target).c_str(), true);
            NuvFileHandle* output = NuvFileSystem::Open(target.c_str(), "wb");
            ok = output && NuvFileSystem::Close(output);
        }
        if (!ok) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryPayload::Decompress() failed at %s",
                   name.c_str());
            // What was unpacked so far stays on disk, but without a marker, so the next Update
            // asks for a new fetch.
            return UnpackResult::FAILED;
        }
    }
    // An archive without members skips the loop and this return, and still gets its folder and
    // marker.
    if (unpack.next < total) return UnpackResult::MORE;

    // The folder exists by now unless every member was empty or there was none.
    const Paths& paths = unpack.paths;
    NuvFileSystem::MakeDirectory(paths.folder.c_str(), true);
    NuvFileHandle* marker = NuvFileSystem::Open(paths.marker.c_str(), "wb");
    const size_t length = std::strlen(kMarkerText);
    bool marked = marker && NuvFileSystem::Write(kMarkerText, 1, length, marker) == length;
    if (marker && !NuvFileSystem::Close(marker)) marked = false;
    if (!marked) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryPayload::Decompress() cannot write %s",
               paths.marker.c_str());
        return UnpackResult::FAILED;
    }
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryPayload::Decompress(): Done");
    return UnpackResult::DONE;
}

// Records and deferred work -------------------------------------------------------------

void VantryPayload::Store(NuvKeyValueStorage& database) const {
    NuvKeyValueHash record;
    NuvString key;
    {
        // Covers only the reading of the fields, so the lock is free again when the database is
        // called.
        NuvMutexLock guard(m_lock);
        record["id"] = NuvKeyValueBuffer(m_id);
        record["a"] = NuvKeyValueBuffer(m_alias);
        record["u"] = NuvKeyValueBuffer(m_url);
        record["h"] = NuvKeyValueBuffer(m_hash);
        record["f"] = Int32Bytes(m_flags);
        key = RecordKey(m_id);
    }
    record["s"] = Int32Bytes(m_state);
    record["d"] = FlagByte(m_needsUpdate);
    record["dl"] = FlagByte(m_deleteLater);
    database.SetHash(key, record);
}

void VantryPayload::DeleteFiles(NuvKeyValueStorage& database) {
    // Set first, so that nobody finds the payload READY while its files are disappearing.
    m_state = NOT_PRESENT;
    const Paths paths = SnapshotPaths();
    NuvFileSystem::Delete(paths.download.c_str());
    NuvFileSystem::Delete(paths.file.c_str());
    // Removes an unpacked archive's members, and also the folder in which a single file was kept.
    // All forms are deleted whatever the flags say, since an announcement may have changed them.
    NuvFileSystem::RemoveDirectory(paths.folder.c_str());
    database.Delete(RecordKey(GetId()));
}

void VantryPayload::PostSave() {
    VantryOnlineServices* root = m_owner;
    // The owner is set by Fetch, so a payload that was never fetched posts nothing.
    if (!root) return;
    // A strong pointer keeps the payload alive until the closure has run or the queue has dropped
    // it.
    std::shared_ptr<VantryPayload> self = shared_from_this();
    root->PostToMainThread(new NuvClosureFunction([root, self] {
        if (auto service = root->GetService<VantryPayloadService>()) service->SavePayload(self);
    }));
}

void VantryPayload::PostRemove() {
    VantryOnlineServices* root = m_owner;
    if (!root) return;
    std::shared_ptr<VantryPayload> self = shared_from_this();
    root->PostToMainThread(new NuvClosureFunction([root, self] {
        // Asked again on the main thread, because the wish to delete may have been withdrawn while
        // the closure was waiting.
        if (!self->IsDeleteLater()) return;
        if (auto service = root->GetService<VantryPayloadService>()) service->RemovePayload(self->GetId());
    }));
}
