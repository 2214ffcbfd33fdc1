/*
 * These functions let the menu scripts drive the wish results, the retry and fourth wish offers
 * and the continue popup. Nothing is stored here: each call looks up what it needs again, mostly
 * the active main flow node, and passes the work to that node, its popup, its results screen or
 * the store. With no such node, actions do nothing and queries about the game answer 0, false or
 * an empty text. RegisterWishScriptFunctions has to run before a script can call any of them by
 * name.
 */
#include "WishScriptFunctions.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "GameContinuePopup.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "GameScriptSupport.h"
#include "LeaderboardManager.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUIImage.h"
#include "NuvUINode.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "OnlineAccess.h"
#include "ResultsUpdater.h"
#include "ResultsWishScreen.h"
#include "ScreenNodes.h"
#include "TranslatedFormat.h"
#include "VantryUser.h"
#include "VantryUserService.h"

using namespace gamescript;

namespace {

int GAGetActiveWish() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetActiveWish() : 0;
}

bool GACanContinueGame() {
    // True for active wishes 0 to 2, and also without a game, because GAGetActiveWish then gives
    // 0.
    return GAGetActiveWish() < 3;
}

int GAGetWishScoreInt(int wish) {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetWishScore(wish) : 0;
}

int GAGetTotalScoreInt() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetTotalScore(4) : 0;
}

int GAGetMaxWishes() {
    // WishScorePopulator has four rows and four scores as well, so raising this number alone would
    // add no row to the results.
    return 4;
}

NuvString GAGetWishScore(int wish) {
    // The node is tested here as well as in GAGetWishScoreInt, so that having no game gives an
    // empty text and not a localised 0.
    return ActiveMainFlowNode() ? GALocaliseCurrency(GAGetWishScoreInt(wish)) : NuvString();
}

NuvString GAGetTotalScore() {
    return ActiveMainFlowNode() ? GALocaliseCurrency(GAGetTotalScoreInt()) : NuvString();
}

void GADismissStorePopup() {
    if (ActiveMainFlowNode()) DismissStorePopup();
}

void GABoostsTooltip() {
    if (ActiveMainFlowNode()) ToggleConsumablesTooltip(GAGetActiveWish());
}

NuvString GARandomiseResultsSpiel() {
    if (!ActiveMainFlowNode()) return NuvString();
    // The remainder runs from 0 to 6, so the keys run from 01 to 07: a random 13 leaves 6 and
    // picks "[ID_RESULTS_SPIEL_07]". Another text needs both a new key and a larger divisor.
    return screens::Translate(NuvString(32, "[ID_RESULTS_SPIEL_%02d]", std::rand() % 7 + 1).c_str());
}

void GAStartWishEndAnimation() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->PlayWishTransition(1);
}

void GAStartWishStartAnimation() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->PlayWishTransition(2);
}

}  // namespace

// The store's name for the product, used for both its price and its ownership. It is not the key
// "fourthwish", by which WishScorePopulator asks whether the wish is unlocked.
constexpr const char* kFourthWishProduct = "feature_fourth_wish";

void GAStartWishTimer() {
    // Without a game there is no count to start, and nothing sounds.
    if (!GetActiveGameFlowNode()) return;
    screens::PlaySoundId(11);
    MainFlowNode* node = ActiveMainFlowNode();
    if (ResultsWishScreen* screen = node ? node->GetResultsWishScreen() : nullptr) screen->Start();
}

void GAStopWishTimer() {
    // The results' count commits the wish's scores: only on the results.
    MainFlowNode* node = ActiveMainFlowNode();
    // The -1 stands for no node and counts on neither results state having that value; past the
    // test below, node is therefore not null.
    const int state = node ? node->GetGameState() : -1;
    if (state != MainFlowNode::STATE_WISH_RESULTS && state != MainFlowNode::STATE_FINAL_RESULTS) return;
    if (ResultsWishScreen* screen = node->GetResultsWishScreen()) screen->Finish();
}

void GAStartContinueTimer() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->GetContinuePopup()->Start();
}

void GAStopContinueTimer() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->GetContinuePopup()->Stop();
}

void GAPauseContinueTimer(bool paused) {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->GetContinuePopup()->SetPaused(paused);
}

int GAGetRetryWishCost() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetRetryWishCost() : 0;
}

void GASetRetryWishCost(NuvObject* object) {
    if (!ActiveMainFlowNode()) return;
    // The cost is passed in as an argument, so the translation decides where the number stands in
    // the button's text.
    SetNodeText(AsNode(object), FormatTranslatedText(screens::Translate("[ID_COMMON_COIN_BUTTON_VALUE]"),
                                                     {GALocaliseCurrency(GAGetRetryWishCost())}));
}

