// The leaderboard popup's list: the local board among the placeholder rivals,
// no rows while the backend user is missing, the offline and no-results
// texts, backend pages with the player's row appended, answers of an earlier
// refresh dropped, the no-friends message, and the percentile line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../data/FileSystemFixture.h"
#include "../renderer/HeadlessRenderer.h"
#include "../ui/UITestSupport.h"
#include "LeaderboardManager.h"
#include "LeaderboardPopulator.h"
#include "LeaderboardUpdater.h"
#include "LoopbackFileServer.h"
#include "NuvAny.h"
#include "NuvMainRunLoop.h"
#include "NuvUIImage.h"
#include "NuvResourceSet.h"
#include "NuvObjectResource.h"
#include "NuvTextureResource.h"
#include "NuvUIListBox.h"
#include "NuvUITextInterface.h"
#include "OnlineClientFixture.h"
#include "PngBytes.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameCenter.h"
#include "QirLocalPlayerServices.h"
#include "QirSocialFacebook.h"
#include "QirStorePlatform.h"
#include "QirWebDownloader.h"
#include "VantryUser.h"
#include "VantryUserService.h"

namespace {
using namespace vtest;
using LM = LeaderboardManager;

// Each case builds the popup from markup, sets flags, scores or scripted replies, calls Refresh on
// the populator and reads the list back as plain strings. The populator reaches its surroundings
// only through the callbacks given in SetUp, which read the fixture's members when called, so a
// changed flag counts from the next refresh. Cases that ask the backend follow a fixed order: log
// in, script the answer, refresh, wait for the request, settle, then look. The percentile and
// spinner tests stand apart and need no popup.
const char* const kRow =
    "<NuvUINode><name>row</name><children>"
    "<NuvUINode><name>me</name><tag>PlayerMe</tag><children>"
    "<NuvUITextLine><name>r</name><tag>ItemRank</tag></NuvUITextLine>"
    "<NuvUITextLine><name>n</name><tag>ItemName</tag></NuvUITextLine>"
    "<NuvUITextLine><name>s</name><tag>ItemScore</tag></NuvUITextLine></children></NuvUINode>"
    "<NuvUINode><name>rival</name><tag>PlayerRival</tag></NuvUINode>"
    "<NuvUINode><name>generic</name><tag>PlayerGeneric</tag><children>"
    "<NuvUITextLine><name>r</name><tag>ItemRank</tag></NuvUITextLine>"
    "<NuvUITextLine><name>n</name><tag>ItemName</tag></NuvUITextLine>"
    "<NuvUITextLine><name>s</name><tag>ItemScore</tag></NuvUITextLine>"
    "<NuvUINode><name>f</name><tag>invite_facebook</tag></NuvUINode></children></NuvUINode>"
    "<NuvUIImage><name>picture</name><tag>leaderboard_display_image</tag></NuvUIImage>"
    "</children></NuvUINode>";

// The tags are what the lookups go by, not the names. The no-friends node and the invite button
// start hidden, so a test that finds one shown knows that a refresh did it.
const char* const kPopup =
    "<NuvUINode><name>popup_leaderboards</name><children>"
    "<NuvUINode><name>panel</name><children>"
    "<NuvUIListBox><name>list</name><tag>LeaderboardListbox</tag><dimensions>800,400,0</dimensions>"
    "<cell_size_mode>CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE</cell_size_mode><cell_size>70</cell_size>"
    "</NuvUIListBox>"
    "<NuvUITextLine><name>loading</name><tag>loading_display</tag></NuvUITextLine></children></NuvUINode>"
    "<NuvUINode><name>nf</name><tag>no_friends_popup</tag><visible>false</visible></NuvUINode>"
    "<NuvUINode><name>invite</name><tag>invite_friends_button</tag><visible>false</visible></NuvUINode>"
    "</children></NuvUINode>";

// A node without a text interface reads as "(none)", which keeps it apart from a text line that is
// there but empty; the test without a backend user expects exactly "" from the loading line.
std::string TextOf(NuvUINode* node) {
    auto* text = NuvCast<NuvUITextInterface>(node);
    return text ? text->GetText().c_str() : "(none)";
}

// One row as "rank name score kind", kind "me", "rival" or "-".
std::string Describe(NuvUINode* row) {
    const char* variant = "-";
    // The generic variant is assumed until one of the other two turns out to be visible.
    NuvUINode* shown = row->GetFirstChildWithTag(NuvString("PlayerGeneric"));
    if (row->GetFirstChildWithTag(NuvString("PlayerMe"))->IsVisible()) {
        variant = "me";
        shown = row->GetFirstChildWithTag(NuvString("PlayerMe"));
    } else if (row->GetFirstChildWithTag(NuvString("PlayerRival"))->IsVisible()) {
        // Only the mark changes here: the template's PlayerRival node has no text lines, so a
        // rival's rank, name and score are still read from PlayerGeneric.
        variant = "rival";
    }
    // The rank text brings its own number sign, giving for example "#3 Prairie Stud 200000 rival".
    return TextOf(shown->GetFirstChildWithTag(NuvString("ItemRank"))) + " " +
           TextOf(shown->GetFirstChildWithTag(NuvString("ItemName"))) + " " +
           TextOf(shown->GetFirstChildWithTag(NuvString("ItemScore"))) + " " + variant;
}

// Holds one popup, one board manager and one populator per test. It starts offline, with no one
// signed in to the player services or Facebook; tests change that through LogIn and the flags.
class LeaderboardPopulatorTest : public OnlineClientFixture {
protected:
    void SetUp() override {
        OnlineClientFixture::SetUp();
        // The template resource below names this file as storage:row.xml, so it must be written
        // before a row is made from it.
        filetest::WriteText(m_dir.dir() + "/row.xml", kRow);
        NuvResourceSet::CreateGlobal(0, 16);
        // As the bundle ships it: the row's tree read once, cloned per row.
        (new NuvObjectResource(0, "leaderboard_template", "storage:row.xml", false, 0, m_ui.registry))
            ->AddReference();
        m_app = new QirApplication();
        m_app->m_typeRegistry = m_ui.registry;
        m_popup = m_ui.ReadNode(kPopup);
        // A popup that did not parse ends the set-up here, before the lookups below go through a
        // null pointer.
        ASSERT_NE(m_popup, nullptr);
        m_list = m_popup->GetFirstChildWithTag(NuvString("LeaderboardListbox"));
        m_loading = m_popup->GetFirstChildWithTag(NuvString("loading_display"));
        StartClient(Configuration(0xFFFFFFFFull), false);
        m_boards.SetServiceSource([this] { return m_client->GetService<VantryLeaderboardService>(); });
        // No player services bridge unless a test puts in its own, as the sorted-rows test does.
        m_boards.SetGameCenterSource([] { return nullptr; });

        // The lambdas that capture this look at the members at the moment of the call. That is why
        // tests may set m_online, m_facebook or m_pictures after the populator was built.
        LeaderboardPopulator::Sources s;
        s.boards = [this] { return &m_boards; };
        s.users = [this] { return m_client->GetService<VantryUserService>(); };
        s.online = [this] { return m_online; };
        s.gameCenterSignedIn = [this] { return m_gameCenter; };
        s.facebookSignedIn = [this] { return m_facebook; };
        s.facebookProfileBound = [] { return false; };
        // Null until a test fills m_pictures, so in the other tests there is no source of friends'
        // pictures.
        s.facebookFriends = [this]() -> QirSocial* { return m_pictures.get(); };
        s.team = [] { return 1; };
        s.popup = [this] { return m_popup; };
        m_populator = std::make_unique<LeaderboardPopulator>(s);
    }
    void TearDown() override {
        // The populator goes first, because its sources point at the pictures, the popup and the
        // client that are released below.
        m_populator.reset();
        m_pictures.reset();
        delete m_popup;
        // The registry is part of m_ui, which outlives the application; the pointer is cleared
        // first so that the application does not go away still holding it.
        m_app->m_typeRegistry = nullptr;
        delete m_app;
        m_client.reset();
        NuvResourceSet::DestroyGlobal();
        OnlineClientFixture::TearDown();
    }
    // The reply is scripted before the client goes online, so that the login finds its answer. It
    // gives the player the user id 7, by which the tests' backend pages tell the player's entry
    // from the others. m_online is raised only after the login request was seen.
    void LogIn() {
        m_server->Script("/user/login", Reply{200, LoginReply("login", "7", "s1")});
        GoOnline();
        WaitFor("/user/login", 1);
        m_online = true;
    }
    // Rows come in child order, so index 0 is the row ranked #1.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (NuvUINode* row : m_list->GetChildren()) out.push_back(Describe(row));
        return out;
    }
    // The lookup's result is used unchecked: pass only tags that occur in kPopup.
    bool Shown(const char* tag) { return m_popup->GetFirstChildWithTag(NuvString(tag))->IsVisible(); }

