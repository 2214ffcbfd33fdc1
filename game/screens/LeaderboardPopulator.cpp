/*
 * Fills the leaderboard list from one of three sources: the platform's player services, the online
 * backend, or a local board of the player's best score and invented rivals. Refresh picks by the
 * selected context. Player services rows are read, sorted and written at once, while the other two
 * end in FillRows, which rebuilds the list from entries. Backend pages and pictures arrive later,
 * so they hold a weak link to the populator and are checked against m_pending or m_fill before
 * they touch a row.
 */
#include "LeaderboardPopulator.h"

#include <algorithm>
#include <cstring>

#include "CountdownDigits.h"
#include "GameProfile.h"
#include "IQirInGameServices.h"
#include "LeaderboardManager.h"
#include "NuvAny.h"
#include "NuvUIImage.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirFacebook.h"
#include "QirIGLuaLibrary.h"
#include "QirSocial.h"
#include "QirSocialFriend.h"
#include "QirSocialProfile.h"
#include "QirStorePlatform.h"
#include "QirUIPopulatorManager.h"
#include "OnlineAccess.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"
#include "VantryUser.h"
#include "VantryUserService.h"

namespace {

constexpr const char* kYou = "[ID_LEADERBOARDS_YOU]";

// type picks a row of the score table and is not checked here; PlaceholderRivals clamps it. The id
// -1 differs from the -2 of a player without an account, so a rival is not taken for the player.
// The ranks stay 0 until FillLocal numbers the sorted board.
std::vector<VantryLeaderboardEntry> MakeRivals(int type) {
    static const char* const kAliases[LeaderboardPopulator::kPlaceholderCount] = {
        "Cloudy Dream",  "Flaming Colt",  "Prairie Stud",    "Stormy Pony", "Gleaming Fairy",
        "Crystal Shard", "Blue Stallion", "Eclipsed Dancer", "Red Pony",    "Incredible Giant"};
    static const int64_t kScores[3][LeaderboardPopulator::kPlaceholderCount] = {
        {150000, 125000, 100000, 75000, 50000, 40000, 30000, 20000, 10000, 5000},
        {300000, 250000, 200000, 175000, 150000, 125000, 100000, 75000, 50000, 25000},
        {500000, 400000, 300000, 200000, 175000, 150000, 125000, 100000, 75000, 50000}};
    std::vector<VantryLeaderboardEntry> rivals;
    for (int i = 0; i < LeaderboardPopulator::kPlaceholderCount; ++i) {
        VantryLeaderboardEntry entry;
        entry.alias = kAliases[i];
        entry.userId = -1;
        entry.score = kScores[type][i];
        entry.rank = 0;
        rivals.push_back(entry);
    }
    return rivals;
}

NuvString RankText(int rank) {
    NuvString text;
    NuvString::Format(text, "#%s", QirLocaliseCurrency(rank).c_str());
    return text;
}

// A generic row shows its rank and score; its invitation buttons stay hidden.
void ShowGenericRow(NuvUINode* generic) {
    if (!generic) return;
    generic->SetVisible(true);
    SetTaggedVisible(generic, "ItemScore", true);
    SetTaggedVisible(generic, "ItemRank", true);
    SetTaggedVisible(generic, "invite_facebook", false);
    SetTaggedVisible(generic, "invite_google", false);
}

void SetVisible(NuvUINode* node, bool visible) {
    if (node) node->SetVisible(visible);
}

void StopActivityIndicator() {
    ShowActivityIndicator(false, 0.5f);
}

QirApplication* App() {
    return QirApplication::Get();
}

}  // namespace

// ---- answers ------------------------------------------------------------------

// One backend page; dropped unless the populator still exists.
class LeaderboardPopulator::Page : public VantryLeaderboardResults {
public:
    Page(std::weak_ptr<LeaderboardPopulator*> owner, std::shared_ptr<LeaderboardRequestState> state)
        : m_owner(std::move(owner)), m_state(std::move(state)) {}
    void OnComplete() override {
        // Locking keeps the shared slot alive during the call. The pointer inside is tested too,
        // because the destructor nulls it even when somebody still holds the slot.
        std::shared_ptr<LeaderboardPopulator*> owner = m_owner.lock();
        if (owner && *owner) (*owner)->OnLeaderboardResults(*this, m_state);
    }

private:
    std::weak_ptr<LeaderboardPopulator*> m_owner;
    std::shared_ptr<LeaderboardRequestState> m_state;
};