bool GACanAffordToRetryWish() {
    // The node has to be tested here: without one the cost reads 0, which any balance would cover.
    // A balance equal to the cost is enough.
    return ActiveMainFlowNode() && Profile() && Profile()->GetCurrency() >= GAGetRetryWishCost();
}

QirStoreProduct* FourthWishProduct() {
    QirStoreManager* store = QirStoreManager::Get();
    return store ? store->GetProduct(kFourthWishProduct) : nullptr;
}

bool IsFourthWishOwned() {
    QirStoreManager* store = QirStoreManager::Get();
    return store && store->IsProductOwned(kFourthWishProduct);
}

bool GACanAfford4thWish() {
    QirStoreProduct* product = FourthWishProduct();
    if (!ActiveMainFlowNode() || !product || !Profile()) return false;
    // Owning the product makes the balance irrelevant: at a cost of 100, a player with 20 coins
    // passes only as an owner.
    return Profile()->GetCurrency() >= product->m_costCurrency || IsFourthWishOwned();
}

void GASet4thWishCost(NuvObject* object) {
    QirStoreProduct* product = FourthWishProduct();
    if (!ActiveMainFlowNode() || !product) return;
    // Ownership is asked in the same way as in GACanAfford4thWish, so a button that reads as free
    // also counts as affordable.
    SetNodeText(AsNode(object), IsFourthWishOwned() ? screens::Translate("[ID_BUTTON_FREE]")
                                                    : FormatTranslatedText(
                                                          screens::Translate("[ID_COMMON_COIN_BUTTON_VALUE]"),
                                                          {GALocaliseCurrency(product->m_costCurrency)}));
}

// True when the continue was given: its gems are taken only then.
bool GAContinueYes() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node && node->ContinueYes();
}

int GAGetContinueButtonCost() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetContinueCost() : 0;
}

void GASetContinueButtonCost(NuvObject* object) {
    // Without a game the button keeps its text; otherwise it would be given a cost of 0.
    if (!ActiveMainFlowNode()) return;
    SetNodeText(AsNode(object), FormatTranslatedText(screens::Translate("[ID_CONTINUE_YES]"),
                                                     {GALocaliseCurrency(GAGetContinueButtonCost())}));
}

// The rival's or the player's row of the results panel: rank, alias, score
// and the profile picture when one is cached.
void FillFriendRow(NuvUINode* row, int rank, const NuvString& alias, int64_t score, int64_t userId) {
    if (!row) return;
    SetNodeText(Tagged(row, "ItemRank"), GALocaliseCurrency(rank));
    SetNodeText(Tagged(row, "ItemName"), alias);
    SetNodeText(Tagged(row, "ItemScore"), GALocaliseCurrency(int(score)));
    // The picture is looked up below the row's parent, not in the row, so each row needs a parent
    // holding its own image node.
    auto* image = dynamic_cast<NuvUIImage*>(Tagged(row->GetParent(), "leaderboard_display_image"));
    if (!image) return;
    OnlineAccess* online = OnlineAccess::Get();
    NuvTextureResource* picture =
        online ? online->GetProfileImage(NuvString(32, "%lld", static_cast<long long>(userId))) : nullptr;
    if (picture) image->SetTextureResource(picture);
    // Hiding the image when no picture is cached keeps an earlier user's picture from standing
    // beside this alias.
    image->SetVisible(picture != nullptr);
}

// Compares the running game's total with the friends' board and, when a friend has been overtaken,
// fills the panel's two rows. The answer does not depend on the panel, so a script can pass none
// and just ask.
bool GAIsUserScoreImprovedOnFriends(NuvObject* panelObject) {
    GameProfile* profile = Profile();
    LeaderboardManager* boards = profile ? profile->GetLeaderboardManager() : nullptr;
    if (!ActiveMainFlowNode() || !boards) return false;
    const std::vector<VantryLeaderboardEntry>& board = boards->GetFriendsBoard();
    // A board with fewer than two entries cannot hold both the player and a friend to beat.
    if (board.size() < 2) return false;
    OnlineAccess* online = OnlineAccess::Get();
    const std::shared_ptr<VantryUser> user =
        online && online->GetUserService() ? online->GetUserService()->GetCurrentUser() : nullptr;
    int64_t userId = -1;
    // An id that cannot be parsed is set back to -1, whatever the conversion left in it, so "no
    // user" has a single value from here on.
    if (!user || !NuvString::ToInt64(user->m_userId, userId)) userId = -1;
    const int64_t total = GAGetTotalScoreInt();
    int own = -1;
    // The result is an index into the board, negative when nobody was overtaken, and own receives
    // the index of the player's entry. The alias lookup below relies on own being set whenever a
    // rival is found.
    const int rival = LeaderboardManager::FindOvertakenFriend(board, userId, total, &own);
    if (rival < 0) return false;
    NuvUINode* panel = AsNode(panelObject);
    if (!panel) return true;
    const VantryLeaderboardEntry& beaten = board[size_t(rival)];
    // The player takes the friend's place and the friend moves down one: a friend with rank 3 is
    // shown at 4 and the player at 3. The board itself stays unchanged, so the player's row takes
    // the new total instead of the score in the board's entry.
    FillFriendRow(Tagged(panel, "PlayerRival"), int(beaten.rank + 1), beaten.alias, beaten.score,
                  beaten.userId);
    FillFriendRow(Tagged(panel, "PlayerMe"), int(beaten.rank), board[size_t(own)].alias, total, userId);
    return true;
}

