// The main menu's banner fed by the inbox: messages from the loopback backend
// reach the banner, the newest banner message is the one shown, and its image
// comes from the payload's folder.
#include <gtest/gtest.h>

#include "LoopbackFileServer.h"
#include "NuvDigest.h"
#include "NuvKeyValue.h"
#include "NuvKeyValueStorage.h"
#include "NuvResourceSet.h"
#include "NuvUIImage.h"
#include "OnlineClientFixture.h"
#include "QirBannerInbox.h"
#include "VantryMessagingService.h"
#include "VantryUserService.h"

namespace {
using namespace vtest;

// Hashes by pointer and size, so the zero byte inside the test's image counts like the rest; the
// hex text goes into the payload's "hash" field.
std::string Md5(const std::string& bytes) {
    NuvString out;
    NuvMD5Hex(out, bytes.data(), bytes.size());
    return out.c_str();
}

class BannerInboxTest : public OnlineClientFixture {
protected:
    void SetUp() override {
        OnlineClientFixture::SetUp();
        m_files = std::make_unique<LoopbackFileServer>(*s_pki);
        NuvResourceSet::CreateGlobal(0, 16);
    }
    // The order matters: the inbox goes before the client whose messaging service it was built
    // over, and the client before the file server it may still be downloading from. The fixture's
    // own TearDown comes last, mirroring SetUp.
    void TearDown() override {
        m_inbox.reset();
        m_client.reset();
        m_files.reset();
        NuvResourceSet::DestroyGlobal();
        OnlineClientFixture::TearDown();
    }
    // Both replies have to be scripted before the reachable flag is injected, since that flag is
    // what sets the login going and the inbox fetch follows it. The pump waits until the first
    // /inbox/get has reached the server; Settle then gives the client time to take in the reply.
    void LogIn(const std::string& inbox) {
        m_server->Script("/user/login", Reply{200,
                                              "{\"login\":{\"user_id\":\"u1\",\"name\":\"N\",\"alias\":\"A\","
                                              "\"session_id\":\"s1\"}}"});
        m_server->Script("/inbox/get", Reply{200, inbox});
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/inbox/get").size() == 1; }));
        Settle();
    }
    // A set that does not exist counts as "not read", so a false result covers both a missing set
    // and a missing guid.
    bool InReadSet(const char* guid) {
        auto set = m_client->GetDatabase()->GetSet("msgs:r");
        return set && set->Contains(NuvKeyValueBuffer(NuvString(guid)));
    }

    std::unique_ptr<LoopbackFileServer> m_files;
    std::unique_ptr<QirBannerInbox> m_inbox;
};

}  // namespace

TEST_F(BannerInboxTest, TheNewestBannerMessageShowsItsImageAndEveryBannerMessageIsRead) {
    // The length is given because the text holds a zero byte: built from the bare literal, the
    // string would end after the 8 bytes before it instead of holding all 15.
    const std::string image("\x89PNG\r\n\x1a\n\0banner", 15);
    m_files->Publish("/files/banner.png", image);
    // The hash is computed from the very bytes published above, so the payload describes exactly
    // what the file server hands out.
    const std::string payload = "{\"guid\":\"p2\",\"alias\":\"banner.png\",\"url\":\"" +
                                m_files->Url("/files/banner.png") + "\",\"hash\":\"" + Md5(image) +
                                "\",\"flags\":0}";
    // m1 arrives during the fetch; m2 once its image was delivered, so it is
    // the newest; m3 is not a banner message.
    const std::string inbox =
        "{\"messages\":["
        "{\"guid\":\"m1\",\"type\":100,\"read\":false,\"expires\":4000000000,"
        "\"data\":{\"banner_image\":\"old.png\"}},"
        "{\"guid\":\"m2\",\"type\":100,\"read\":false,\"expires\":4000000000,\"payload\":" +
        payload +
        ",\"data\":{\"banner_image\":\"banner.png\",\"unlocks\":[\"horn_metal\",\"trail_metal\"],"
        "\"click_url\":\"https://example.com/promo\"}},"
        "{\"guid\":\"m3\",\"type\":0,\"read\":false}]}";

    StartClient(Configuration(), false);
    // The inbox needs the client's service, so it comes after StartClient, and it comes before
    // LogIn so that it is already listening when the messages arrive.
    m_inbox = std::make_unique<QirBannerInbox>(m_client->GetService<VantryMessagingService>());
    EXPECT_EQ(QirBannerInbox::Get(), m_inbox.get());
    LogIn(inbox);

    BannerMessage& banner = m_inbox->GetBanner();
    ASSERT_TRUE(banner.GetCurrentMessage());
    NuvString text;
    ASSERT_TRUE(banner.GetCurrentMessage()->GetDataText("banner_image", text));
    EXPECT_EQ(text, NuvString("banner.png"));
    NuvVector<NuvString> unlocks;
    banner.GetCurrentMessage()->GetDataList("unlocks", unlocks);
    ASSERT_EQ(unlocks.size(), 2u);
    EXPECT_EQ(unlocks[1], NuvString("trail_metal"));
    // The folder is named after the payload's guid, p2, not the message's guid, m2.
    EXPECT_EQ(banner.GetCurrentMessage()->GetPayloadLocalPath(), NuvString("cache:payloads/p2/"));
    // m1 is marked read although m2 has taken its place as the current message.
    EXPECT_TRUE(InReadSet("m1"));
    EXPECT_TRUE(InReadSet("m2"));
    EXPECT_FALSE(InReadSet("m3")) << "not a banner message";

    // The menu asks for the banner: the image file of the payload's folder.
    NuvUINode button;
    // Hidden first, so that the visibility checked below can only come from ShowBanner.
    button.SetVisible(false);
    NuvUIImage image_node;
    banner.ShowBanner(&button, &image_node);
    EXPECT_TRUE(button.IsVisible());
    EXPECT_TRUE(button.IsTouchable()) << "it has a page to open";
    EXPECT_EQ(banner.GetShownMessage(), banner.GetCurrentMessage());
    // The picture is registered globally under a fixed name, and the image node refers to it by
    // that same name.
    EXPECT_NE(NuvResourceSet::FindGlobal("banner_override"), nullptr);
    EXPECT_EQ(image_node.GetTextureResourceName(), NuvString("banner_override"));
}

TEST(BannerInboxWithoutMessaging, NothingArrivesAndNothingShows) {
    {
        // A null service stands for a build or run without messaging; the inbox still registers
        // itself as the current one and takes a null message without effect. The inner block ends
        // its life, so the check after it shows that the destructor clears what Get returns.
        QirBannerInbox inbox(nullptr);
        EXPECT_EQ(QirBannerInbox::Get(), &inbox);
        inbox.OnMessage(nullptr);
        EXPECT_FALSE(inbox.GetBanner().GetCurrentMessage());
        NuvUINode button;
        button.SetVisible(false);
        NuvUIImage image;
        inbox.GetBanner().ShowBanner(&button, &image);
        EXPECT_FALSE(button.IsVisible());
    }
    EXPECT_EQ(QirBannerInbox::Get(), nullptr);
}