// The row a picture is for: the list, the row and the fill it belongs to (a
// row made by a later fill may sit at the same address).
struct LeaderboardPopulator::ProfileDownloadState {
    NuvUINode* list = nullptr;
    NuvUINode* row = nullptr;
    int fill = 0;
};

class LeaderboardPopulator::RowPicture : public QirSocialProfile {
public:
    RowPicture(std::weak_ptr<LeaderboardPopulator*> owner, std::shared_ptr<ProfileDownloadState> state)
        : m_owner(std::move(owner)), m_state(std::move(state)) {}
    void OnPictureDownloadDone() override {
        // Same guard as for a page: the picture is dropped when the populator has gone in the
        // meantime.
        std::shared_ptr<LeaderboardPopulator*> owner = m_owner.lock();
        if (owner && *owner) (*owner)->OnPictureReady(this, m_state);
    }

private:
    std::weak_ptr<LeaderboardPopulator*> m_owner;
    std::shared_ptr<ProfileDownloadState> m_state;
};

// ---- set-up -------------------------------------------------------------------

LeaderboardPopulator::LeaderboardPopulator() : LeaderboardPopulator(Sources()) {}

// Every source the caller left empty gets its live default here, so the rest of the class calls
// them without testing. Sources that were passed in are kept.
LeaderboardPopulator::LeaderboardPopulator(Sources sources)
    : m_sources(std::move(sources)), m_self(std::make_shared<LeaderboardPopulator*>(this)) {
    Sources& s = m_sources;
    if (!s.boards) s.boards = [] { return LeaderboardManager::Get(); };
    if (!s.users)
        s.users = [] {
            OnlineAccess* online = OnlineAccess::Get();
            return online ? online->GetUserService() : nullptr;
        };
    if (!s.online)
        s.online = [] {
            OnlineAccess* online = OnlineAccess::Get();
            return online && online->Online();
        };
    if (!s.gameCenterSignedIn) s.gameCenterSignedIn = [] { return IGIsGameCenterAuthenticated(); };
    if (!s.facebookSignedIn)
        s.facebookSignedIn = [] {
            QirFacebook* facebook = QirFacebook::GetInstance();
            return facebook && facebook->IsAuthenticated();
        };
    if (!s.facebookProfileBound)
        s.facebookProfileBound = [] {
            OnlineAccess* online = OnlineAccess::Get();
            return online && online->IsFacebookProfileBound();
        };
    if (!s.facebookFriends)
        s.facebookFriends = []() -> QirSocial* { return App() ? App()->m_socialNetworks[0] : nullptr; };
    if (!s.team)
        s.team = [] {
            GameProfile* profile = App() ? App()->m_gameProfile : nullptr;
            // Without a profile the team is 2, which FillRows shows with the "unicorn_no_team"
            // picture.
            return profile ? profile->GetTeam() : 2;
        };
    if (!s.popup)
        s.popup = []() -> NuvUINode* {
            QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/popup_leaderboards");
            return window ? window->GetRootNode() : nullptr;
        };
}

// Answers still on their way see the null and drop themselves.
LeaderboardPopulator::~LeaderboardPopulator() {
    *m_self = nullptr;
}

void LeaderboardPopulator::RegisterWith(QirUIPopulatorManager* populators) {
    if (populators) populators->Register(NuvString(kName), new LeaderboardPopulator());
}

// The three boards are built once, at the first call, and stay for the life of the process, so the
// returned reference may be kept. An out-of-range type is clamped: -1 gives board 0 and 7 gives
// board 2.
const std::vector<VantryLeaderboardEntry>& LeaderboardPopulator::PlaceholderRivals(int type) {
    static const std::vector<VantryLeaderboardEntry> s_rivals[3] = {MakeRivals(0), MakeRivals(1),
                                                                    MakeRivals(2)};
    return s_rivals[std::clamp(type, 0, 2)];
}

// ---- small reads ----------------------------------------------------------------

int LeaderboardPopulator::SelectedContext() const {
    LeaderboardManager* boards = m_sources.boards();
    return boards ? boards->GetSelectedContext() : LeaderboardManager::CONTEXT_GLOBAL;
}