    uitest::UIRegistry m_ui;
    QirApplication* m_app = nullptr;
    // Declared before m_boards, which keeps its address: the hub is thus built first and destroyed
    // last.
    QirEventsManager m_hub{nullptr};
    LM m_boards{nullptr, &m_hub, nullptr};
    NuvUINode* m_popup = nullptr;
    NuvUINode* m_list = nullptr;
    NuvUINode* m_loading = nullptr;
    // What the populator's sources answer for the three sign-ins. They are plain switches: setting
    // m_online alone creates no backend user, LogIn does that.
    bool m_online = false;
    bool m_gameCenter = false;
    bool m_facebook = false;
    std::unique_ptr<LeaderboardPopulator> m_populator;
    std::unique_ptr<QirSocial> m_pictures;
};

}  // namespace

// Ten placeholder rivals and the player make eleven rows; each case checks where the player's best
// puts the player among them.
TEST_F(LeaderboardPopulatorTest, OfflineTheGlobalBoardPlacesTheLocalBestAmongThePlaceholderRivals) {
    struct Case {
        int type;
        int best;  // 0: nothing committed
        // Counted from zero, so the rank shown is one higher.
        size_t row;
        const char* around;  // the row above the player's, or null
    };
    // 180000 falls just below the rival with 200000, so the player takes index 3 and rank #4.
    // Without a score the player comes last, at index 10 and rank #11. 600000 beats every
    // placeholder, so there is no row above to compare.
    const Case cases[] = {{LM::SCORE_THREE_WISHES, 180000, 3, "#3 Prairie Stud 200000 rival"},
                          {LM::SCORE_SINGLE_WISH, 0, 10, "#10 Incredible Giant 5000 rival"},
                          {LM::SCORE_FOUR_WISHES, 600000, 0, nullptr}};
    for (const Case& c : cases) {
        m_boards.ClearScores();
        // With a best of 0 neither call is made: the board then holds no score at all, and the row
        // shows the no-score text instead of a number.
        if (c.best) {
            m_boards.SubmitScore(c.type, c.best);
            m_boards.CommitScores(c.type);
        }
        m_boards.SetSelectedType(c.type);
        m_populator->Refresh(m_list, 0);
        const std::vector<std::string> rows = Rows();
        ASSERT_EQ(rows.size(), 11u) << c.type;
        const std::string score = c.best ? std::to_string(c.best) : "[ID_LEADERBOARD_USER_NO_SCORE]";
        EXPECT_EQ(rows[c.row], "#" + std::to_string(c.row + 1) + " [ID_LEADERBOARDS_YOU] " + score + " me");
        if (c.around) {
            EXPECT_EQ(rows[c.row - 1], c.around);
        }
        // The row above the player is marked as the rival, the one below is an ordinary row. Only
        // its last two characters are compared, so its name and score need not be listed; the
        // player at index 10 has no row below.
        if (c.row + 1 < rows.size()) {
            EXPECT_EQ(rows[c.row + 1].substr(rows[c.row + 1].size() - 2), " -");
        }
        EXPECT_TRUE(m_list->IsVisible());
        EXPECT_FALSE(m_loading->IsVisible());
    }
    // Still the list of the last case: the best placeholder, with 500000, has moved down to #2
    // behind the player's 600000.
    EXPECT_EQ(Rows()[1], "#2 Cloudy Dream 500000 -");
}

