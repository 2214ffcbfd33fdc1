// The content the game fetches, from a real server on loopback through the
// game's own classes: the news feed and its pictures, the cross-promotion
// answer and page, the more-games page, and the social stand-in signing in to
// a local account (made only by a signed sign-in, a bounded number an hour)
// and listing its friends with pictures.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "AnswerWait.h"
#include "../data/FileSystemFixture.h"
#include "../renderer/HeadlessRenderer.h"
#include "CommunityRequestSigner.h"
#include "HuxNewsFeed.h"
#include "NuvHttpTransfer.h"
#include "NuvAlertView.h"
#include "NuvMainRunLoop.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvURLOpener.h"
#include "QirCrossPromo.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirLinuxReachability.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirMoreGames.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirServiceConfig.h"
#include "QirSocialFacebook.h"
#include "QirSocialProfile.h"
#include "QirWebDownloader.h"
#include "QirWebView.h"
#include "VantryKeyValueStorage.h"
#include "VantryStorage.h"
#include "ZovRivalRoster.h"
#include "ZovServer.h"
#include "ZovSocialAccounts.h"
#include "ZovTestSupport.h"

namespace {

// Turns the main loop (and whatever else must turn) until done, for at most
// the tests' wait for an answer.
template <typename Done>
bool PumpUntil(Done done, const std::function<void()>& also = nullptr) {
    // The steady clock keeps a change of the system's time from shortening or stretching the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
    while (!done()) {
        // The condition is tested before the deadline, so an answer that came in the last turn
        // still counts as success.
        if (std::chrono::steady_clock::now() > end) return false;
        NuvMainRunLoop::RunOnce();
        // The extra work runs after the main loop in the same round; the short sleep then keeps
        // the wait from spinning a core.
        if (also) also();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One GET through the platform's transfer, trusting the server's authority.
struct Fetched : NuvHttpTransferListener {
    // Stays 0 when no response arrives, so a failed transfer fails any comparison with an expected
    // status.
    long status = 0;
    std::string body;
    bool done = false;
    void OnHttpResponse(long s, int64_t) override { status = s; }
    // The body can come in several pieces, so they are joined in order.
    void OnHttpData(const char* bytes, size_t count) override { body.append(bytes, count); }
    // A failure ends the wait too; the caller sees it in the status and body instead of running
    // into the deadline.
    void OnHttpFailed(const NuvString&, const NuvString&) override { done = true; }
    void OnHttpFinished() override { done = true; }
};

// Looks at the signature and the header's size only, not at the pixels. PNG stores width at byte
// 16 and height at byte 20, highest byte first: 350 is 00 00 01 5E, read as 256 + 94.
bool IsPng(const std::string& bytes, uint32_t width, uint32_t height) {
    auto be32 = [&](size_t at) {
        // Each byte goes through unsigned char first; where char is signed, a byte of 0x80 or more
        // would otherwise widen to a negative number and spoil the bits above it.
        return uint32_t((unsigned char)bytes[at]) << 24 | uint32_t((unsigned char)bytes[at + 1]) << 16 |
               uint32_t((unsigned char)bytes[at + 2]) << 8 | uint32_t((unsigned char)bytes[at + 3]);
    };
    // The length test must stay first: it stops the chain before be32 reads up to byte 23 of a
    // short answer.
    return bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && be32(16) == width &&
           be32(20) == height;
}

// Reports a finished picture through two variables of the test, which must outlive the request.
// Count and picture are set in the same callback, so a wait on the count finds the picture set as
// well.
struct PictureAnswer : QirSocialProfile {
    explicit PictureAnswer(int* done, NuvTextureResource** picture) : m_done(done), m_picture(picture) {}
    void OnPictureDownloadDone() override {
        ++*m_done;
        *m_picture = GetPicture();
    }
    int* m_done;
    NuvTextureResource** m_picture;
};

// One embedded server with its data folder serves the whole suite, while mounts, resources and hub
// are renewed for each test. Accounts therefore stay from test to test and count towards the
// hourly limit; a new test that signs somebody up would shift the numbers the social test relies
// on.
class ContentTest : public filetest::MountedTree {
protected:
    static void SetUpTestSuite() {
        // Writing to a connection the other side has closed would otherwise end the whole test
        // process by signal; ignored, it is just a failed write.
        signal(SIGPIPE, SIG_IGN);
        // The folder comes before the server, which is given its path, and is deleted after it.
        s_dir = new zovtest::TempDir("content-server");
        ZovServerOptions options;
        options.dataFolder = s_dir->path();
        options.embedded = true;
        s_server = new ZovServer(options);
        ASSERT_TRUE(s_server->Start());
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_dir;
    }
    void SetUp() override {
        MountedTree::SetUp();
        NuvResourceSet::CreateGlobal(0, 16);
        // The server's certificate comes from its own authority, so the downloader has to be told
        // of it before anything is fetched over HTTPS.
        QirWebDownloader::SetTrustFile(s_server->GetCertificateAuthorityFile().c_str());
        // The result must not depend on the test machine's network. The override is set before the
        // observer is created, so it applies from the observer's start.
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
        QirCreateReachabilityObserver(&m_hub);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order. The trust file and the machine flags are static settings
        // and would otherwise reach the next test.
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
        QirWebDownloader::SetTrustFile(NuvString());
        NuvResourceSet::DestroyGlobal();
        MountedTree::TearDown();
    }
    static std::string Base() { return s_server->GetBaseAddress(); }
    // Waits for the whole answer and returns it by value. The transfer holds a pointer to the
    // local listener and is declared after it, so it is destroyed first and never outlives the
    // object it reports to.
    static Fetched Fetch(const std::string& url) {
        Fetched fetched;
        NuvHttpTransfer transfer(&fetched);
        transfer.SetTrustFile(s_server->GetCertificateAuthorityFile().c_str());
        // EXPECT is used because ASSERT needs a function returning void; after a failed start the
        // caller still gets an answer, with status 0.
        EXPECT_TRUE(transfer.Start(NuvString(url.c_str()), 10.0f, true));
        EXPECT_TRUE(PumpUntil([&] { return fetched.done; })) << url;
        return fetched;
    }

    // A sign-in that makes the key's account, as the stand-in sends it.
    static std::string SignedSignIn(const std::string& key, const std::string& name) {
        // The signature covers the key and the name together, so it fits neither another key nor
        // another name.
        const NuvString signature = CommunityRequestSigner::Sign(
            NuvString(ZovSocialAccounts::SignedText(key, name).c_str()), CommunityRequestSigner::kBuildSalt,
            CommunityRequestSigner::kBuildKey);
        NuvString encoded;
        // The signature can hold characters with a meaning in a query, so it is encoded. Key and
        // name are inserted as given: callers must pass text that can stand in an address.
        NuvString::UrlEncode(encoded, signature.c_str(), int(signature.size()));
        return Base() + "/social/signin?key=" + key + "&name=" + name +
               "&create=1&signature=" + encoded.c_str();
    }
    // The names in an account's friends list.
    static std::vector<std::string> FriendNames(const std::string& token) {
        // Reads the names straight from the answer's text in the order listed, which the callers
        // rely on when they check the first entry.
        const Fetched list = Fetch(Base() + "/social/friends?access_token=" + token);
        EXPECT_EQ(list.status, 200) << list.body;
        std::vector<std::string> names;
        for (size_t at = list.body.find("\"name\":\""); at != std::string::npos;
             at = list.body.find("\"name\":\"", at + 1)) {
            // The searched text is 8 characters long, so this is where the name begins; it runs to
            // the next quote, which means names must not contain one.
            const size_t start = at + 8;
            names.push_back(list.body.substr(start, list.body.find('"', start) - start));
        }
        return names;
    }
    static std::string TokenOf(const Fetched& signIn) {
        const size_t at = signIn.body.find("\"access_token\":\"");
        // An answer without a token gives an empty string, not a piece of the body.
        if (at == std::string::npos) return std::string();
        // 16 is the length of the text searched for, quotes and colon included.
        const size_t start = at + 16;
        return signIn.body.substr(start, signIn.body.find('"', start) - start);
    }

    // Static because the suite's set-up and tear-down run without a test object.
    static inline zovtest::TempDir* s_dir = nullptr;
    static inline ZovServer* s_server = nullptr;
    QirEventsManager m_hub{nullptr};
};

}  // namespace

TEST_F(ContentTest, NewsFeedReadsTheServersItemsAndTheirPictures) {
    // The feed is one shared object; releasing it here and at the end keeps items loaded by
    // another test out of this count.
    HuxNewsFeed::Release();
    HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
    feed->ConfigureNewsFeed(NuvString((Base() + "/mobile/tools/feeds/news.plist").c_str()),
                            NuvString("ZOV2"));
    feed->PullFeed();
    ASSERT_TRUE(PumpUntil([&] { return !feed->IsLoading(); }));
    ASSERT_EQ(feed->GetItems().size(), 4u);
    // Nothing has been marked as read yet, so all four items count as new.
    EXPECT_EQ(feed->GetNewItemsAmount(), 4);
    for (const HuxPropertyList::Value& item : feed->GetItems()) {
        EXPECT_FALSE(item.GetString("title").empty());
        EXPECT_FALSE(item.GetString("description").empty());
        // The links are paths on the feed's server.
        const Fetched picture = Fetch(feed->ItemLink(item, "image"));
        EXPECT_EQ(picture.status, 200);
        EXPECT_TRUE(IsPng(picture.body, 350, 156)) << item.GetString("image");
        const Fetched page = Fetch(feed->ItemLink(item, "url"));
        EXPECT_EQ(page.status, 200);
        // The article must carry its own item's title, which catches links that lead to the wrong
        // article.
        EXPECT_NE(page.body.find(item.GetString("title")), std::string::npos);
    }
    // The same document again: nothing new.
    feed->MarkItemsAsRead();
    feed->PullFeed();
    ASSERT_TRUE(PumpUntil([&] { return !feed->IsLoading(); }));
    EXPECT_EQ(feed->GetNewItemsAmount(), 0);
    HuxNewsFeed::Release();

    // The items are numbered 1 to 4, so 0 and 5 lie just outside on both sides; the pictures are
    // tried with an unused number and with a letter.
    for (const char* missing : {"/news/0", "/news/5", "/news/pictures/9.png", "/news/pictures/x.png"})
        EXPECT_EQ(Fetch(Base() + missing).status, 404) << missing;
}

TEST_F(ContentTest, CrossPromotionPageAndMoreGamesPageComeOverHttps) {
    QirProfileStore store(
        new QirLinuxRemoteNamedValueStorage((docs + "/zovrun2.prefs").c_str(), nullptr, "dev"));
    store.SetEventsManager(&m_hub);
    QirCrossPromo promo(&m_hub, &store, NuvString(Base().c_str()));
    store.Load();
    promo.OnSessionStart();
    // The view is null until the promotion's answer has come, so it is tested before it is asked
    // whether it still loads.
    ASSERT_TRUE(PumpUntil([&] { return promo.GetWebView() && !promo.GetWebView()->IsLoading(); }));
    EXPECT_EQ(promo.GetLastId(), 1);
    EXPECT_FALSE(promo.GetWebView()->HasError());
    EXPECT_STREQ(promo.GetWebView()->GetTitle().c_str(), "Today's level is waiting");

    // The rotation follows the last promotion closed; numbers are checked.
    struct Case {
        // After 1 comes 2, and after 3 the rotation wraps to 1. Letters, a negative number and
        // 99999999999, too large for 32 bits, are each refused with 400.
        const char* query;
        long status;
        const char* id;
    } cases[] = {
        {"last_id=1&sessions=3", 200, "\"2\""}, {"last_id=3", 200, "\"1\""},
        {"last_id=abc", 400, nullptr},          {"last_id=-1", 400, nullptr},
        {"sessions=99999999999", 400, nullptr},
    };
    for (const Case& c : cases) {
        const Fetched answer = Fetch(Base() + "/xpromo/?games[]=zov2&" + c.query);
        EXPECT_EQ(answer.status, c.status) << c.query;
        // Answers carry the id as a string, so the quotes are part of the expected text; a row
        // without an id expects an error in the body instead.
        const std::string expected = c.id ? std::string("\"id\":") + c.id : "\"error\"";
        EXPECT_NE(answer.body.find(expected), std::string::npos) << answer.body;
    }

    QirMoreGames moreGames;
    // The page's address and the asking game are set before the page is shown, since showing it
    // starts the load.
    moreGames.SetPageData(QirMoreGames::MakeParameters(NuvString(Base().c_str()), "zov2"));
    moreGames.Show();
    ASSERT_TRUE(PumpUntil([&] { return !moreGames.GetView()->IsLoading(); }));
    EXPECT_FALSE(moreGames.GetView()->HasError());
    EXPECT_STREQ(moreGames.GetView()->GetTitle().c_str(), "More games");
    // The studio's other games (not the asking one, not the news), each with
    // its store link.
    ASSERT_EQ(moreGames.GetView()->GetLinks().size(), 3u);
    for (const NuvString& link : moreGames.GetView()->GetLinks())
        EXPECT_NE(std::string(link.c_str()).find("/itunes/"), std::string::npos) << link.c_str();
    const std::string text = moreGames.GetView()->GetText().c_str();
    // The colon matters: without it the name would also match inside the asking game's own title,
    // which must be absent.
    EXPECT_NE(text.find("Zovrun: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Zovrun 2"), std::string::npos) << text;
    // Each store link is sent on to its game's page on the store's web host,
    // which the platform is asked to open; the page stays.
    ClearOpenedURLs();
    for (const NuvString& link : moreGames.GetView()->GetLinks()) {
        // Each click is followed to its end before the next one, so the addresses are opened in
        // the order of the links, as the comparison below needs.
        moreGames.GetView()->OnLinkClicked(link);
        ASSERT_TRUE(PumpUntil([&] { return !moreGames.GetView()->IsNavigating(); })) << link.c_str();
    }
    // Being sent on to another host must not show up as a failed load with an alert.
    EXPECT_EQ(NuvAlertPresenter::GetFront(), nullptr);
    const std::vector<NuvString> stores = {"https://" QIR_STORE_WEB_HOST "/app/zov1",
                                           "https://" QIR_STORE_WEB_HOST "/app/qlm",
                                           "https://" QIR_STORE_WEB_HOST "/app/twl"};
    EXPECT_EQ(GetOpenedURLs(), stores);
    EXPECT_TRUE(moreGames.GetView()->IsVisible());
    // The list of opened addresses outlives this test, so it is emptied for the next one.
    ClearOpenedURLs();
    EXPECT_EQ(Fetch(Base() + "/itunes/zov9").status, 404);
    moreGames.GetView()->Hide();
}

TEST_F(ContentTest, NewsArticlesAndMoreGamesComeInTheAskedLanguageElseEnglish) {
    // The language is matched without regard to case or region: DE-at gives German. One with no
    // translation (it), a single letter and a whole word all fall back to English, whose links
    // carry no language.
    struct Case {
        const char* query;  // after '?' (feed) or '&' (more games)
        const char* title;  // the first news item's
        const char* date;
        const char* moreGames;
        const char* articleQuery;  // what the item's link carries
    } cases[] = {
        {"", "Friends on the board", "12 March", "More games", ""},
        {"lang=fr", "Tes amis au classement", "12 mars", "Plus de jeux", "?lang=fr"},
        {"lang=DE-at", "Freunde in der Bestenliste", "12. März", "Mehr Spiele", "?lang=de"},
        {"lang=en", "Friends on the board", "12 March", "More games", ""},
        {"lang=it", "Friends on the board", "12 March", "More games", ""},
        {"lang=f", "Friends on the board", "12 March", "More games", ""},
        {"lang=french", "Friends on the board", "12 March", "More games", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Fetched feed = Fetch(Base() + "/mobile/tools/feeds/news.plist?" + c.query);
        ASSERT_EQ(feed.status, 200);
        HuxPropertyList::Value document;
        ASSERT_TRUE(HuxPropertyList::Parse(feed.body, document));
        const HuxPropertyList::Value& first = document.Find("items")->array.at(0);
        EXPECT_EQ(first.GetString("title"), c.title);
        EXPECT_EQ(first.GetString("date"), c.date);
        // An English feed is the document older games have always read.
        EXPECT_EQ(document.Find("language") != nullptr, *c.articleQuery != 0);
        // The link carries the language as the server settled it, not as asked: DE-at leads to
        // /news/1?lang=de.
        EXPECT_EQ(first.GetString("url"), std::string("/news/1") + c.articleQuery);
        EXPECT_EQ(first.GetString("image"), "/news/pictures/1.png");
        // The article and the page it links to stay in the language.
        const Fetched article = Fetch(Base() + first.GetString("url"));
        EXPECT_NE(article.body.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos)
            << article.body;
        // For French the article must contain /moregames/ios?lang=fr, the closing quote and then
        // the translated link text, so the address and the label are checked together.
        EXPECT_NE(article.body.find(std::string("/moregames/ios") + c.articleQuery + "\">" + c.moreGames),
                  std::string::npos)
            << article.body;
        const Fetched page = Fetch(Base() + "/moregames/ios?games[]=zov2&" + c.query);
        EXPECT_NE(page.body.find(std::string("<title>") + c.moreGames + "</title>"), std::string::npos)
            << page.body;
    }
}

TEST_F(ContentTest, ReadNewsStayReadInAnotherLanguage) {
    HuxNewsFeed::Release();
    HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
    const std::string address = Base() + "/mobile/tools/feeds/news.plist";
    struct Case {
        const char* language;
        const char* title;
        int newItems;
    } cases[] = {
        {"fr", "Deux équipes, un jour", 4},
        // Read in French, the same items in German are not new.
        {"de", "Zwei Teams, ein Tag", 0},
        {"", "Two teams, one day", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The same feed object is given a new address each time, so its read marks carry over.
        // Titles and links differ between the languages, so neither, taken as it stands, can
        // decide whether an item was read.
        feed->ConfigureNewsFeed(QirWebView::WithLanguage(NuvString(address.c_str()), NuvString(c.language)),
                                NuvString("ZOV2"));
        feed->PullFeed();
        ASSERT_TRUE(PumpUntil([&] { return !feed->IsLoading(); }));
        ASSERT_EQ(feed->GetItems().size(), 4u);
        // The third item's title shows that the feed was really loaded again in this language and
        // is not the previous one.
        EXPECT_EQ(feed->GetItems()[2].GetString("title"), c.title);
        EXPECT_EQ(feed->GetNewItemsAmount(), c.newItems);
        feed->MarkItemsAsRead();
    }
    HuxNewsFeed::Release();
}

TEST_F(ContentTest, SocialStandInSignsInAndListsItsFriendsWithPictures) {
    zovtest::HeadlessRenderer renderer;
    auto storage = std::make_shared<VantryKeyValueStorage>(std::make_shared<VantryStorage>());
    storage->Open("friends.db", "0123456789abcdef", "0123456789abcdef", true);
    // The events keep this object's address, so it is declared before the facebook object and
    // outlives it.
    struct Listener {
        NuvString me, token;
        int opened = 0;
        void OnMe(const NuvString& id, const NuvString& accessToken) {
            me = id;
            token = accessToken;
        }
        // Only openings are counted; a session that closes or fails to open leaves the number
        // alone.
        void OnState(bool open) { opened += open ? 1 : 0; }
    } heard;
    QirFacebookProvider provider;
    provider.SetServer(NuvString(Base().c_str()), s_server->GetCertificateAuthorityFile().c_str(),
                       NuvString("install-one"), NuvString("Ada"));
    QirFacebook facebook(NuvString("381946205718364"), &provider, nullptr);
    // The picture host is passed as a function, so a call gets what the provider holds at that
    // moment, not a copy made here.
    QirSocialFacebook social(&facebook, storage, [&] { return provider.GetScript().pictureHost; });
    facebook.MeReceived.AddMethod(&heard, &Listener::OnMe);
    facebook.SessionStateChanged.AddMethod(&heard, &Listener::OnState);
    // The main loop alone does not move these two: the provider and the social layer must both be
    // turned in each round, or the waits below run out.
    auto turn = [&] {
        provider.Pump();
        social.Update();
    };

    // Silently, with no account yet: nothing opens.
    facebook.Authenticate(false);
    ASSERT_TRUE(PumpUntil(
        [&] { return provider.GetActiveSession()->GetState() != QirFacebookProvider::OPENING; }, turn));
    // The attempt has ended, since the session is no longer opening, and without an account it
    // ended signed out.
    EXPECT_FALSE(facebook.IsAuthenticated());

    // Accounts are made only by a signed sign-in: unsigned, signed with
    // another key or for another name, nothing is made.
    EXPECT_EQ(Fetch(Base() + "/social/signin?key=install-two&name=Bea&create=1").status, 403);
    std::string forged = SignedSignIn("install-two", "Bea");
    // Only the name is swapped, both being 8 characters with the prefix; the signature is still
    // the one made for Bea and no longer fits.
    forged.replace(forged.find("name=Bea"), 8, "name=Eve");
    EXPECT_EQ(Fetch(forged).status, 403);
    EXPECT_EQ(Fetch(Base() + "/social/signin?key=install-two&signature=AAAA").status, 403);
    // Asked without create or signature, the key is simply unknown: the refused attempts above
    // left no account behind.
    EXPECT_EQ(Fetch(Base() + "/social/signin?key=install-two").status, 404);
    // Another player of the server, signed in first.
    const Fetched other = Fetch(SignedSignIn("install-two", "Bea"));
    ASSERT_EQ(other.status, 200) << other.body;

    facebook.Authenticate(true);
    // The friends are fetched after the session opens, so being signed in is not enough to end the
    // wait.
    ASSERT_TRUE(PumpUntil([&] { return facebook.IsAuthenticated() && !social.GetFriends().empty(); }, turn));
    // Exactly one: the silent attempt before must not have reported an opening.
    EXPECT_EQ(heard.opened, 1);
    // Friends are the rivals alone: the other player is no friend yet.
    ASSERT_EQ(social.GetFriends().size(), size_t(ZovRivalRoster::kPopulation));
    for (const auto& mate : social.GetFriends()) EXPECT_STRNE(mate.m_name.c_str(), "Bea");
    facebook.RequestMe();
    ASSERT_TRUE(PumpUntil([&] { return !heard.me.empty(); }, turn));
    EXPECT_EQ(std::string(heard.me.c_str()).find_first_not_of("0123456789"), std::string::npos);

    // The same key signs in to the same account; the token opens the friends
    // list and the online services' social sign-in.
    const Fetched again = Fetch(Base() + "/social/signin?key=install-one&create=0");
    // Signing in again returns the same token and does not replace it, so the one the game already
    // holds keeps working.
    EXPECT_NE(again.body.find(std::string("\"access_token\":\"") + heard.token.c_str() + "\""),
              std::string::npos);
    EXPECT_NE(again.body.find(std::string("\"id\":\"") + heard.me.c_str() + "\""), std::string::npos);

    // Friends once both added each other: one add is not enough.
    const std::string bea = TokenOf(other);
    // The searched text is 6 characters long and the id is taken as the 15 that follow; an id of
    // another length would break the adds below.
    const std::string beaId = other.body.substr(other.body.find("\"id\":\"") + 6, 15);
    EXPECT_EQ(
        Fetch(Base() + "/social/friends/add?access_token=" + heard.token.c_str() + "&id=" + beaId).status,
        200);
    // Both sides are checked, because a one-way add must show neither to the one who asked nor to
    // the one who was asked.
    for (const std::string& token : {bea, std::string(heard.token.c_str())}) {
        const std::vector<std::string> names = FriendNames(token);
        EXPECT_EQ(names.size(), size_t(ZovRivalRoster::kPopulation)) << "an add one way lists nobody";
        EXPECT_EQ(
            std::count(names.begin(), names.end(), "Ada") + std::count(names.begin(), names.end(), "Bea"), 0);
    }
    EXPECT_EQ(Fetch(Base() + "/social/friends/add?access_token=" + bea + "&id=" + heard.me.c_str()).status,
              200);
    // A real friend is listed ahead of the rivals, so the new one is at index 0 and the list grows
    // by exactly one.
    EXPECT_EQ(FriendNames(bea)[0], "Ada");
    EXPECT_EQ(FriendNames(heard.token.c_str())[0], "Bea");
    EXPECT_EQ(FriendNames(bea).size(), size_t(ZovRivalRoster::kPopulation) + 1);
    // An unknown friend under a valid token is 404, while an unknown token is 401 even though the
    // friend exists.
    EXPECT_EQ(Fetch(Base() + "/social/friends/add?access_token=" + bea + "&id=999").status, 404);
    EXPECT_EQ(Fetch(Base() + "/social/friends/add?access_token=nothing&id=" + beaId).status, 401);

    int done = 0;
    NuvTextureResource* picture = nullptr;
    social.RequestProfilePicture(social.GetFriends()[1], 50, new PictureAnswer(&done, &picture));
    // The wait is on the callback, not on the picture, so a download that ends without a picture
    // fails at the next check instead of using up the whole wait.
    ASSERT_TRUE(PumpUntil([&] { return done > 0; }, turn));
    ASSERT_NE(picture, nullptr);

    // Refusals: an unknown token, a bad key, a picture nobody has.
    EXPECT_EQ(Fetch(Base() + "/social/friends?access_token=nothing").status, 401);
    EXPECT_EQ(Fetch(Base() + "/social/friends").status, 401);
    // 400, not 403: the form of the key is what gets it refused, not its signature.
    EXPECT_EQ(Fetch(SignedSignIn("a%20b", "x")).status, 400);
    EXPECT_EQ(Fetch(Base() + "/social/signin?key=install-three").status, 404);
    EXPECT_EQ(Fetch(Base() + "/social/123/picture").status, 404);
    // The picture is fetched by id without a token, and an account that never uploaded one still
    // gets a 128 by 128 image.
    const Fetched drawn = Fetch(Base() + "/social/" + heard.me.c_str() + "/picture");
    EXPECT_TRUE(IsPng(drawn.body, 128, 128));

    // New accounts come at a bounded rate: past the hour's number for this
    // address the server refuses with 429 and makes nothing; a known key
    // still signs in.
    int made = 2;
    // The count starts at 2 for the accounts of Ada and Bea, made above from this same address.
    // With a limit of 5, for example, the loop would make burst-0 to burst-2 and the next new key
    // would be refused.
    for (int i = 0; made < ZovSocialAccounts::kMaxNewAccountsPerAddress; ++i, ++made)
        ASSERT_EQ(Fetch(SignedSignIn("burst-" + std::to_string(i), "Sam")).status, 200) << made;
    // The signature is right, so only the limit can be the reason for this refusal.
    EXPECT_EQ(Fetch(SignedSignIn("burst-last", "Sam")).status, 429);
    EXPECT_EQ(Fetch(Base() + "/social/signin?key=burst-last").status, 404);
    // This request also asks to create, but its key already has an account, so the limit does not
    // apply.
    EXPECT_EQ(Fetch(SignedSignIn("install-two", "Bea")).status, 200);
}