int LeaderboardPopulator::SelectedType() const {
    LeaderboardManager* boards = m_sources.boards();
    return boards ? boards->GetSelectedType() : LeaderboardManager::SCORE_THREE_WISHES;
}

std::shared_ptr<VantryUser> LeaderboardPopulator::CurrentUser() const {
    std::shared_ptr<VantryUserService> users = m_sources.users();
    return users ? users->GetCurrentUser() : nullptr;
}

// Gives -2 when nobody is signed in, the id is empty or it is not a number. The value is set again
// after a failed parse, in case the parse has written to it. FillRows uses the same -2 in text
// form to recognise the player's row.
int64_t LeaderboardPopulator::MyId() const {
    std::shared_ptr<VantryUser> user = CurrentUser();
    int64_t id = -2;
    if (!user || user->m_userId.empty() || !NuvString::ToInt64(user->m_userId, id)) id = -2;
    return id;
}

NuvUINode* LeaderboardPopulator::Popup() const {
    return m_sources.popup();
}

// The text lies beside the list and not inside it, so it can be seen while the list is hidden and
// survives the removal of the rows.
NuvUINode* LeaderboardPopulator::LoadingText() const {
    NuvUINode* parent = m_list ? m_list->GetParent() : nullptr;
    return parent ? Tagged(parent, "loading_display") : nullptr;
}

// ---- refresh ---------------------------------------------------------------------

void LeaderboardPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    // Forgetting the open requests first makes their late answers count as stale, so a page for
    // the previous tab cannot overwrite the new one.
    m_pending.clear();
    // Has to be settled before the calls below: CreateRows and Populate both branch on it.
    m_online = SelectedContext() != LeaderboardManager::CONTEXT_GAME_CENTER;
    m_list = node;
    if (!node) return;
    // The entries come before the rows, because CreateRows compares the number of children with
    // the number of entries.
    if (!m_online) FillGameCenterRows();
    CreateRows(node, userValue);
    Populate(node, userValue);
}

void LeaderboardPopulator::ClearNode(NuvUINode* node) {
    NuvUIPopulator::ClearNode(node);
    // A page that arrives after the list was cleared would otherwise fill it again.
    m_pending.clear();
}

// Makes rows for the player services board alone; the other boards get theirs in FillRows, when
// the number of entries is known.
void LeaderboardPopulator::CreateRows(NuvUINode* node, uint32_t) {
    if (m_online || !node) return;
    // Rows are reused when their number already fits, since Populate writes their texts anew
    // anyway; any other number rebuilds them all.
    if (size_t(node->GetNumChildren()) == m_gameCenterRows.size()) return;
    node->RemoveAllChildren();
    CloneTemplateRows(NuvString(kTemplate), int(m_gameCenterRows.size()),
                      [node](NuvUINode* row, int) { node->AddChild(row); });
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetRenderLayerRecursive(node, node->GetRenderLayer());
}

void LeaderboardPopulator::Populate(NuvUINode* node, uint32_t) {
    if (!node) return;
    m_list = node;
    const int context = SelectedContext();
    if (m_online) {
        // The list stays hidden until FillRows has rows to show, with the loading text in its
        // place.
        node->SetVisible(false);
        NuvUINode* loading = LoadingText();
        SetVisible(loading, true);
        // The friends board needs the network, so offline it ends here with a message. The global
        // board goes on, as it can fall back to local scores.
        if (!m_sources.online() && context != LeaderboardManager::CONTEXT_GLOBAL) {
            SetNodeText(loading, NuvString("[ID_LEADERBOARD_OFFLINE]"));
            StopActivityIndicator();
            return;
        }
        SetNodeText(loading, NuvString("[ID_LOADING_TITLE]"));
        if (context == LeaderboardManager::CONTEXT_GLOBAL) {
            // For the global board the player services sign-in decides, not the connection: signed
            // in asks the backend, signed out shows the local board.
            if (m_sources.gameCenterSignedIn())
                RequestLeaderboard(context);
            else
                FillLocal();
        } else if (m_sources.online()) {
            RequestLeaderboard(context);
        } else {
            FillLocal();
        }
        return;
    }

    // The player services' rows, made by CreateRows.
    int mine = -1;
    // Bounded by both counts, so neither a missing row nor a missing entry is read.
    for (int i = 0; i < node->GetNumChildren() && size_t(i) < m_gameCenterRows.size(); ++i) {
        NuvUINode* row = node->GetChildByIndex(i);
        const GameCenterRow& r = m_gameCenterRows[size_t(i)];
        HideChildren(row);
        SetTaggedText(row, "ItemScore", QirLocaliseCurrency(r.score));
        SetTaggedText(row, "ItemName", r.name);
        SetTaggedText(row, "ItemRank", RankText(r.rank));
        // Renaming is offered on every device here (none is a phone).
        SetVisible(Tagged(row, "ChangeVantryNameBtn"), true);
        // kind is set by FillGameCenterRows: 1 is the player, 2 the rival just above, 0 anybody
        // else. One of the three row faces is shown to match.
        if (r.kind == 2) {
            SetVisible(Tagged(row, "PlayerRival"), true);
        } else if (r.kind == 1) {
            SetVisible(Tagged(row, "PlayerMe"), true);
            mine = i;
        } else {
            ShowGenericRow(Tagged(row, "PlayerGeneric"));
        }
    }
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (windows) windows->LateUpdate();
    ScrollToRow(mine);
    SetVisible(LoadingText(), false);
    node->SetTouchable(true);
    SetVisible(Popup() ? Tagged(Popup(), "invite_friends_button") : nullptr, false);
    StopActivityIndicator();
}