TEST_F(LeaderboardPopulatorTest, EveryoneWithThePlayerServicesButNoBackendUserShowsNoRows) {
    // Signed in to the player services, but the backend sign-in failed or is
    // still under way: everyone's board is the backend's, which cannot answer
    // yet; the loading text goes and no placeholder rivals stand in for it.
    m_gameCenter = true;
    // A local best is committed on purpose. In the offline test the same score leads to eleven
    // rows, so an empty list here cannot come from having nothing to place.
    m_boards.SubmitScore(LM::SCORE_THREE_WISHES, 180000);
    m_boards.CommitScores(LM::SCORE_THREE_WISHES);
    // No login takes place in this test, so there is no backend user in either pass, even where
    // the online source answers true.
    for (bool online : {false, true}) {
        m_online = online;
        m_populator->Refresh(m_list, 0);
        EXPECT_TRUE(Rows().empty()) << online;
        EXPECT_EQ(TextOf(m_loading), "") << online;
        EXPECT_TRUE(m_list->IsVisible());
        // The refresh is over and waits for nothing; the check after the loop confirms that no
        // request left for the backend either.
        EXPECT_EQ(m_populator->GetPendingRequestCount(), 0u);
    }
    EXPECT_TRUE(m_server->RequestsFor("/leaderboards/get").empty());
}

