// Inbox messages of the banner kind: unlocks granted once and kept before the
// message is read, read state, expiry, and each message's own picture.
#include <functional>

#include "BannerMessage.h"
#include "NuvFilePath.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvUIImage.h"
#include "ProgressionFixture.h"
#include "QirLinuxNamedValueStorage.h"

namespace {

class FakeMessage : public IBannerInboxMessage {
public:
    std::string id = "m1";
    int type = 100;
    int64_t expires = 0;
    bool read = false;
    int setReadCalls = 0;
    std::map<std::string, std::string> texts;
    std::vector<std::string> unlocks;
    std::string payloadPath = "storage:payloads/banner/";
    std::function<void()> onSetRead;

    NuvString GetId() const override { return NuvString(id.c_str()); }
    int GetType() const override { return type; }
    int64_t GetExpires() const override { return expires; }
    bool IsRead() const override { return read; }
    void SetRead() override {
        if (onSetRead) onSetRead();
        read = true, ++setReadCalls;
    }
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
    NuvString GetPayloadLocalPath() const override { return NuvString(payloadPath.c_str()); }
};

using BannerTest = progtest::ProfileTest;

// A banner message whose picture is "banner.png" in the bundle folder given.
std::shared_ptr<FakeMessage> PictureMessage(const char* id, const char* folder) {
    auto message = std::make_shared<FakeMessage>();
    message->id = id;
    message->expires = 2000;
    message->texts["banner_image"] = "banner.png";
    message->texts["click_url"] = "https://example.com/promo";
    message->payloadPath = std::string("fs:") + folder + "/";
    return message;
}

// The file the image's texture was made from; the texture's name otherwise.
std::string PictureOf(const NuvUIImage& image) {
    const auto* file = NuvCast<NuvTextureResourceFile>(image.GetTextureResource());
    if (!file || image.GetTextureResourceName() != "banner_override")
        return image.GetTextureResourceName().c_str();
    return file->GetPath().GetFullPath().c_str();
}

}  // namespace

TEST_F(BannerTest, BannerMessagesUnlockOnceAndMarkThemselvesRead) {
    Start();
    BannerMessage banner(&Profile());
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
    BannerMessage banner(&Profile());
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

// A gift is kept before its message counts as read: a game that stops right
// after still has it, and no later delivery would grant it again.
TEST_F(BannerTest, AMessagesGiftIsSavedBeforeTheMessageIsMarkedRead) {
    Start();
    BannerMessage banner(&Profile());
    auto message = std::make_shared<FakeMessage>();
    message->unlocks = {"lavaworld"};
    bool keptWhenRead = false;
    message->onSetRead = [&] {
        QirLinuxNamedValueStorage stored(m_prefs.c_str());
        keptWhenRead = stored.GetBool(NuvString("unlock_lavaworld"));
    };
    banner.OnMessage(message);
    EXPECT_TRUE(keptWhenRead);
    EXPECT_TRUE(message->read);

    Start();  // the game stopped without saving
    EXPECT_TRUE(Unlocks().IsUnlocked(NuvString("lavaworld")));
    EXPECT_TRUE(Unlocks().IsNew(NuvString("lavaworld")));
}

// The banner shows the picture of the message it opens: again after the same
// message is delivered anew (a new sign-in), another message's own picture,
// and the picture on a menu made afresh; a message without one puts the
// menu's picture back.
TEST_F(BannerTest, EachBannerShowsItsOwnMessagesPicture) {
    for (const char* folder : {"/banners", "/banners/a", "/banners/b"})
        mkdir((m_bundle + folder).c_str(), 0755);
    WriteBundleFile("banners/a/banner.png", "a");
    WriteBundleFile("banners/b/banner.png", "b");
    Start();
    NuvResourceSet::CreateGlobal(0, 16);
    NuvResourceSet::AddToGlobal(
        new NuvTextureResourceFile(-1, "menu_default", "fs:default.png", false, false, false, 0));
    BannerMessage banner(&Profile());
    banner.GetHooks().now = [] { return int64_t(1000); };
    const std::string a = NuvFilePath("fs:banners/a/banner.png").GetFullPath().c_str();
    const std::string b = NuvFilePath("fs:banners/b/banner.png").GetFullPath().c_str();
    {
        NuvUINode button;
        NuvUIImage image;
        image.SetTextureResourceByName(NuvString("menu_default"));
        struct Step {
            const char* what;
            std::shared_ptr<FakeMessage> message;
            std::string picture;
            bool shown;
        };
        auto noPicture = PictureMessage("m3", "banners/a");
        noPicture->texts.erase("banner_image");
        const Step steps[] = {
            {"first message", PictureMessage("m1", "banners/a"), a, true},
            {"the same message delivered anew", PictureMessage("m1", "banners/a"), a, true},
            {"another message", PictureMessage("m2", "banners/b"), b, true},
            {"a message without a picture", noPicture, "menu_default", false},
            {"a picture again", PictureMessage("m4", "banners/a"), a, true},
        };
        for (const Step& step : steps) {
            banner.OnMessage(step.message);
            button.SetVisible(false);
            banner.ShowBanner(&button, &image);
            EXPECT_EQ(PictureOf(image), step.picture) << step.what;
            EXPECT_EQ(button.IsVisible(), step.shown) << step.what;
            banner.ShowBanner(&button, &image);  // the menu asks again: no change
            EXPECT_EQ(PictureOf(image), step.picture) << step.what;
        }

        // A main menu made afresh gets the shown message's picture too.
        NuvUIImage fresh;
        fresh.SetTextureResourceByName(NuvString("menu_default"));
        banner.ShowBanner(&button, &fresh);
        EXPECT_EQ(PictureOf(fresh), a);
        EXPECT_TRUE(button.IsVisible());
    }
    NuvResourceSet::DestroyGlobal();
}