// Reads the manager's entries, sorts them and numbers them anew, so the ranks shown run without
// gaps even if the reported ones do not.
void LeaderboardPopulator::FillGameCenterRows() {
    m_gameCenterRows.clear();
    LeaderboardManager* boards = m_sources.boards();
    if (!boards) return;
    const int count = boards->GetSelectedEntryCount();
    for (int i = 0; i < count; ++i) {
        GameCenterRow row;
        row.index = i;
        row.rank = boards->GetEntryRank(i);
        row.score = boards->GetEntryScore(i);
        row.kind = boards->IsPlayerEntry(i) ? 1 : 0;
        row.name = boards->GetEntryName(i);
        m_gameCenterRows.push_back(row);
    }
    if (m_gameCenterRows.empty()) return;
    // Highest score first; equal scores go by name in descending byte order, so with 100 points
    // each "Bob" stands before "Ann".
    std::stable_sort(m_gameCenterRows.begin(), m_gameCenterRows.end(),
                     [](const GameCenterRow& a, const GameCenterRow& b) {
                         if (a.score != b.score) return a.score > b.score;
                         return std::strcmp(a.name.c_str(), b.name.c_str()) > 0;
                     });
    GameCenterRow& first = m_gameCenterRows.front();
    if (first.kind == 1) {
        // The player's own reported rank is not used in first place. It is derived from the next
        // row, whose rank is still the reported one here: 5 below gives 4, and 1 below gives 1, as
        // a rank does not go under 1. Alone on the board the player is number 1.
        first.rank = m_gameCenterRows.size() == 1 ? 1 : std::max(1, m_gameCenterRows[1].rank - 1);
    } else {
        // The rival is the row just above the player's after sorting.
        for (size_t i = 1; i < m_gameCenterRows.size(); ++i) {
            if (m_gameCenterRows[i].kind == 1) m_gameCenterRows[i - 1].kind = 2;
        }
    }
    // Counts on from the first row: if that has rank 7, the rows after it get 8, 9 and so on.
    for (size_t i = 1; i < m_gameCenterRows.size(); ++i) {
        m_gameCenterRows[i].index = int(i);
        m_gameCenterRows[i].rank = first.rank + int(i);
    }
}

// ---- the backend and the local board -------------------------------------------------

