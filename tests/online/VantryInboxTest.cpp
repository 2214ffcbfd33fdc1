/*
 * Drives the client's inbox and payload services end to end against a scripted backend and a
 * loopback file server, then checks the events, files, read markers and records they leave. A
 * typical test publishes files, builds an inbox whose payloads carry their URL and MD5, starts the
 * client, logs in and pumps until the traffic is over, while OnMessage fills m_events with what
 * each event looked like when it fired. Start has to come before LogIn or BeginLogIn, since both
 * reach into m_client. Two tests leave the network out and call VantryPayload directly, with a
 * database of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackFileServer.h"
#include "NuvDigest.h"
#include "NuvKeyValue.h"
#include "NuvKeyValueStorage.h"
#include "OnlineClientFixture.h"
#include "VantryMessagingService.h"
#include "VantryPayload.h"
#include "VantryPayloadService.h"
#include "VantryUserService.h"
#include "ZovLogCapture.h"
#include "ZovZipWriter.h"

namespace {
using namespace vtest;
namespace zip = zovtest::zip;

// Stands for a file that could not be opened, so that a missing file and an installed empty one
// compare differently.
const char* const kNone = "<none>";

// The size is passed along with the pointer, so bytes after an embedded zero are hashed as well;
// the banner of the first test has one.
std::string Md5(const std::string& bytes) {
    NuvString out;
    NuvMD5Hex(out, bytes.data(), bytes.size());
    return out.c_str();
}

// The arguments are pasted in without JSON escaping, so none of them may hold a quote or a
// backslash.
std::string PayloadJson(const std::string& guid, const std::string& alias, const std::string& url,
                        const std::string& hash, int flags) {
    return "{\"guid\":\"" + guid + "\",\"alias\":\"" + alias + "\",\"url\":\"" + url + "\",\"hash\":\"" +
           hash + "\",\"flags\":" + std::to_string(flags) + "}";
}

// The same payload object as the server's answer holds it.
NuvDataTree PayloadNode(const char* guid, const char* alias, const char* url, const char* hash, int flags) {
    // Built as a tree and not parsed from text, so odd names need no escaping and a test can
    // overwrite one child later, as the update test does with the hash.
    NuvDataTree node;
    node.GetOrAddChild("guid").SetValue(guid);
    node.GetOrAddChild("alias").SetValue(alias);
    node.GetOrAddChild("url").SetValue(url);
    node.GetOrAddChild("hash").SetValue(hash);
    node.GetOrAddChild("flags").SetInt(flags);
    return node;
}

// One inbox entry; extra is appended inside the object (",\"data\":{...}").
std::string MessageJson(const std::string& guid, int type, bool read, const std::string& extra = "") {
    // extra follows the value of read directly, so it has to start with a comma of its own.
    // Without it, guid n, type 0 and unread give {"guid":"n","type":0,"read":false}, the three
    // fields an entry needs to be kept.
    return "{\"guid\":\"" + guid + "\",\"type\":" + std::to_string(type) +
           ",\"read\":" + (read ? "true" : "false") + extra + "}";
}

// Keeps the order of the entries, which the tests rely on when they compare events by index. An
// empty list gives {"messages":[]}, the answer that clears the inbox.
std::string Inbox(const std::vector<std::string>& messages) {
    std::string body = "{\"messages\":[";
    for (size_t i = 0; i < messages.size(); ++i) body += (i ? "," : "") + messages[i];
    return body + "]}";
}

// Each login answers with the same user u1, so a client started again over the same folder comes
// back as the user it was before.
std::string LoginReply() {
    return "{\"login\":{\"user_id\":\"u1\",\"name\":\"N\",\"alias\":\"A\",\"session_id\":\"s1\"}}";
}

// Returns -1 for a value that is not four bytes long, which no flags or state expected here can
// equal. The bytes 5, 0, 0, 0 give 5. Each byte is widened to uint32_t first, so that shifting the
// top one by 24 cannot run into the sign bit of an int.
int Int32(const NuvKeyValueBuffer& buffer) {
    if (buffer.GetSize() != 4) return -1;
    const uint8_t* b = buffer.GetData();
    return int(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// The inbox and the payloads against the loopback backend and a loopback file
// server: events, files, markers and records.
class VantryInboxTest : public OnlineClientFixture {
protected:
    // ready and fileRequests are snapshots: the payload and the server's count can move on after
    // the event, so asking them later would tell nothing about the moment it fired. The shared
    // pointer keeps the message alive until m_events is cleared, even when the inbox has dropped
    // it.
    struct Event {
        std::shared_ptr<VantryMessage> message;
        std::string guid;
        bool ready;
        size_t fileRequests;  // file downloads answered when it fired
    };

    // The file server is there before any client starts, because OnMessage asks it for its total
    // on the first event.
    void SetUp() override {
        OnlineClientFixture::SetUp();
        m_files = std::make_unique<LoopbackFileServer>(*s_pki);
    }
    // The order matters: the events let go of their messages, then the client ends, and only after
    // it the file server, which running downloads and OnMessage still use while the client lives.
    void TearDown() override {
        m_events.clear();
        m_client.reset();
        m_files.reset();
        OnlineClientFixture::TearDown();
    }

    // Subscribes before the network is brought up. The login waits for that, so no message can
    // fire before the handler is attached.
    void Start() {
        StartClient(Configuration(), false);
        Messaging()->MessageReceived.AddMethod(this, &VantryInboxTest::OnMessage);
    }
    // Plays a second run over the same folder. The old client is gone before the new one opens the
    // same database, while m_files and its counts carry on, so its total shows whether the new run
    // downloaded anything.
    void Restart() {
        m_events.clear();
        m_client.reset();
        Start();
    }
    // Looked up from the client on each call and not stored, because Restart replaces the client
    // together with its services.
    std::shared_ptr<VantryMessagingService> Messaging() {
        return m_client->GetService<VantryMessagingService>();
    }
    std::shared_ptr<VantryPayloadService> Payloads() { return m_client->GetService<VantryPayloadService>(); }

    // Runs inside the event. The total taken here tells an event fired during the fetch (0
    // downloads so far) from one that waited for its file (1 or more).
    void OnMessage(const std::shared_ptr<VantryMessage>& message) {
        m_events.push_back({message, message->GetGuid().c_str(), message->IsReady(), m_files->Total()});
    }

    // The device logs in when the network comes up; the inbox follows.
    void LogIn(const std::string& inbox) {
        // Counted before the login starts, so that a second LogIn in the same test waits for its
        // own inbox request and is not satisfied by the first one.
        const size_t before = m_server->RequestsFor("/inbox/get").size();
        BeginLogIn(inbox);
        ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/inbox/get").size() > before; }));
        // The request having arrived is only the start: its answer, the downloads and the
        // unpacking follow, and the checks after LogIn count on them being over.
        Settle();
    }
    // The login and the inbox answers scripted and the network up: the device
    // logs in and fetches the inbox from now on.
    void BeginLogIn(const std::string& inbox) {
        // Both answers are scripted before the network flag is injected, since that flag sets the
        // login off. Nothing is pumped here, so a test can watch the states between login and
        // delivery.
        m_server->Script("/user/login", Reply{200, LoginReply()});
        m_server->Script("/inbox/get", Reply{200, inbox});
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
    }
    // The inbox asked for again by the logged-in user.
    void FetchAgain(const Reply& reply, bool settle = true) {
        // The count before the request serves the same purpose as in LogIn: the wait must end with
        // this fetch, not with an earlier one.
        const size_t before = m_server->RequestsFor("/inbox/get").size();
        m_server->Script("/inbox/get", reply);
        Messaging()->FetchInbox();
        ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/inbox/get").size() > before; }));
        if (settle) {
            Settle();
        } else {
            // Waits for the inbox answer to be delivered, but not for the files it announces, so a
            // download may still be running when this returns.
            ASSERT_TRUE(PumpUntil([&] { return m_manager->GetPendingCount() == 0; }));
        }
    }

    // relative is joined without a separator, so dir() has to end in a slash. The client's
    // cache:payloads/p2/banner.png is Disk("payloads/p2/banner.png") here.
    std::string Disk(const std::string& relative) const { return m_dir.dir() + relative; }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Disk(relative), std::ios::binary);
        if (!in) return kNone;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool OnDisk(const std::string& relative) const { return std::filesystem::exists(Disk(relative)); }

    // The key is the id behind p:p:, so p2 is looked up as p:p:p2. The result is null when there
    // is no such record, which the removal test uses to see that one is gone.
    std::shared_ptr<NuvKeyHashMapValue> Record(const std::string& id) {
        return Payloads()->GetDatabase().GetHash(NuvString(("p:p:" + id).c_str()));
    }
    // The set may not exist before the first message was read; that counts as not being in it.
    bool InReadSet(const char* guid) {
        auto set = m_client->GetDatabase()->GetSet("msgs:r");
        return set && set->Contains(NuvKeyValueBuffer(NuvString(guid)));
    }
    // Gives the first event of that guid, or null. The pointer leads into m_events, so it is no
    // longer valid once another event arrives or the vector is cleared.
    const Event* Find(const std::string& guid) const {
        for (const Event& e : m_events)
            if (e.guid == guid) return &e;
        return nullptr;
    }

    // Lives from SetUp to TearDown, across client restarts.
    std::unique_ptr<LoopbackFileServer> m_files;
    std::vector<Event> m_events;
};

TEST_F(VantryInboxTest, ThreeMessagesEndInEventsFilesAndRecordsThatARestartReuses) {
    // The length has to be given because the bytes hold a zero: 8 bytes up to the second line
    // feed, the zero and the 6 of banner make 15. Built from the literal alone, the string would
    // stop after 8.
    const std::string banner("\x89PNG\r\n\x1a\n\0banner", 15);
    const std::string big(200000, 'b');  // inflated on the reader's threads
    const std::string archive = zip::Build({{"a.txt", "alpha"}, {"sub/b.txt", big}});
    m_files->Publish("/files/banner.png", banner);
    m_files->Publish("/files/pack.zip", archive);
    const std::string bannerUrl = m_files->Url("/files/banner.png");
    // One entry of each kind: m1 has data and no payload, m2 a single file (flags 0), and m3 an
    // archive (flags 2) that the server already counts as read.
    const std::string inbox = Inbox({
        MessageJson("m1", 0, false, ",\"expires\":1700000000123,\"data\":{\"reward\":5,\"items\":[1,2]}"),
        MessageJson("m2", 100, false,
                    ",\"payload\":" + PayloadJson("p2", "banner.png", bannerUrl, Md5(banner), 0)),
        MessageJson("m3", 110, true,
                    ",\"payload\":" +
                        PayloadJson("p3", "pack.zip", m_files->Url("/files/pack.zip"), Md5(archive), 2)),
    });

    Start();
    LogIn(inbox);

    // The message without payload fires during the fetch, before any download;
    // the others once their payload was delivered, ready.
    ASSERT_EQ(m_events.size(), 3u);
    EXPECT_EQ(m_events[0].guid, "m1");
    EXPECT_EQ(m_events[0].fileRequests, 0u);
    for (const Event& e : m_events) EXPECT_TRUE(e.ready) << e.guid;
    // The two downloads may end in either order, so their events are looked up by guid; only m1
    // has a fixed place.
    ASSERT_TRUE(Find("m2") && Find("m3"));
    EXPECT_GE(Find("m2")->fileRequests, 1u);
    EXPECT_GE(Find("m3")->fileRequests, 1u);
    ASSERT_EQ(Messaging()->GetMessages().size(), 3u);

    const VantryMessage& m1 = *Find("m1")->message;
    int reward = 0;
    EXPECT_TRUE(m1.GetData().FindChild("reward").GetInt(reward));
    EXPECT_EQ(reward, 5);
    EXPECT_EQ(m1.GetData().FindChild("items").GetChildCount(), 2u);
    // The value does not fit in 32 bits, so it has to pass through the JSON reader and the getter
    // as a 64-bit number.
    EXPECT_EQ(m1.GetExpires(), 1700000000123);
    EXPECT_EQ(m1.GetType(), 0);
    EXPECT_FALSE(m1.GetPayload());
    const VantryMessage& m2 = *Find("m2")->message;
    // Without data in the entry the node is invalid, and asking it for a child gives an invalid
    // node again, so a consumer can look a child up without testing the parent first.
    EXPECT_FALSE(m2.GetData().IsValid());
    EXPECT_FALSE(m2.GetData().FindChild("enable_dd").IsValid());
    EXPECT_EQ(m2.GetPayload()->GetLocalPath(), "cache:payloads/p2/banner.png");
    // Message and catalogue share one payload object; with two equal ones, a state change made
    // through one would not show in the other.
    EXPECT_EQ(m2.GetPayload(), Payloads()->Find("p2"));
    const VantryMessage& m3 = *Find("m3")->message;
    // An archive's path is its folder, with the closing slash, because it stands for several files
    // and not for one named by the alias.
    EXPECT_EQ(m3.GetPayload()->GetLocalPath(), "cache:payloads/p3/");
    EXPECT_TRUE(m3.IsRead());
    // Reading m3 from the server as read has also put it in the local set, while m1 stays out of
    // it.
    EXPECT_TRUE(InReadSet("m3"));
    EXPECT_FALSE(InReadSet("m1"));

    // Files: the single file under its alias; the archive unpacked with its
    // marker and deleted; no download target left.
    EXPECT_EQ(Read("payloads/p2/banner.png"), banner);
    EXPECT_EQ(Read("payloads/p3/a.txt"), "alpha");
    EXPECT_EQ(Read("payloads/p3/sub/b.txt"), big);
    EXPECT_EQ(Read("payloads/p3/p3_zipfinished.txt"), "decompress successful!");
    EXPECT_FALSE(OnDisk("payloads/p3.zip"));
    EXPECT_FALSE(OnDisk("payloads/p2_downloading.zip"));
    EXPECT_FALSE(OnDisk("payloads/p3_downloading.zip"));

    // Records: texts, flags (fetch and message bits added) and state as 4
    // little-endian bytes, needs-update and delete-later as one byte.
    struct Expected {
        const char* id;
        const char* alias;
        std::string url, hash;
        int flags;
    };
    // The server sent flags 0 and 2. The two added bits make 5 together, so 0 | 5 is stored as 5
    // and 2 | 5 as 7.
    for (const Expected& x : {Expected{"p2", "banner.png", bannerUrl, Md5(banner), 5},
                              Expected{"p3", "pack.zip", m_files->Url("/files/pack.zip"), Md5(archive), 7}}) {
        SCOPED_TRACE(x.id);
        auto record = Record(x.id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->Get("id").ToString(), x.id);
        EXPECT_EQ(record->Get("a").ToString(), x.alias);
        EXPECT_EQ(record->Get("u").ToString(), x.url.c_str());
        EXPECT_EQ(record->Get("h").ToString(), x.hash.c_str());
        EXPECT_EQ(Int32(record->Get("f")), x.flags);
        // 3 is the state of a complete copy, the same one the update test expects when nothing has
        // to be downloaded.
        EXPECT_EQ(Int32(record->Get("s")), 3);
        EXPECT_EQ(record->Get("d").GetSize(), 1u);
        EXPECT_EQ(record->Get("d").GetData()[0], 0);
        EXPECT_EQ(record->Get("dl").GetData()[0], 0);
    }
    // One request for each file: these are the 2 that the total must still show after the restart.
    EXPECT_EQ(m_files->Count("/files/banner.png"), 1u);
    EXPECT_EQ(m_files->Count("/files/pack.zip"), 1u);

    // A restart loads the catalogue; the next inbox finds both copies complete:
    // every message fires during the fetch and nothing is downloaded.
    Restart();
    // The records are loaded after the start, so the login waits for both; the next inbox has to
    // meet them as known payloads.
    ASSERT_TRUE(PumpUntil([&] { return Payloads()->GetCount() == 2; }));
    LogIn(inbox);
    ASSERT_EQ(m_events.size(), 3u);
    for (const Event& e : m_events) EXPECT_TRUE(e.ready) << e.guid;
    EXPECT_EQ(m_files->Total(), 2u);
    EXPECT_TRUE(Find("m3")->message->IsRead());
}

// A message counts as read when either the server or the local set says so, and one read on the
// server joins the set. The set therefore never loses a read mark through a fetch.
TEST_F(VantryInboxTest, ReadFlagsFollowTheReadSetAndOnlyASuccessfulFetchReplacesTheList) {
    Start();
    // Filled before the login, as if an earlier run had marked these two.
    m_client->GetDatabase()->GetOrCreateSet("msgs:r")->Add(NuvKeyValueBuffer(NuvString("seen-here")));
    m_client->GetDatabase()->GetOrCreateSet("msgs:r")->Add(NuvKeyValueBuffer(NuvString("read-there")));
    LogIn(Inbox({
        MessageJson("seen-here", 0, false),      // unread on the server, read here
        MessageJson("read-there", 0, true),      // read everywhere
        MessageJson("read-on-server", 0, true),  // joins the set
        MessageJson("new", 0, false),            // stays unread, not in the set
        "{\"type\":0,\"read\":false}",           // no guid: dropped
        "{\"guid\":\"x1\",\"read\":false}",      // no type: dropped
        "{\"guid\":\"x2\",\"type\":0}",          // no read: dropped
        // A payload without hash: kept without payload, ready at once.
        MessageJson(
            "bad-payload", 100, false,
            ",\"payload\":{\"guid\":\"p\",\"alias\":\"a\",\"url\":\"https://127.0.0.1/a\",\"flags\":1}"),
    }));

    struct Case {
        const char* guid;
        bool read;
    };
    const Case cases[] = {{"seen-here", true},
                          {"read-there", true},
                          {"read-on-server", true},
                          {"new", false},
                          {"bad-payload", false}};
    // Eight entries were sent and three of them lack a field the reader needs, so five events
    // remain. They keep the inbox order, since none has a usable payload to wait for.
    ASSERT_EQ(m_events.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].guid);
        EXPECT_EQ(m_events[i].guid, cases[i].guid);
        EXPECT_TRUE(m_events[i].ready);
        EXPECT_EQ(m_events[i].message->IsRead(), cases[i].read);
        // Set and flag must agree for each kept message, whichever side the read mark came from.
        EXPECT_EQ(InReadSet(cases[i].guid), cases[i].read);
    }
    EXPECT_FALSE(m_events[4].message->GetPayload());
    EXPECT_EQ(m_files->Total(), 0u);

    // The flag set by a consumer persists both ways.
    m_events[0].message->SetRead(false);
    m_events[3].message->SetRead(true);
    // Both changes went against the state the messages arrived with: one had to leave the set and
    // the other to join it.
    EXPECT_FALSE(InReadSet("seen-here"));
    EXPECT_TRUE(InReadSet("new"));

    // A failed fetch and an answer without "messages" keep the list; an empty
    // array clears it. None of them fires anything.
    const std::shared_ptr<VantryMessage> kept = m_events[3].message;
    m_events.clear();
    FetchAgain(Reply{500, "{}"});
    // An error object makes the fetch fail in spite of status 200. Its empty array must not be
    // used, or it would clear the list.
    FetchAgain(Reply{200, "{\"error\":{\"code\":\"1200\"},\"messages\":[]}"});
    FetchAgain(Reply{200, "{\"other\":1}"});
    ASSERT_EQ(Messaging()->GetMessages().size(), 5u);
    // Compares the pointers: the list still holds the same object, so it was left alone and not
    // rebuilt with equal entries.
    EXPECT_EQ(Messaging()->GetMessages()[3], kept);
    FetchAgain(Reply{200, "{\"messages\":[]}"});
    EXPECT_TRUE(Messaging()->GetMessages().empty());
    EXPECT_TRUE(m_events.empty());

    // Once the client is gone, only the message's own flag changes.
    m_client.reset();
    // The test's own pointer is what keeps this message alive now, and the database behind the
    // read set went with the client, so SetRead has nothing but the flag to change.
    kept->SetRead(false);
    EXPECT_FALSE(kept->IsRead());
}

// Refreshing a known payload: which local states ask for a new download, and why.
TEST_F(VantryInboxTest, UpdateProbesTheDiskForStaleOrMissingCopies) {
    struct Case {
        const char* name;
        // 0 for a single file, 2 for an archive.
        int flags;
        std::vector<std::string> files;  // under payloads/
        bool storedNeedsUpdate;
        bool newHash;
        int reason;  // -1: up to date
    };
    // For an archive the marker p/p_zipfinished.txt decides: unpacked files without it do not
    // count as a complete copy. A leftover p_downloading.zip asks for a new download even where
    // everything else is in place.
    const Case cases[] = {
        {"single complete", 0, {"p/f.png"}, false, false, -1},
        {"single missing", 0, {}, false, false, 0x20},
        {"single new hash", 0, {"p/f.png"}, false, true, 2},
        {"single leftover download", 0, {"p/f.png", "p_downloading.zip"}, false, false, 4},
        {"single stored as stale", 0, {"p/f.png"}, true, false, 1},
        {"archive complete", 2, {"p/x.txt", "p/p_zipfinished.txt"}, false, false, -1},
        {"archive not unpacked", 2, {"p.zip"}, false, false, 0x18},
        {"archive unpack stopped", 2, {"p.zip", "p/x.txt"}, false, false, 0x50},
        {"archive missing", 2, {}, false, false, 8},
        {"archive leftover download",
         2,
         {"p_downloading.zip", "p/x.txt", "p/p_zipfinished.txt"},
         false,
         false,
         4},
    };
    // Shared by all cases. Each one stores the same id p again before it reads the record, so it
    // starts from its own values.
    NuvKeyValueStorage database(NuvString("cache:records.storage"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, files of the case before would pass for files of this one.
        std::filesystem::remove_all(Disk("payloads"));
        for (const std::string& file : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(Disk("payloads/" + file)).parent_path());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before Update looks. One byte will do: "x" does not have the MD5 given below, yet
            // the complete cases are up to date, so Update goes by the files that exist and does
            // not hash them.
            std::ofstream(Disk("payloads/" + file)) << "x";
        }
        NuvDataTree server =
            PayloadNode("p", "f.png", "https://127.0.0.1/f", "00112233445566778899aabbccddeeff", c.flags);
        std::shared_ptr<VantryPayload> known = VantryPayload::FromJson(server);
        ASSERT_TRUE(known);
        // Stored and read back, so that Update starts from a payload as a new run would load it
        // and not from one fresh from the server.
        known->Store(database);
        if (c.storedNeedsUpdate) {
            // Written over the stored field by hand, which gives the record of a payload that was
            // already marked as stale before this start.
            const uint8_t one = 1;
            database.GetHash("p:p:p")->Set("d", NuvKeyValueBuffer(&one, 1));
        }
        known = VantryPayload::FromRecord(*database.GetHash("p:p:p"));
        ASSERT_TRUE(known);
        // known was made before this line and keeps the old hash, so the two payloads differ in
        // the hash alone.
        if (c.newHash) server.GetOrAddChild("hash").SetValue("ffeeddccbbaa99887766554433221100");
        std::shared_ptr<VantryPayload> incoming = VantryPayload::FromJson(server);

        // A new capture for each case, so that an Updating line from an earlier one cannot answer
        // for this one.
        zovtest::LogCapture log;
        EXPECT_EQ(known->Update(*incoming), c.reason >= 0);
        // 0 means that the file has to be fetched, 3 that the copy is complete.
        EXPECT_EQ(known->GetState(), c.reason >= 0 ? 0 : 3);
        EXPECT_EQ(known->NeedsUpdate(), c.reason >= 0);
        // The hash is taken over in both outcomes. In the case with the new hash, the coming
        // download would otherwise be checked against the old value.
        EXPECT_EQ(known->GetHash(), incoming->GetHash());
        if (c.reason >= 0) {
            // The reason is logged in decimal: 0x18 appears as Updating (24) and 0x50 as Updating
            // (80).
            EXPECT_TRUE(log.Has("VantryPayload::Update() p - Updating (" + std::to_string(c.reason) + ")"));
        } else {
            EXPECT_FALSE(log.Contains("Updating"));
        }
    }

    // Another id changes nothing.
    std::shared_ptr<VantryPayload> known = VantryPayload::FromRecord(*database.GetHash("p:p:p"));
    // The payload q brings another URL and hash as well, so an Update that overlooked the id would
    // show in the URL checked next.
    EXPECT_FALSE(
        known->Update(*VantryPayload::FromJson(PayloadNode("q", "f.png", "https://127.0.0.1/g", "0", 0))));
    EXPECT_EQ(known->GetUrl(), "https://127.0.0.1/f");
}

// Server payloads and stored records that would name files outside the
// payloads folder, or fetch from anything but https, are refused.
TEST_F(VantryInboxTest, PayloadsWithUnsafeNamesOrAddressesAreRefused) {
    struct Case {
        const char* guid;
        const char* alias;
        const char* url;
        bool accepted;
    };
    // The first row shows what a name may hold: letters, digits, dot, dash and underscore. The id
    // .. is refused although each of its characters is allowed, so a check by character alone is
    // not enough. The last row shows that the scheme is compared without regard to case.
    const Case cases[] = {
        {"3f2a-b_7.v2", "banner_01.png", "https://cdn.example.invalid/a.png", true},
        {"../p", "a.png", "https://h/a", false},
        {"p/q", "a.png", "https://h/a", false},
        {"..", "a.png", "https://h/a", false},
        {"p", "../../escape", "https://h/a", false},
        {"p", "a b", "https://h/a", false},
        {"p", "", "https://h/a", false},
        {"p", "a.png", "http://h/a", false},
        {"p", "a.png", "file:///etc/passwd", false},
        {"p", "a.png", "HTTPS://h/a", true},
    };
    NuvKeyValueStorage database(NuvString("cache:records.storage"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.guid) + " " + c.alias + " " + c.url);
        // A refused payload comes back as null. The hash "h" is no MD5, but the accepted rows pass
        // with it, so the result depends on the names and the URL.
        EXPECT_EQ(VantryPayload::FromJson(PayloadNode(c.guid, c.alias, c.url, "h", 1)) != nullptr,
                  c.accepted);

        // The same values in a stored record.
        NuvKeyValueHash record;
        record["id"] = NuvKeyValueBuffer(NuvString(c.guid));
        record["a"] = NuvKeyValueBuffer(NuvString(c.alias));
        record["u"] = NuvKeyValueBuffer(NuvString(c.url));
        record["h"] = NuvKeyValueBuffer(NuvString("h"));
        // The length is given because the literal holds zero bytes. The four bytes are read as
        // little-endian, so this is 1 and the state below is 3.
        record["f"] = NuvKeyValueBuffer("\1\0\0\0", 4);
        record["s"] = NuvKeyValueBuffer("\3\0\0\0", 4);
        // SetHash replaces the hash of the row before under the same key. The key says x while the
        // id is another, so the id that is checked comes from the record's own field.
        EXPECT_EQ(VantryPayload::FromRecord(*database.SetHash("p:p:x", record)) != nullptr, c.accepted);
    }
}

// A download can end badly in two ways here: f.png arrives with content that does not match the
// announced hash, and g.png is answered with 404. In both the event still fires, with the message
// not ready, so a consumer is not left waiting.
TEST_F(VantryInboxTest, MismatchedAndFailedDownloadsAreNeverReadyAndAreFetchedAgain) {
    m_files->Publish("/files/f.png", "tampered");
    m_files->Fail("/files/g.png", 404);
    const std::string inbox = Inbox({
        MessageJson(
            "m1", 100, false,
            ",\"payload\":" + PayloadJson("p1", "f.png", m_files->Url("/files/f.png"), Md5("expected"), 0)),
        MessageJson(
            "m2", 100, false,
            ",\"payload\":" + PayloadJson("p2", "g.png", m_files->Url("/files/g.png"), Md5("good"), 0)),
    });
    Start();
    // Capturing has to begin before the login, because the mismatch is logged while LogIn pumps.
    zovtest::LogCapture log;
    LogIn(inbox);

    // Both are announced when their transfer is delivered, not ready; nothing
    // of either download is kept and no transfer is held.
    ASSERT_EQ(m_events.size(), 2u);
    for (const Event& e : m_events) {
        SCOPED_TRACE(e.guid);
        EXPECT_FALSE(e.ready);
        EXPECT_EQ(e.message->GetPayload()->GetState(), 0);
        EXPECT_FALSE(e.message->GetPayload()->HasTransfer());
        // The stored state went back to 0 too, so a later start would not load the payload as
        // complete.
        EXPECT_EQ(Int32(Record(e.message->GetPayload()->GetId().c_str())->Get("s")), 0);
    }
    EXPECT_TRUE(log.Contains("Server table error: hash on server table doesn't match actual hash actual=" +
                             Md5("tampered") + " server=" + Md5("expected")));
    // A transfer writes to the id with _downloading.zip whatever the kind of payload, so that name
    // is checked for these single files too.
    for (const char* file : {"payloads/p1/f.png", "payloads/p1_downloading.zip", "payloads/p2/g.png",
                             "payloads/p2_downloading.zip"})
        EXPECT_FALSE(OnDisk(file)) << file;

    // The next announcement downloads both again.
    m_files->Publish("/files/f.png", "expected");
    // Publishing has to lift the 404 set above for the same path.
    m_files->Publish("/files/g.png", "good");
    m_events.clear();
    // The inbox text is the same as before, hashes included, so what starts the new downloads is
    // the state left by the failure and not a change on the server.
    FetchAgain(Reply{200, inbox});
    ASSERT_EQ(m_events.size(), 2u);
    for (const Event& e : m_events) EXPECT_TRUE(e.ready) << e.guid;
    // One failed request and one that worked, for each file.
    EXPECT_EQ(m_files->Count("/files/f.png"), 2u);
    EXPECT_EQ(m_files->Count("/files/g.png"), 2u);
    EXPECT_EQ(Read("payloads/p1/f.png"), "expected");
    EXPECT_EQ(Read("payloads/p2/g.png"), "good");
}

TEST_F(VantryInboxTest, ArchivesThatLeaveTheirFolderOrUnpackTooLargeAreNotInstalled) {
    // From payloads/p1/ two steps up lead to the cache folder, so this name would end up beside
    // payloads if it were followed.
    const std::string escaping = zip::Build({{"../../escape.txt", "out"}, {"ok.txt", "in"}});
    // The reader cuts every member at its declared size, so the declared sizes
    // bound what an archive unpacks to: two members under the cap each, above it
    // together.
    zip::Member half{"z1", std::string(4096, '\0')};
    // Half the cap plus one, twice, is above the cap whether it is even or odd: for 100 it is 51 +
    // 51 = 102, for 101 also 102. The real content stays at 4096 bytes, so the archive itself is
    // small.
    half.declaredSize = int64_t(VantryPayload::kMaxUnpackedBytes / 2 + 1);
    zip::Member other = half;
    other.name = "z2";
    const std::string large = zip::Build({half, other});
    m_files->Publish("/files/escaping.zip", escaping);
    m_files->Publish("/files/large.zip", large);
    Start();
    LogIn(Inbox({
        MessageJson("m1", 100, false,
                    ",\"payload\":" +
                        PayloadJson("p1", "x.zip", m_files->Url("/files/escaping.zip"), Md5(escaping), 2)),
        MessageJson(
            "m2", 100, false,
            ",\"payload\":" + PayloadJson("p2", "y.zip", m_files->Url("/files/large.zip"), Md5(large), 2)),
    }));
    ASSERT_EQ(m_events.size(), 2u);

    // The member that climbs out is never written; the rest is installed.
    EXPECT_FALSE(OnDisk("escape.txt"));
    EXPECT_FALSE(OnDisk("payloads/escape.txt"));
    // dir() ends in a slash, so the first parent_path drops just that and the second goes up one
    // folder. This is where the name would lead if it were resolved from payloads instead of
    // payloads/p1.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir.dir()).parent_path().parent_path() /
                                         "escape.txt"));
    EXPECT_EQ(Read("payloads/p1/ok.txt"), "in");

    // The large archive is refused before anything is unpacked.
    const Event* refused = Find("m2");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ready);
    EXPECT_EQ(refused->message->GetPayload()->GetState(), 0);
    // Neither a member nor the marker exists, so no later check can take the folder for a finished
    // unpack.
    EXPECT_FALSE(OnDisk("payloads/p2/z1"));
    EXPECT_FALSE(OnDisk("payloads/p2/p2_zipfinished.txt"));
}

TEST_F(VantryInboxTest, EmptyMembersAreInstalledAndTooManyMembersAreRefused) {
    const std::string empty = zip::Build({{"e1.txt", "", false}, {"sub/e2.txt", "", true}});
    std::vector<zip::Member> many;
    // The <= makes one member more than the cap allows: for a cap of 100, m0 to m100 are 101.
    for (size_t i = 0; i <= VantryPayload::kMaxMembers; ++i) many.push_back({"m" + std::to_string(i), "x"});
    const std::string crowded = zip::Build(many);
    m_files->Publish("/files/empty.zip", empty);
    m_files->Publish("/files/crowded.zip", crowded);
    Start();
    LogIn(Inbox({
        MessageJson(
            "m1", 100, false,
            ",\"payload\":" + PayloadJson("p1", "e.zip", m_files->Url("/files/empty.zip"), Md5(empty), 2)),
        MessageJson("m2", 100, false,
                    ",\"payload\":" +
                        PayloadJson("p2", "c.zip", m_files->Url("/files/crowded.zip"), Md5(crowded), 2)),
    }));
    ASSERT_EQ(m_events.size(), 2u);
    const Event* installed = Find("m1");
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->ready);
    EXPECT_EQ(Read("payloads/p1/e1.txt"), "");
    EXPECT_EQ(Read("payloads/p1/sub/e2.txt"), "");
    EXPECT_EQ(Read("payloads/p1/p1_zipfinished.txt"), "decompress successful!");

    const Event* refused = Find("m2");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ready);
    // m0 is the first member, so its absence shows that the count was checked before anything was
    // unpacked.
    EXPECT_FALSE(OnDisk("payloads/p2/m0"));
}

// An archive at the member cap unpacks a member a pause apart, but the worker
// goes on with other requests in between: one sent while it unpacks is
// answered long before the unpack ends.
TEST_F(VantryInboxTest, ARequestIsAnsweredWhileAFullArchiveUnpacks) {
    std::vector<zip::Member> members;
    // With < the archive holds exactly the cap, the largest count that is still accepted.
    for (size_t i = 0; i < VantryPayload::kMaxMembers; ++i) members.push_back({"m" + std::to_string(i), "x"});
    const std::string full = zip::Build(members);
    m_files->Publish("/files/full.zip", full);
    Start();
    // LogIn would settle and return with the unpacking already over, so the login is only begun
    // here.
    BeginLogIn(Inbox({MessageJson(
        "m1", 100, false,
        ",\"payload\":" + PayloadJson("p1", "f.zip", m_files->Url("/files/full.zip"), Md5(full), 2))}));
    // The payload does not exist until the inbox answer was read, so the pointer is tested before
    // the state.
    ASSERT_TRUE(PumpUntil([&] {
        std::shared_ptr<VantryPayload> payload = Payloads()->Find("p1");
        return payload && payload->GetState() == VantryPayload::UNPACKING;
    }));
    std::shared_ptr<VantryPayload> payload = Payloads()->Find("p1");

    m_server->Script("/ping", Reply{200, "{\"address\":\"pong\"}"});
    Outcome outcome;
    Send("/ping", outcome);
    // The answer is delivered while the archive is still being unpacked, not
    // after its ten seconds (the state is read as the answer arrives: how many
    // worker ticks that took depends on how busy the machine is).
    int stateAtAnswer = -1;
    ASSERT_TRUE(PumpUntil([&] {
        // times stays empty until the answer is in. Taking the state in the same call ties it to
        // that moment, before more pumping can move it on.
        if (outcome.times.empty()) return false;
        stateAtAnswer = payload->GetState();
        return true;
    }));
    EXPECT_EQ(outcome.errors[0], 0);
    EXPECT_EQ(stateAtAnswer, VantryPayload::UNPACKING);

    Settle();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_TRUE(m_events[0].ready);
    // A late member: m0 to m98 come before it in the archive.
    EXPECT_EQ(Read("payloads/p1/m99"), "x");
    EXPECT_EQ(Read("payloads/p1/p1_zipfinished.txt"), "decompress successful!");
    EXPECT_FALSE(OnDisk("payloads/p1.zip"));
}

TEST_F(VantryInboxTest, ASecondLoginWhileDownloadingAnnouncesTheCurrentMessageOnce) {
    // The test needs this download to outlast the second fetch, or there would be no transfer left
    // to share.
    m_files->Publish("/files/slow.png", "slow", 1500);
    const std::string inbox = Inbox({MessageJson(
        "m1", 100, false,
        ",\"payload\":" + PayloadJson("p1", "s.png", m_files->Url("/files/slow.png"), Md5("slow"), 0))});
    Start();
    BeginLogIn(inbox);
    ASSERT_TRUE(PumpUntil([&] { return Messaging()->GetMessages().size() == 1; }));
    // Held weakly, so that the test does not keep the first message alive itself. Once it expires,
    // neither the rebuilt list nor the waiting payload holds it any more.
    std::weak_ptr<VantryMessage> first = Messaging()->GetMessages()[0];
    std::shared_ptr<VantryPayload> payload = Payloads()->Find("p1");
    ASSERT_TRUE(payload && payload->HasTransfer());

    // The list is rebuilt while the file is still on its way: the payload stays
    // busy with its one transfer.
    FetchAgain(Reply{200, inbox}, false);
    ASSERT_TRUE(PumpUntil([&] { return first.expired(); }));
    ASSERT_TRUE(payload->HasTransfer());
    // 1 is the state during the transfer; the second fetch must not set it back to 0, which would
    // ask for another download.
    EXPECT_EQ(payload->GetState(), 1);
    EXPECT_NE(Messaging()->GetMessages()[0], nullptr);

    Settle();
    // Two messages named p1, but the first was dropped before the file arrived, so one event is
    // left, and it has to carry the message of the new list.
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].message, Messaging()->GetMessages()[0]);
    EXPECT_TRUE(m_events[0].ready);
    EXPECT_EQ(m_files->Count("/files/slow.png"), 1u);
    EXPECT_EQ(Int32(Record("p1")->Get("s")), 3);
}

// Deleting a busy payload only marks its record (dl = 1). The mark is carried out when the
// transfer ends or, if the run stopped before that, when the next start reads the record.
TEST_F(VantryInboxTest, RemovedPayloadsGoNowAfterTheirTransferOrAtTheNextStart) {
    // Records left by an earlier run: one marked for deletion, and two records
    // that name the same id (the first in key order wins).
    std::filesystem::create_directories(Disk("payloads/gone"));
    std::ofstream(Disk("payloads/gone/f.png")) << "old";
    {
        // The block closes this database before the client opens the same file.
        NuvKeyValueStorage database(NuvString(VantryPayloadService::kDatabasePath), 1);
        auto record = [](const char* id, const char* url, bool deleteLater) {
            NuvKeyValueHash r;
            r["id"] = NuvKeyValueBuffer(NuvString(id));
            r["a"] = NuvKeyValueBuffer(NuvString("f.png"));
            r["u"] = NuvKeyValueBuffer(NuvString(url));
            r["h"] = NuvKeyValueBuffer(NuvString("h"));
            r["f"] = NuvKeyValueBuffer("\5\0\0\0", 4);
            r["s"] = NuvKeyValueBuffer("\3\0\0\0", 4);
            // Left out when not set: a record without dl is loaded and kept, as dup shows.
            if (deleteLater) r["dl"] = NuvKeyValueBuffer("\1", 1);
            return r;
        };
        database.SetHash("p:p:gone", record("gone", "https://h/gone", true));
        database.SetHash("p:p:a", record("dup", "https://h/first", false));
        database.SetHash("p:p:b", record("dup", "https://h/second", false));
        database.Flush();
    }
    Start();
    // Of the three records one is deleted for its mark and one repeats an id already loaded, so
    // one remains.
    ASSERT_TRUE(PumpUntil([&] { return Payloads()->GetCount() == 1; }));
    EXPECT_EQ(Payloads()->Find("dup")->GetUrl(), "https://h/first");
    EXPECT_FALSE(Payloads()->Find("gone"));
    EXPECT_FALSE(Record("gone"));
    EXPECT_FALSE(OnDisk("payloads/gone"));

    // Removing an idle payload deletes it at once; a busy one once its transfer ended.
    EXPECT_FALSE(Payloads()->RemovePayload("unknown"));
    // No transfer is running for dup, so the payload is out of the catalogue when the call
    // returns.
    EXPECT_TRUE(Payloads()->RemovePayload("dup"));
    EXPECT_FALSE(Record("dup"));
    EXPECT_EQ(Payloads()->GetCount(), 0u);

    m_files->Publish("/files/slow.png", "slow", 500);
    BeginLogIn(Inbox({MessageJson(
        "m1", 100, false,
        ",\"payload\":" + PayloadJson("p1", "s.png", m_files->Url("/files/slow.png"), Md5("slow"), 0))}));
    ASSERT_TRUE(PumpUntil([&] { return Payloads()->Find("p1") != nullptr; }));
    // The checks below hold for a payload that is still in transfer, so the test stops here if the
    // download has already ended.
    ASSERT_TRUE(Payloads()->Find("p1")->IsBusy());
    EXPECT_TRUE(Payloads()->RemovePayload("p1"));
    // The mark is in the record right after the call, while the payload stays in the catalogue
    // until its transfer is over.
    EXPECT_EQ(Record("p1")->Get("dl").GetData()[0], 1);
    EXPECT_TRUE(Payloads()->Find("p1"));
    Settle();
    // Settle let the transfer end, and the payload goes with everything it had: entry, record,
    // folder and download target.
    EXPECT_FALSE(Payloads()->Find("p1"));
    EXPECT_FALSE(Record("p1"));
    EXPECT_FALSE(OnDisk("payloads/p1"));
    EXPECT_FALSE(OnDisk("payloads/p1_downloading.zip"));
}

}  // namespace