// The friends board has no placeholder rivals to fall back on, unlike the global one: the list
// itself is hidden and the loading line carries the message.
TEST_F(LeaderboardPopulatorTest, OfflineTheFriendsBoardShowsTheOfflineTextAndNoRows) {
    m_boards.SetSelectedContext(LM::CONTEXT_FRIENDS);
    m_populator->Refresh(m_list, 0);
    EXPECT_TRUE(m_list->GetChildren().empty());
    EXPECT_FALSE(m_list->IsVisible());
    EXPECT_TRUE(m_loading->IsVisible());
    EXPECT_EQ(TextOf(m_loading), "[ID_LEADERBOARD_OFFLINE]");
}

TEST_F(LeaderboardPopulatorTest, BackendPagesAppendThePlayerAndDropAnswersOfAnEarlierRefresh) {
    LogIn();
    m_gameCenter = true;  // the global board asks the backend
    // The first page is held back until the second is asked for, so the
    // backend sees the two requests in the order they were made.
    Reply old{200, R"({"leaderboard":[{"user_id":"4","score":"900","alias":"old","rank":"1"}]})"};
    // The delay keeps the first answer on its way while the second refresh is made.
    old.delayMilliseconds = 400;
    // Replies for one path are handed out in the order scripted: the delayed page goes to the
    // first refresh, the page with two entries to the second.
    m_server->Script("/leaderboards/get", old);
    m_server->Script("/leaderboards/get",
                     Reply{200, R"({"leaderboard":[{"user_id":"4","score":"900","alias":"ann","rank":"1"},)"
                                R"({"user_id":"5","score":"800","alias":"bo","rank":"2"}]})"});
    // Read before the refresh, so that the wait below ends on this request and not on the login
    // picked up earlier.
    const int picked = m_server->Picked();
    m_populator->Refresh(m_list, 0);
    EXPECT_EQ(TextOf(m_loading), "[ID_LOADING_TITLE]");
    ASSERT_TRUE(PumpUntil([&] { return m_server->Picked() > picked; }));
    m_populator->Refresh(m_list, 0);  // the first page is no longer wanted
    WaitFor("/leaderboards/get", 2);
    // Both answers should be in before the rows are read; only then does the missing "old" row
    // show that the first was dropped.
    Settle();
    // The index counts from zero, so this is the second request, the one whose answer is kept.
    NuvDataTree sent = Message("/leaderboards/get", 1).FindChild("leaderboards");
    EXPECT_EQ(Text(sent, "name"), "ZOV2_ThreeWishes_AllWorlds");
    EXPECT_EQ(Text(sent, "type"), "all_top");
    EXPECT_EQ(Text(sent, "max_results"), "40");
    // The page does not contain user 7, so the player is added after its two entries with the next
    // rank, 3, and no score. The name is the backend alias, and bo becomes the rival for standing
    // directly above.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"#1 ann 900 -", "#2 bo 800 rival",
                                                "#3 Alias 7 [ID_LEADERBOARD_USER_NO_SCORE] me"}));

    // An error answer leaves the offline text and the old rows hidden.
    m_server->Script("/leaderboards/get", Reply{200, ErrorReply(40400)});
    // The failure travels in the body of a reply with status 200, so it has to be recognised from
    // the content and not from the HTTP status.
    m_populator->Refresh(m_list, 0);
    WaitFor("/leaderboards/get", 3);
    Settle();
    EXPECT_EQ(TextOf(m_loading), "[ID_LEADERBOARD_OFFLINE]");
    EXPECT_FALSE(m_list->IsVisible());
}

