// The sponsor banner from the game's server to the online client's disk: the
// inbox's banner message, its archive served by the server, downloaded,
// checked and unpacked by the payload service, and the records of both
// key-value databases, which a restart replays so that nothing is fetched
// twice.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NuvKeyValue.h"
#include "OnlineClientFixture.h"
#include "VantryMessage.h"
#include "VantryMessagingService.h"
#include "VantryPayload.h"
#include "VantryPayloadService.h"
#include "VantrySigningKey.h"
#include "ZovBannerPayload.h"
#include "ZovContentPictures.h"
#include "ZovLogCapture.h"
#include "ZovServer.h"

namespace {

constexpr int64_t kServerNow = 20000 * 86400 + 43200;

class SponsorBannerTest : public vtest::OnlineClientFixture {
public:
    // The server on its own authority, or with an operator's certificate (the
    // test authority's, which the client trusts).
    void StartBackend(bool operatorCertificate = false) {
        ZovServerOptions options;
        options.dataFolder = m_serverDir.path();
        options.clock = [] { return kServerNow; };
        options.applicationKey = vtest::kAppKey;
        options.signingKey = VantrySigningKey::FromSource(vtest::kDigestSource).c_str();
        if (operatorCertificate) {
            options.certificateFile = m_serverDir.path() + "/operator.pem";
            options.keyFile = m_serverDir.path() + "/operator.key";
            FILE* cert = fopen(options.certificateFile.c_str(), "w");
            FILE* key = fopen(options.keyFile.c_str(), "w");
            ASSERT_TRUE(cert && key);
            PEM_write_X509(cert, s_pki->Cert());
            PEM_write_PrivateKey(key, s_pki->Key(), nullptr, nullptr, 0, nullptr, nullptr);
            fclose(cert);
            fclose(key);
            m_caFile = s_pki->caFile;
        }
        m_backend = std::make_unique<ZovServer>(options);
        ASSERT_TRUE(m_backend->Start());
        if (!operatorCertificate) m_caFile = m_backend->GetCertificateAuthorityFile();
    }
    void TearDown() override {
        StopClient();
        m_backend.reset();
        vtest::OnlineClientFixture::TearDown();
    }

    // The game's client on this machine's folders, online and signed in; its
    // inbox fetched and every payload delivered.
    void StartGameClient() {
        VantryConfiguration c = Configuration();
        c.baseAddress = m_backend->GetBaseAddress().c_str();
        m_manager = std::make_shared<VantryCurlRequestManager>(m_caFile.c_str());
        c.requestManager = m_manager;
        m_client = std::make_unique<VantryOnlineServices>(c);
        m_client->GetService<VantryMessagingService>()->MessageReceived.AddMethod(
            this, &SponsorBannerTest::OnMessage);
        m_client->Start();
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        ASSERT_TRUE(PumpUntil([&] {
            return m_client->GetService<VantryUserService>()->GetLoginStatus() ==
                   VantryUserService::LOGGED_IN;
        }));
        // The inbox's fetch follows the sign-in: wait for its first message,
        // not for a moment when the client looks idle.
        ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
        Settle();
    }
    void StopClient() {
        if (m_client)
            m_client->GetService<VantryMessagingService>()->MessageReceived.RemoveMethod(
                this, &SponsorBannerTest::OnMessage);
        m_client.reset();
        m_messages.clear();
    }
    void OnMessage(const std::shared_ptr<VantryMessage>& message) { m_messages.push_back(message); }