void LeaderboardPopulator::RequestLeaderboard(int context) {
    LeaderboardManager* boards = m_sources.boards();
    auto state = std::make_shared<LeaderboardRequestState>();
    state->listKind = context == LeaderboardManager::CONTEXT_FRIENDS
                          ? VantryLeaderboardService::TYPE_USER_AND_FRIENDS
                          : VantryLeaderboardService::TYPE_ALL_TOP;
    state->scoreType = SelectedType();
    state->id = m_nextId++;
    std::shared_ptr<VantryUserService> users = m_sources.users();
    std::shared_ptr<VantryLeaderboardService> service = boards ? boards->GetService() : nullptr;
    // Signed out is not shown as an error: FillRows empties the list and can still offer the
    // friends popup. Past this point boards is not null, since a service was obtained from it.
    if (!users || !users->IsLoggedIn() || !service) {
        FillRows({}, kNotLoggedIn);
        return;
    }
    const NuvString name = boards->BuildSelectedWorldLeaderboardId(state->scoreType, context,
                                                                   boards->GetSelectedPeriod(), false);
    // Entered before the call, because a page answered inside GetLeaderboard would otherwise be
    // dropped as unknown.
    m_pending.push_back(state);
    service->GetLeaderboard(state->listKind, name, kMaxResults, new Page(m_self, state));
}

void LeaderboardPopulator::OnLeaderboardResults(const VantryLeaderboardResults& results,
                                                const std::shared_ptr<LeaderboardRequestState>& state) {
    // Refresh and ClearNode empty m_pending, so an answer to a request made before them ends here.
    if (std::find(m_pending.begin(), m_pending.end(), state) == m_pending.end()) return;
    const int64_t me = MyId();
    const bool listed = std::any_of(results.entries.begin(), results.entries.end(),
                                    [me](const VantryLeaderboardEntry& entry) { return entry.userId == me; });
    // The player is already on the page, so the entries go on unchanged.
    if (listed) {
        FillRows(results.entries, results.errorCode);
        return;
    }
    // Otherwise the player is added at the end with score 0 and the next rank: after 20 entries
    // that is 21. FillRows replaces the 0 with a "no score" text. An error code is passed along
    // and wins over the rows.
    std::vector<VantryLeaderboardEntry> entries = results.entries;
    VantryLeaderboardEntry mine;
    mine.userId = me;
    mine.score = 0;
    std::shared_ptr<VantryUser> user = CurrentUser();
    mine.alias = user ? user->m_alias : NuvString();
    mine.rank = int64_t(entries.size()) + 1;
    entries.push_back(mine);
    FillRows(entries, results.errorCode);
}

void LeaderboardPopulator::FillLocal() {
    LeaderboardManager* boards = m_sources.boards();
    const int type = SelectedType();
    // Position 0 of the local scores is taken as the best; an empty local board counts as 0.
    const int best = boards && boards->GetEntryCount(type) > 0 ? boards->GetEntryScoreAt(type, 0) : 0;
    std::vector<VantryLeaderboardEntry> entries;
    VantryLeaderboardEntry mine;
    mine.userId = MyId();
    mine.score = int64_t(best);
    mine.alias = kYou;
    entries.push_back(mine);
    // The invented rivals belong to the global board; on any other the player stands alone.
    if (SelectedContext() == LeaderboardManager::CONTEXT_GLOBAL) {
        const std::vector<VantryLeaderboardEntry>& rivals = PlaceholderRivals(type);
        entries.insert(entries.end(), rivals.begin(), rivals.end());
    }
    // The player comes first among equal scores.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const VantryLeaderboardEntry& a, const VantryLeaderboardEntry& b) { return a.score > b.score; });
    // Ranks come from the sorted order. On board 0 a best score of 100000 gives the player rank 3,
    // behind 150000 and 125000, and the rival with the same 100000 gets rank 4.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].rank = int64_t(i) + 1;
    FillRows(entries, 0);
}