TEST_F(LeaderboardPopulatorTest, TheFriendsBoardWithOnlyThePlayerAsksToConnectFacebook) {
    LogIn();
    m_boards.SetSelectedContext(LM::CONTEXT_FRIENDS);
    // The only entry has user id 7, the logged-in player: a board of friends without a friend on
    // it.
    const std::string mine = R"({"leaderboard":[{"user_id":"7","score":"1200","alias":"me","rank":"1"}]})";
    // Both passes use the same popup, so the second also proves that a refresh takes the
    // no-friends message away again and makes the list touchable.
    for (bool facebook : {false, true}) {
        m_facebook = facebook;
        m_server->Script("/leaderboards/get", Reply{200, mine});
        // The server's record grows over both passes. The count taken here is therefore also the
        // index of the request about to be made: 0 in the first pass, 1 in the second.
        const size_t before = m_server->RequestsFor("/leaderboards/get").size();
        m_populator->Refresh(m_list, 0);
        WaitFor("/leaderboards/get", before + 1);
        Settle();
        EXPECT_EQ(Text(Message("/leaderboards/get", before).FindChild("leaderboards"), "type"),
                  "user_and_friends");
        // A player found in the page itself is named by the text for "you"; the alias "me" from
        // the answer is not shown.
        EXPECT_EQ(Rows(), std::vector<std::string>{"#1 [ID_LEADERBOARDS_YOU] 1200 me"}) << facebook;
        // Without Facebook the message covers a list that takes no touches; with Facebook the list
        // works and the invite button is offered instead.
        EXPECT_EQ(Shown("no_friends_popup"), !facebook);
        EXPECT_EQ(m_list->IsTouchable(), facebook);
        EXPECT_EQ(Shown("invite_friends_button"), facebook);
    }
}