    std::shared_ptr<VantryMessage> Banner() const {
        for (const auto& message : m_messages)
            if (message->GetType() == 100) return message;
        return nullptr;
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "<none>";
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static size_t Occurrences(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    zovtest::TempDir m_serverDir{"banner-server"};
    std::unique_ptr<ZovServer> m_backend;
    std::string m_caFile;
    std::vector<std::shared_ptr<VantryMessage>> m_messages;
};

TEST_F(SponsorBannerTest, BannerIsDownloadedUnpackedStoredAndAfterARestartReplayedWithoutASecondDownload) {
    zovtest::LogCapture log;
    const std::string payloads = m_dir.dir() + "payloads/";
    const std::string downloading = "VantryPayload: downloading sponsor_banner from ";
    auto downloads = [&] {
        int n = 0;
        for (const std::string& text : log.texts) n += text.rfind(downloading, 0) == 0 ? 1 : 0;
        return n;
    };

    StartBackend();
    StartGameClient();
    // The advertising configuration at once, the banner once its archive was in.
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= 2; }));
    Settle();
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0]->GetType(), 110);
    const std::shared_ptr<VantryMessage> banner = Banner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->IsRead());
    EXPECT_EQ(banner->GetExpires(), kServerNow + 30 * 86400);
    NuvString image;
    EXPECT_TRUE(banner->GetData().FindChild("banner_image").GetString(image));
    EXPECT_EQ(image, "banner.png");
    // It runs the sponsor's promotion in the game.
    NuvString promotion;
    EXPECT_TRUE(banner->GetData().FindChild("enable_dd").GetString(promotion));
    EXPECT_EQ(promotion, "true");
    // Pages under its own authority open in no browser: no page to open.
    EXPECT_FALSE(banner->GetData().FindChild("click_url").IsValid());

    // The server serves the archive it keeps in its data folder; the client
    // downloaded it once, found its digest right, unpacked the picture and
    // dropped the archive.
    const std::string& archive = ZovBannerPayload::Archive();
    EXPECT_EQ(Read(m_serverDir.path() + "/payloads/sponsor_banner.zip"), archive);
    EXPECT_EQ(downloads(), 1);
    ASSERT_TRUE(banner->GetPayload());
    EXPECT_TRUE(banner->GetPayload()->IsReady());
    EXPECT_EQ(banner->GetPayload()->GetLocalPath(), "cache:payloads/sponsor_banner/");
    const std::string picture = Read(payloads + "sponsor_banner/banner.png");
    EXPECT_EQ(picture, ZovContentPictures::SponsorBanner());
    EXPECT_EQ(picture.compare(0, 4, "\x89PNG"), 0);
    EXPECT_EQ(Read(payloads + "sponsor_banner/sponsor_banner_zipfinished.txt"), "decompress successful!");
    EXPECT_FALSE(std::filesystem::exists(payloads + "sponsor_banner.zip"));
    EXPECT_FALSE(std::filesystem::exists(payloads + "sponsor_banner_downloading.zip"));

    // The payload database's record: the announced hash, state ready.
    NuvString hash;
    NuvMD5Hex(hash, archive.data(), archive.size());
    auto record = m_client->GetService<VantryPayloadService>()->GetDatabase().GetHash("p:p:sponsor_banner");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Get("h").ToString(), hash);
    ASSERT_EQ(record->Get("s").GetSize(), 4u);
    EXPECT_EQ(record->Get("s").GetData()[0], 3);
    // The banner marks its message read: the read set of the client's database.
    const NuvString guid = banner->GetGuid();
    banner->SetRead(true);

    // Stopping the client closes both journals: every change is a record on disk.
    StopClient();
    const std::string payloadJournal = Read(payloads + "payloads.storage");
    EXPECT_EQ(payloadJournal.rfind("&", 0), 0u);
    EXPECT_GE(Occurrences(payloadJournal, "%3\nBHS\n%18\np:p:sponsor_banner\n"), 2u);
    const std::string clientJournal = Read(m_dir.dir() + "vantry.storage");
    EXPECT_NE(clientJournal.find("%4\nSADD\n%6\nmsgs:r\n%32\n" + std::string(guid.c_str()) + "\n"),
              std::string::npos);

    // A restart replays both journals: the catalogue knows the payload ready
    // before any request, and the inbox announces the banner at once, read,
    // without a second download.
    StartGameClient();
    ASSERT_TRUE(Banner());
    EXPECT_TRUE(Banner()->IsRead());
    EXPECT_TRUE(Banner()->IsReady());
    EXPECT_EQ(Banner()->GetGuid(), guid);
    EXPECT_EQ(downloads(), 1);
    EXPECT_FALSE(log.Contains("VantryPayload::Update() sponsor_banner"));
    auto set = m_client->GetDatabase()->GetSet("msgs:r");
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->Contains(NuvKeyValueBuffer(guid)));
    // Each journal was compacted on opening: one bulk record per key.
    EXPECT_EQ(Occurrences(Read(payloads + "payloads.storage"), "p:p:sponsor_banner"), 1u);
    EXPECT_EQ(Occurrences(Read(m_dir.dir() + "vantry.storage"),
                          "&3\n%3\nBSS\n%6\nmsgs:r\n%32\n" + std::string(guid.c_str()) + "\n"),
              1u);
}