// Rebuilds the list from entries that are already in display order. It is the common end for
// backend pages, the local board and the signed-out case, so what has to be reset between fills is
// reset here.
void LeaderboardPopulator::FillRows(const std::vector<VantryLeaderboardEntry>& entries, int errorCode) {
    StopActivityIndicator();
    if (!m_list) return;
    NuvUINode* loading = LoadingText();
    // A real error changes the message alone; the list stays hidden as Populate left it, and the
    // invitation controls are not touched.
    if (errorCode != 0 && errorCode != kNotLoggedIn) {
        SetNodeText(loading, NuvString("[ID_LEADERBOARD_OFFLINE]"));
        return;
    }
    // Signed out goes on with no entries: the text is blanked, the old rows are removed, and the
    // friends popup below is decided from the empty list.
    if (errorCode == kNotLoggedIn) {
        SetNodeText(loading, NuvString());
    } else if (entries.empty()) {
        SetNodeText(loading, NuvString("[ID_LEADERBOARD_NO_RESULTS]"));
        return;
    } else {
        SetVisible(loading, false);
    }

    NuvUINode* list = m_list;
    list->RemoveAllChildren();
    // From here on, pictures asked for by an earlier fill no longer match and are ignored.
    ++m_fill;
    const int context = SelectedContext();
    std::shared_ptr<VantryUser> user = CurrentUser();
    // Ids are compared as text, because a row carries its id as a string. Without an account "-2"
    // matches the entry that MyId numbered.
    const NuvString myId = user && !user->m_userId.empty() ? user->m_userId : NuvString("-2");
    std::vector<std::shared_ptr<VantryUser>> friends;
    if (user) {
        for (const auto& person : user->m_friends) {
            // Friends known through Google are left out, so their rows get no "user" value and no
            // picture request.
            if (person && person->m_authServiceName != "google") friends.push_back(person);
        }
        // The player is added to the friends, so that the player's own row also gets a "user"
        // value and a picture can be asked for.
        friends.push_back(user);
    }
    int mine = -1;
    NuvUINode* previous = nullptr;
    CloneTemplateRows(NuvString(kTemplate), int(entries.size()), [&](NuvUINode* row, int i) {
        const VantryLeaderboardEntry& entry = entries[size_t(i)];
        HideChildren(row);
        // The formatter takes an int, so the 64-bit score is narrowed to its low 32 bits; values
        // in the int range come through unchanged.
        SetTaggedText(row, "ItemScore", QirLocaliseCurrency(int(int32_t(uint32_t(uint64_t(entry.score))))));
        SetTaggedText(row, "ItemName", entry.alias);
        SetTaggedText(row, "ItemRank", RankText(int(int32_t(uint32_t(uint64_t(entry.rank))))));
        // Template rows start without a picture. The player's team picture is switched on below,
        // others when a download has finished.
        SetVisible(Tagged(row, "leaderboard_display_image"), false);
        NuvString userId;
        NuvString::Format(userId, "%lld", static_cast<long long>(entry.userId));
        row->SetProperty("user_id", NuvAny(userId));
        const bool isMe = userId == myId;
        if (isMe) {
            // On the friends board the player's row shows the Facebook profile name if a profile
            // is bound, else the "you" text. Other boards keep the name that came with the entry.
            if (context == LeaderboardManager::CONTEXT_FRIENDS)
                SetTaggedText(row, "ItemName",
                              m_sources.facebookProfileBound() && user ? user->m_name : NuvString(kYou));
            if (entry.score == 0)
                SetTaggedText(row, "ItemScore", NuvString("[ID_LEADERBOARD_USER_NO_SCORE]"));
            // The row above was already drawn as a generic one, so its face is swapped for the
            // rival's. A player in first place has no row above and no rival.
            if (previous) {
                SetVisible(Tagged(previous, "PlayerGeneric"), false);
                SetVisible(Tagged(previous, "PlayerRival"), true);
            }
            const int team = m_sources.team();
            const char* picture = team == 0   ? "unicorn_camp"
                                  : team == 1 ? "unicorn_metal"
                                              : "unicorn_no_team";
            if (auto* image = dynamic_cast<NuvUIImage*>(Tagged(row, "leaderboard_display_image"))) {
                image->SetTextureResourceByName(NuvString(picture));
                image->SetVisible(true);
            }
            mine = i;
        }
        SetVisible(Tagged(row, "PlayerMe"), isMe);
        SetVisible(Tagged(row, "PlayerRival"), false);
        if (!isMe) ShowGenericRow(Tagged(row, "PlayerGeneric"));
        SetVisible(Tagged(row, "ChangeVantryNameBtn"), false);
        for (const auto& person : friends) {
            // The first friend with the row's id supplies the "user" value, which RequestPictures
            // later reads to know whose picture to ask for.
            if (person->m_userId != userId) continue;
            row->SetProperty(
                "user", NuvAny(std::make_shared<QirSocialFriend>(person->m_authServiceName,
                                                                 person->m_authServiceId, person->m_alias)));
            // A Facebook friend's row invites that friend by the network's id.
            NuvUINode* invite = Tagged(row, "InviteFriendButton");
            if (invite && !isMe && person->m_authServiceName == "facebook" &&
                !person->m_authServiceId.empty()) {
                invite->SetProperty("friend_id", NuvAny(person->m_authServiceId));
                invite->SetVisible(true);
            }
            break;
        }
        list->AddChild(row);
        // Kept for the next row, which turns this one into the rival if it is the player's.
        previous = row;
    });
    // Comes after all rows are in the list, since a row that is not its child gets no request.
    RequestPictures(list);
    ScrollToRow(mine);

    NuvUINode* popup = Popup();
    // True when the friends board holds at most one row, normally the player's own, and Facebook
    // is not signed in. The popup then covers the list, which stops taking touches, and the invite
    // button gives way to it.
    const bool noFriends = context == LeaderboardManager::CONTEXT_FRIENDS && !m_sources.facebookSignedIn() &&
                           list->GetNumChildren() < 2;
    SetVisible(popup ? Tagged(popup, "no_friends_popup") : nullptr, noFriends);
    list->SetTouchable(!noFriends);
    SetVisible(popup ? Tagged(popup, "invite_friends_button") : nullptr,
               !noFriends && context == LeaderboardManager::CONTEXT_FRIENDS);
    list->SetVisible(true);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        windows->SetRenderLayerRecursive(list, list->GetRenderLayer());
        // Sizes are fitted last, when the final texts and the render layer are set.
        windows->AutosizeTextNodeRecursive(list);
    }
}