TEST(LeaderboardPercentile, TopOrBottomShareOfThePlayersRank) {
    struct Case {
        int total, rank, entries;
        const char* id;  // null: no line
        int value;
    };
    // Rank 37 of 1000 is 3.7 percent, cut to 3. Rank 900 leaves 100 of 1000 behind it, the bottom
    // 10. Shares below one percent are raised to 1, as for rank 1 of 5000 and for the very last
    // rank. Exactly half still counts as top. A board of one, a rank of 0 or no entries gives no
    // line.
    const Case cases[] = {{1000, 37, 20, "[ID_LEADERBOARD_TOP_PERCENT]", 3},
                          {1000, 900, 20, "[ID_LEADERBOARD_BOTTOM_PERCENT]", 10},
                          {5000, 1, 20, "[ID_LEADERBOARD_TOP_PERCENT]", 1},
                          {1000, 1000, 20, "[ID_LEADERBOARD_BOTTOM_PERCENT]", 1},
                          {100, 50, 20, "[ID_LEADERBOARD_TOP_PERCENT]", 50},
                          {1, 1, 20, nullptr, 0},
                          {1000, 0, 20, nullptr, 0},
                          {1000, 5, 0, nullptr, 0}};
    for (const Case& c : cases) {
        const char* id = nullptr;
        int value = -1;
        const bool shown = LeaderboardUpdater::PercentileText(c.total, c.rank, c.entries, id, value);
        EXPECT_EQ(shown, c.id != nullptr) << c.total << " " << c.rank;
        // Where no line is due only the return value counts; id and value are not looked at.
        if (!c.id) continue;
        EXPECT_STREQ(id, c.id) << c.total << " " << c.rank;
        EXPECT_EQ(value, c.value) << c.total << " " << c.rank;
    }
}

// A board that fails stops the popup's spinner, whether the failure comes
// from the player services at once (no player signed in) or later.
TEST(LeaderboardUpdaterFailure, AFailedBoardStopsTheSpinner) {
    QirEventsManager hub(nullptr);
    // Nothing calls the updater directly: it has to listen to the hub from its construction on, or
    // the event fired below would leave the spinner running.
    LeaderboardUpdater updater(&hub);
    // Switched on first, so that finding it off at the end is the updater's doing.
    ShowActivityIndicator(true, 0.5f);
    hub.LeaderboardUpdateFailed.Fire();
    EXPECT_FALSE(IsActivityIndicatorShown());
}

