// A downloadable package that an inbox message can carry: one file, or a ZIP
// archive unpacked into a folder, kept under "cache:payloads/". The payload
// service's catalogue holds one object per id; messages share it.
//
//     auto payload = VantryPayload::FromJson(node);     // null when a member is missing
//     payloads->AddPayload(payload, nullptr, done);     // payload: the catalogue's object now
//     ... done runs on the main thread once the transfer was delivered ...
//     if (payload->IsReady()) Show(payload->GetLocalPath());
//
// Files, for the id "p1" and the alias "a.png":
//   "cache:payloads/p1_downloading.zip"          every transfer writes here
//   "cache:payloads/p1.zip"                      an archive, until it is unpacked
//   "cache:payloads/p1/a.png"                    a single file (its local path)
//   "cache:payloads/p1/"                         an archive's unpack folder (its local path)
//   "cache:payloads/p1/p1_zipfinished.txt"       written after a complete unpack
//
// Threads: the main thread announces (Update, Fetch), stores and reads the
// state; the worker runs the completion step of a transfer (move, digest check,
// unpack) before the transfer is handed back, so the callers' closures see the
// final state. The texts, flags and transfer sit under the payload's lock; the
// state and the two booleans are atomic. Saving and removal after a transfer are
// queued to the main thread. An archive is unpacked a member a pause apart,
// over several worker ticks, so the requests queued behind it are not held
// up; the transfer is handed back when the unpack has ended.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "NuvClosure.h"
#include "NuvMutex.h"
#include "NuvString.h"

class NuvDataTree;
class NuvKeyHashMapValue;
class NuvKeyValueStorage;
class VantryFileRequestHandler;
class VantryOnlineServices;
class VantryRequestManager;

class VantryPayload : public std::enable_shared_from_this<VantryPayload> {
public:
    enum State { NOT_PRESENT = 0, DOWNLOADING = 1, UNPACKING = 2, READY = 3 };
    enum Flags {
        FETCH = 1,    // downloaded when added
        ARCHIVE = 2,  // a ZIP archive to unpack
        MESSAGE = 4,  // carried by an inbox message
    };

    static constexpr const char* kFolder = "cache:payloads/";
    static constexpr const char* kRecordPrefix = "p:p:";
    static constexpr const char* kMarkerText = "decompress successful!";
    // An archive whose entries would unpack to more than this is refused.
    static constexpr uint64_t kMaxUnpackedBytes = uint64_t(64) << 20;
    // An archive of more members than this is refused: members are unpacked
    // a pause apart, so each one makes the unpack longer.
    static constexpr size_t kMaxMembers = 100;
    static constexpr size_t kCopyBufferBytes = 64 * 1024;
    // The time between the starts of two members' unpacking.
    static constexpr unsigned kEntryPauseMilliseconds = 100;

    // From the server's {"guid", "alias", "url", "hash", "flags"}: null when a
    // member is missing, the id or alias is not a safe file name or the
    // address is not https.
    static std::shared_ptr<VantryPayload> FromJson(const NuvDataTree& object);
    // From a stored record (fields "id", "a", "u", "h", "f", "s", "d", "dl"):
    // null when a required field is missing or the record fails the same checks.
    static std::shared_ptr<VantryPayload> FromRecord(const NuvKeyHashMapValue& record);
    // Letters, digits, '.', '_' and '-'; not empty, "." or "..".
    static bool IsSafeName(const NuvString& name);
    // "p:p:<id>".
    static NuvString RecordKey(const NuvString& id);

    VantryPayload();
    ~VantryPayload();
    VantryPayload(const VantryPayload&) = delete;
    VantryPayload& operator=(const VantryPayload&) = delete;

    int GetState() const { return m_state; }
    bool IsReady() const { return m_state == READY; }
    bool IsBusy() const { return m_state == DOWNLOADING || m_state == UNPACKING; }
    bool NeedsUpdate() const { return m_needsUpdate; }
    bool IsDeleteLater() const { return m_deleteLater; }
    void SetDeleteLater(bool deleteLater) { m_deleteLater = deleteLater; }
    NuvString GetId() const;
    NuvString GetAlias() const;
    NuvString GetUrl() const;
    NuvString GetHash() const;
    int GetFlags() const;
    void AddFlags(int flags);
    bool HasTransfer() const;

    // The archive for an archive payload, else the single file.
    NuvString GetFilePath() const;
    // What consumers use: the unpack folder (ending in "/") or the single file.
    NuvString GetLocalPath() const;
    NuvString GetDownloadPath() const;
    NuvString GetUnpackFolder() const;
    NuvString GetMarkerPath() const;

    // Main thread. Takes the announced texts and flags and probes the disk;
    // true when the local copy is stale or missing. The state becomes 3 or 0,
    // unless a transfer is under way (its end decides the state).
    bool Update(const VantryPayload& incoming);
    // Main thread. Starts the transfer, or, when one is under way, lets done
    // wait for it: every done closure runs on the main thread when the
    // transfer is delivered, whether it succeeded or not.
    void Fetch(VantryOnlineServices* root, const std::shared_ptr<VantryRequestManager>& manager,
               const std::shared_ptr<NuvClosureBase>& progress, const std::shared_ptr<NuvClosureBase>& done);
    // Worker: the completion step of a successful transfer. An archive's
    // unpack only begins here; ContinueUnpack carries it on.
    void OnAsyncDownloadComplete();
    // Worker, once a tick: unpacks the members due in a tick; true once the
    // completion step has ended (at once when there is nothing to unpack).
    bool ContinueUnpack();
    // Writes the record (the database is flushed by the caller).
    void Store(NuvKeyValueStorage& database) const;
    // State 0; the download target, the file and the unpack folder go, and the record.
    void DeleteFiles(NuvKeyValueStorage& database);
    // Queue the service's SavePayload / RemovePayload on the main thread.
    void PostSave();
    void PostRemove();

private:
    struct Paths {
        NuvString download, file, folder, marker;
        NuvString hash;
        bool archive = false;
    };

    struct Unpack;

    Paths SnapshotPaths() const;
    // Opens and checks the archive and clears the unpack folder; null (logged)
    // when the archive is refused.
    static std::unique_ptr<Unpack> BeginUnpack(const Paths& paths);
    enum class UnpackResult { MORE, DONE, FAILED };
    // Unpacks a tick's members; the marker is written after the last.
    static UnpackResult UnpackDueMembers(Unpack& unpack);
    // The end of the completion step: saved, and removed when asked to be.
    void EndCompletion();
    // Main thread, when the transfer is handed back.
    void OnTransferDelivered(VantryFileRequestHandler* handler);

    mutable NuvMutex m_lock;
    std::atomic<int> m_state{NOT_PRESENT};
    NuvString m_id;
    NuvString m_alias;
    NuvString m_url;
    NuvString m_hash;
    int m_flags = 0;
    std::atomic<bool> m_needsUpdate{false};
    std::atomic<bool> m_deleteLater{false};
    std::shared_ptr<VantryFileRequestHandler> m_transfer;
    std::vector<std::shared_ptr<NuvClosureBase>> m_waiting;
    std::atomic<VantryOnlineServices*> m_owner{nullptr};
    std::unique_ptr<Unpack> m_unpack;  // worker only: the unpack under way
};