TEST_F(SponsorBannerTest, AServerWithAnOperatorsCertificateGivesTheBannerItsMoreGamesPage) {
    StartBackend(true);
    StartGameClient();
    ASSERT_TRUE(PumpUntil([&] { return Banner() != nullptr; }));
    NuvString page;
    EXPECT_TRUE(Banner()->GetData().FindChild("click_url").GetString(page));
    EXPECT_EQ(std::string(page.c_str()), m_backend->GetBaseAddress() + "/moregames/ios");
    EXPECT_TRUE(Banner()->IsReady());
}

// An operator's messages in the data folder reach every player as banner
// messages after the sponsor's, with the banner's picture: unlocks and a page
// to open as the operator wrote them, unread once, read after a restart. A
// file that is not a JSON object, or oddly named, is left out.
TEST_F(SponsorBannerTest, AnOperatorsMessagesReachEveryPlayerWithTheBannersPicture) {
    std::filesystem::create_directories(m_serverDir.path() + "/messages");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(m_serverDir.path() + "/messages/" + name) << text;
    };
    write("gift.json",
          R"( {"unlocks": ["boost_mega_dash", "no_such_item"], "click_url": "https://example.com/gift"})");
    write("plain.json", "{ }");
    write("broken.json", "{\"unlocks\": [");
    write("Odd Name.json", "{}");
    write("notes.txt", "not a message");
    zovtest::LogCapture log;
    StartBackend();
    StartGameClient();
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= 4; }));
    Settle();
    ASSERT_EQ(m_messages.size(), 4u);
    EXPECT_TRUE(
        log.Contains("ZovInbox: operator message " + m_serverDir.path() + "/messages/broken.json left out"));
    EXPECT_TRUE(log.Contains("ZovInbox: operator message " + m_serverDir.path() +
                             "/messages/Odd Name.json left out"));
    // The sponsor's banner first, then the operator's by name.
    const std::shared_ptr<VantryMessage> gift = m_messages[2], plain = m_messages[3];
    EXPECT_EQ(m_messages[1]->GetGuid(), Banner()->GetGuid());
    for (const auto& message : {gift, plain}) {
        EXPECT_EQ(message->GetType(), 100);
        EXPECT_FALSE(message->IsRead());
        NuvString image;
        EXPECT_TRUE(message->GetData().FindChild("banner_image").GetString(image));
        EXPECT_EQ(image, "banner.png");
        ASSERT_TRUE(message->GetPayload());
        EXPECT_TRUE(PumpUntil([&] { return message->GetPayload()->IsReady(); }));
    }
    const NuvDataTree& unlocks = gift->GetData().FindChild("unlocks");
    ASSERT_EQ(unlocks.GetChildCount(), 2u);
    NuvString id;
    EXPECT_TRUE(unlocks.GetChild(0).GetString(id));
    EXPECT_EQ(id, "boost_mega_dash");
    NuvString page;
    EXPECT_TRUE(gift->GetData().FindChild("click_url").GetString(page));
    EXPECT_EQ(page, "https://example.com/gift");
    EXPECT_FALSE(plain->GetData().FindChild("click_url").IsValid());
    // The sponsor's message keeps its own data.
    EXPECT_FALSE(Banner()->GetData().FindChild("unlocks").IsValid());

    // Handed out once: the next start of the client hears them read.
    const NuvString giftGuid = gift->GetGuid();
    StopClient();
    StartGameClient();
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() >= 4; }));
    bool found = false;
    for (const auto& message : m_messages)
        if (message->GetGuid() == giftGuid) {
            found = true;
            EXPECT_TRUE(message->IsRead());
        }
    EXPECT_TRUE(found);
}

TEST_F(SponsorBannerTest, ADataFolderThatCannotTakeTheArchiveCostsTheBannerNotTheInbox) {
    std::ofstream(m_serverDir.path() + "/payloads") << "a file where the folder should be";
    zovtest::LogCapture log;
    StartBackend();  // the archive is installed at the start, once
    StartGameClient();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0]->GetType(), 110);
    EXPECT_TRUE(log.Contains("ZovBannerPayload: cannot write"));
}

}  // namespace