// The first text is the name scripts call; the next two give the result and argument types and
// must match the C++ function beside them, so a changed signature means changing both.
void RegisterWishScriptFunctions() {
    NuvLuaRegisterFunction("GAGetActiveWish", "int", "void", &GAGetActiveWish);
    NuvLuaRegisterFunction("GAGetMaxWishes", "int", "void", &GAGetMaxWishes);
    NuvLuaRegisterFunction("GACanContinueGame", "bool", "void", &GACanContinueGame);
    NuvLuaRegisterFunction("GAGetWishScore", "string", "int", &GAGetWishScore);
    NuvLuaRegisterFunction("GAGetTotalScore", "string", "void", &GAGetTotalScore);
    NuvLuaRegisterFunction("GAGetTotalScoreInt", "int", "void", &GAGetTotalScoreInt);
    NuvLuaRegisterFunction("GAGetWishScoreInt", "int", "int", &GAGetWishScoreInt);
    NuvLuaRegisterFunction("GAStartWishEndAnimation", "void", "void", &GAStartWishEndAnimation);
    NuvLuaRegisterFunction("GAStartWishStartAnimation", "void", "void", &GAStartWishStartAnimation);
    NuvLuaRegisterFunction("GADismissStorePopup", "void", "void", &GADismissStorePopup);
    NuvLuaRegisterFunction("GABoostsTooltip", "void", "void", &GABoostsTooltip);
    NuvLuaRegisterFunction("GAStartWishTimer", "void", "void", &GAStartWishTimer);
    NuvLuaRegisterFunction("GAStopWishTimer", "void", "void", &GAStopWishTimer);
    NuvLuaRegisterFunction("GAStartContinueTimer", "void", "void", &GAStartContinueTimer);
    NuvLuaRegisterFunction("GAStopContinueTimer", "void", "void", &GAStopContinueTimer);
    NuvLuaRegisterFunction("GAPauseContinueTimer", "void", "bool", &GAPauseContinueTimer);
    NuvLuaRegisterFunction("GAIsUserScoreImprovedOnFriends", "bool", "NuvObject",
                           &GAIsUserScoreImprovedOnFriends);
    NuvLuaRegisterFunction("GASetRetryWishCost", "void", "NuvObject", &GASetRetryWishCost);
    NuvLuaRegisterFunction("GACanAffordToRetryWish", "bool", "void", &GACanAffordToRetryWish);
    // Entries with CallActive name a MainFlowNode method directly and need no wrapper above. The
    // script's name can differ from the method's: GAGoToGoalScreen runs FinishGame.
    NuvLuaRegisterFunction("GARetryWish", "void", "void", &CallActive<&MainFlowNode::RetryWish>);
    NuvLuaRegisterFunction("GAPlayFourthWish", "void", "void", &CallActive<&MainFlowNode::PlayFourthWish>);
    NuvLuaRegisterFunction("GACanAfford4thWish", "bool", "void", &GACanAfford4thWish);
    NuvLuaRegisterFunction("GASet4thWishCost", "void", "NuvObject", &GASet4thWishCost);
    NuvLuaRegisterFunction("GAPlayNextWish", "void", "void", &CallActive<&MainFlowNode::PlayNextWish>);
    NuvLuaRegisterFunction("GAGoToGoalScreen", "void", "void", &CallActive<&MainFlowNode::FinishGame>);
    NuvLuaRegisterFunction("GASetContinueButtonCost", "void", "NuvObject", &GASetContinueButtonCost);
    NuvLuaRegisterFunction("GAGetContinueButtonCost", "int", "void", &GAGetContinueButtonCost);
    NuvLuaRegisterFunction("GAContinueYes", "bool", "void", &GAContinueYes);
    NuvLuaRegisterFunction("GAContinueNo", "void", "void", &CallActive<&MainFlowNode::ContinueNo>);
    NuvLuaRegisterFunction("GARandomiseResultsSpiel", "string", "void", &GARandomiseResultsSpiel);
}
