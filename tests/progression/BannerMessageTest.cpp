// Inbox messages of the banner kind: unlocks granted once, read state, expiry.
#include "BannerMessage.h"
#include "NuvUIImage.h"
#include "ProgressionFixture.h"

namespace {

class FakeMessage : public IBannerInboxMessage {
public:
    int type = 100;
    int64_t expires = 0;
    bool read = false;
    int setReadCalls = 0;
    std::map<std::string, std::string> texts;
    std::vector<std::string> unlocks;

    int GetType() const override { return type; }
    int64_t GetExpires() const override { return expires; }
    bool IsRead() const override { return read; }
    void SetRead() override { read = true, ++setReadCalls; }
    bool GetDataText(const char* key, NuvString& out) const override {
        auto it = texts.find(key);
        if (it == texts.end()) return false;
        out = it->second.c_str();
        return true;
    }
    void GetDataList(const char* key, NuvVector<NuvString>& out) const override {
        if (std::string(key) == "unlocks")
            for (const std::string& id : unlocks) out.push_back(NuvString(id.c_str()));
    }
    bool HasPayload() const override { return true; }
    bool IsPayloadReady() const override { return true; }
    NuvString GetPayloadLocalPath() const override { return NuvString("storage:payloads/banner/"); }
};

using BannerTest = progtest::ProfileTest;

}  // namespace

TEST_F(BannerTest, BannerMessagesUnlockOnceAndMarkThemselvesRead) {
    Start();
    BannerMessage banner(&Unlocks());
    int sponsor = 0;
    banner.GetHooks().enableSponsorPromotion = [&] { ++sponsor; };
    Unlocks().SetUnlocked(NuvString("iceworld"), true);
    Unlocks().SetNew(NuvString("iceworld"), false);

    auto other = std::make_shared<FakeMessage>();
    other->type = 7;
    other->unlocks = {"lavaworld"};
    banner.OnMessage(other);
    EXPECT_EQ(banner.GetCurrentMessage(), nullptr);  // not a banner message
    EXPECT_FALSE(Unlocks().IsUnlocked(NuvString("lavaworld")));

    auto message = std::make_shared<FakeMessage>();
    message->unlocks = {"lavaworld", "iceworld", "no_such_unlock"};
    message->texts["enable_dd"] = "true";
    banner.OnMessage(message);
    EXPECT_TRUE(Unlocks().IsUnlocked(NuvString("lavaworld")));
    EXPECT_TRUE(Unlocks().IsNew(NuvString("lavaworld")));
    EXPECT_FALSE(Unlocks().IsNew(NuvString("iceworld")));  // already unlocked: left as it was
    EXPECT_EQ(message->setReadCalls, 1);
    EXPECT_EQ(sponsor, 1);

    // The same message again: read, so nothing is unlocked a second time.
    Unlocks().SetUnlocked(NuvString("lavaworld"), false);
    banner.OnMessage(message);
    EXPECT_FALSE(Unlocks().IsUnlocked(NuvString("lavaworld")));
    EXPECT_EQ(message->setReadCalls, 1);
}

TEST_F(BannerTest, AnExpiredBannerShowsNothing) {
    Start();
    BannerMessage banner(&Unlocks());
    banner.GetHooks().now = [] { return int64_t(1000); };
    auto message = std::make_shared<FakeMessage>();
    message->expires = 999;  // a second ago
    message->texts["banner_image"] = "banner.png";
    banner.OnMessage(message);
    NuvUINode button;
    NuvUIImage image;
    button.SetVisible(false);
    banner.ShowBanner(&button, nullptr);  // no image node: nothing
    banner.ShowBanner(&button, &image);
    EXPECT_FALSE(button.IsVisible());
    EXPECT_EQ(banner.GetShownMessage(), nullptr);
    banner.OnClick();  // nothing shown: nothing opened
}