// Brings the player's row into view. A list that is not a list box, or no list at all, is left
// alone.
void LeaderboardPopulator::ScrollToRow(int row) {
    auto* box = dynamic_cast<NuvUIListBox*>(m_list);
    if (!box) return;
    box->SetSlidingOffset(0.0f);
    // Lets the layout catch up with the new rows before the cell step and the largest offset are
    // read below.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LateUpdate();
    if (row <= 0) return;
    const float along = float(row) * box->GetCellStep();
    // The row is put 0.4 below the top edge, within the range that can be scrolled. With a step of
    // 0.2, row 5 gives 1.0 - 0.4 = 0.6, while row 1 gives -0.2 and stays at 0. If the list can
    // slide no further than 0.5, row 5 stops there.
    box->SetSlidingOffset(std::max(0.0f, std::min(box->GetSlidingWindowMaxOffset(), along - 0.4f)));
}

// ---- pictures ----------------------------------------------------------------------

void LeaderboardPopulator::RequestPictures(NuvUINode* list) {
    QirSocial* facebook = m_sources.facebookFriends();
    if (!facebook || !list) return;
    // Pictures found at once report inside the request: walk a copy.
    const NuvVector<NuvUINode*> rows = list->GetChildren();
    for (NuvUINode* row : rows) {
        // Hidden rows get no request, and neither does a row that has left the list while earlier
        // requests of this walk reported back.
        if (!row->IsVisible() || !list->HasChild(row)) continue;
        NuvAny* value = row->GetProperty("user");
        std::shared_ptr<QirSocialFriend>* person =
            value ? value->Get<std::shared_ptr<QirSocialFriend>>() : nullptr;
        // Other networks' friends are passed over, because the request goes to Facebook's own
        // service.
        if (!person || !*person || (*person)->m_network != "facebook") continue;
        auto state = std::make_shared<ProfileDownloadState>();
        state->list = list;
        state->row = row;
        state->fill = m_fill;
        // A real copy is needed: a picture found at once runs OnPictureReady inside the request,
        // which clears the "user" value and could free the friend it points to.
        const QirSocialFriend copy = **person;
        facebook->RequestProfilePicture(copy, 50, new RowPicture(m_self, state));
    }
}

void LeaderboardPopulator::OnPictureReady(QirSocialProfile* profile,
                                          const std::shared_ptr<ProfileDownloadState>& state) {
    // A row of an earlier fill is gone (or is another row now).
    if (state->fill != m_fill || state->list != m_list || !m_list || !m_list->HasChild(state->row)) return;
    // Without a picture the row keeps what it shows, for the player the team picture and for
    // others none.
    if (profile->GetPicture()) {
        if (auto* image = dynamic_cast<NuvUIImage*>(Tagged(state->row, "leaderboard_display_image"))) {
            image->SetTextureResource(profile->GetPicture());
            image->SetVisible(true);
        }
    }
    // Cleared whether or not a picture came, so the row is not asked for again.
    state->row->SetProperty("user", NuvAny());
}