TEST_F(LeaderboardPopulatorTest, FacebookFriendsRowsGetTheirPicturesDownloadedOnceThenFromTheCache) {
    zovtest::HeadlessRenderer renderer;
    LoopbackFileServer files(*s_pki);
    // The path starts with the friend's Facebook id, 100, not with the backend's user id.
    files.Publish("/100/picture", Png(16, 16));
    QirWebDownloader::SetTrustFile(s_pki->caFile.c_str());
    m_pictures = std::make_unique<QirSocialFacebook>(nullptr, nullptr,
                                                     [&files] { return NuvString(files.Url("").c_str()); });
    LogIn();
    m_gameCenter = true;
    // This friend ties the two ids together: the backend page names user 4, while the picture is
    // requested for Facebook user 100.
    auto ann = std::make_shared<VantryUser>("facebook", "100", "");
    ann->m_userId = "4";
    ann->m_alias = "ann";
    // Friends hang on the current user, so this must come after LogIn.
    m_client->GetService<VantryUserService>()->GetCurrentUser()->AddFriend(ann);
    const std::string page = R"({"leaderboard":[{"user_id":"4","score":"900","alias":"ann","rank":"1"},)"
                             R"({"user_id":"5","score":"800","alias":"bo","rank":"2"}]})";
    // The second opening must show the picture again without a second download.
    for (int open = 1; open <= 2; ++open) {
        m_server->Script("/leaderboards/get", Reply{200, page});
        m_populator->Refresh(m_list, 0);
        WaitFor("/leaderboards/get", size_t(open));
        Settle();
        // The two entries of the page and the player's own row, added because user 7 is not in the
        // page.
        ASSERT_EQ(m_list->GetNumChildren(), 3);
        NuvUINode* row = m_list->GetChildByIndex(0);
        auto* image =
            dynamic_cast<NuvUIImage*>(row->GetFirstChildWithTag(NuvString("leaderboard_display_image")));
        ASSERT_NE(image, nullptr);
        // Stops as soon as the picture shows. Otherwise it gives up after 2000 rounds of at least
        // a millisecond each, and the assertion below reports it.
        for (int i = 0; i < 2000 && !image->IsVisible(); ++i) {
            NuvMainRunLoop::RunOnce();
            m_pictures->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(image->IsVisible()) << "open " << open;
        ASSERT_NE(image->GetTextureResource(), nullptr);
        // The published PNG is 16 wide, so this is the downloaded picture and not some other
        // texture.
        EXPECT_EQ(image->GetTextureResource()->GetWidth(), 16);
        NuvAny* user = row->GetProperty("user");
        EXPECT_TRUE(!user || user->IsEmpty()) << "the request is answered";
        // bo is no friend: no picture asked for.
        EXPECT_FALSE(m_list->GetChildByIndex(1)
                         ->GetFirstChildWithTag(NuvString("leaderboard_display_image"))
                         ->IsVisible());
        // The count covers both openings: still 1 in the second, which must have used the cache.
        EXPECT_EQ(files.Count("/100/picture"), 1u) << "open " << open;
    }
    // The trust file is set for the whole downloader, so it is cleared again for the tests that
    // follow.
    QirWebDownloader::SetTrustFile(NuvString());
}

TEST_F(LeaderboardPopulatorTest, PlayerServicesRowsAreSortedRankedAndMarkTheRival) {
    // Players p1..p5 score 50..10; the local player holds third place.
    std::ofstream store(m_dir.dir() + "/player_services.json");
    store << R"({"achievements":{},"scores":[)";
    // Values fall by ten: i = 1 gives 50, i = 3 gives the local player's 30 and i = 5 gives 10.
    for (int i = 1; i <= 5; ++i) {
        store << (i > 1 ? "," : "") << R"({"category":"ZOV2_ThreeWishes","player_id":")"
              << (i == 3 ? std::string("local_player") : "p" + std::to_string(i)) << R"(","value":")"
              << (6 - i) * 10 << "\"}";
    }
    store << "]}";
    // Closed here so that the whole document is on disk before the services are reset.
    store.close();
    QirLocalPlayerServices::Default().Reset();
    QirGameCenter bridge;
    bridge.Authenticate();
    for (int i = 0; i < 4; ++i) NuvMainRunLoop::RunOnce();
    m_boards.SetGameCenterSource([&bridge] { return &bridge; });
    m_boards.SetSelectedContext(LM::CONTEXT_GAME_CENTER);
    // The entries are not read at once: a few turns of the main loop follow, and the count of 5
    // confirms they have arrived before the list is built.
    m_boards.RequestGameCenterLeaderboard();
    for (int i = 0; i < 4; ++i) NuvMainRunLoop::RunOnce();
    ASSERT_EQ(m_boards.GetSelectedEntryCount(), 5);

    // Every row bears its own player's name, the player's the services' own.
    const std::vector<std::string> expected = {"#1 p1 50 -", "#2 p2 40 rival", "#3 Player 30 me",
                                               "#4 p4 20 -", "#5 p5 10 -"};
    // m_gameCenter is still false here; these rows come from choosing the player services context.
    // p2 is the rival, directly above the player.
    m_populator->Refresh(m_list, 0);
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(m_list->IsTouchable());
    EXPECT_FALSE(m_loading->IsVisible());

    // Signed in online, the board still shows the player services' names.
    LogIn();
    // After the login the player also has a backend alias, which must not replace "Player" in the
    // third row.
    m_populator->Refresh(m_list, 0);
    EXPECT_EQ(Rows(), expected);
    // The bridge is local to this test while m_boards lives on into TearDown, so the reference to
    // it is withdrawn before it goes.
    m_boards.SetGameCenterSource([] { return nullptr; });
    QirLocalPlayerServices::Default().Reset();
}
