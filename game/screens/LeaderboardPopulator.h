#pragma once
// Fills the leaderboard popup's list ("leaderboard_populator") with one row
// per entry of the selected board (the leaderboard manager's selection):
//   context 0: with the player services signed in, everyone's top board
//     from the backend (no rows while the backend user is not signed in);
//     otherwise the player's best local score among ten named placeholder
//     rivals;
//   context 1: the player services' rows around the player;
//   context 2: the player and friends from the backend; offline, the
//     offline text.
// Rows show rank, name and score, mark the player's row ("PlayerMe") and the
// row above it ("PlayerRival"), and ask the social layer for Facebook
// friends' pictures, which arrive later. A refresh drops every answer still
// outstanding: a result is matched to its request by the request state's
// identity alone. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "NuvString.h"
#include "NuvUIPopulator.h"
#include "VantryLeaderboardService.h"

class LeaderboardManager;
class NuvUINode;
class QirSocial;
class QirSocialProfile;
class QirUIPopulatorManager;
class VantryUser;
class VantryUserService;

class LeaderboardPopulator : public NuvUIPopulator {
public:
    static constexpr const char* kName = "leaderboard_populator";
    static constexpr const char* kWindow = "popup_leaderboards";
    static constexpr const char* kTemplate = "leaderboard_template";
    static constexpr int kMaxResults = 40;
    static constexpr int kNotLoggedIn = 1101;
    static constexpr int kPlaceholderCount = 10;

    struct GameCenterRow {
        int index = 0;
        int rank = 0;
        int score = 0;
        int kind = 0;  // 0 generic, 1 the player, 2 the rival
        NuvString name;
    };
    struct LeaderboardRequestState {
        virtual ~LeaderboardRequestState() = default;
        int listKind = 0;
        int scoreType = 0;
        int id = 0;
    };

    // What the populator reads of the game; each part may answer null or
    // false. The defaults take the application's.
    struct Sources {
        std::function<LeaderboardManager*()> boards;
        std::function<std::shared_ptr<VantryUserService>()> users;
        std::function<bool()> online;              // the online client is online
        std::function<bool()> gameCenterSignedIn;  // reachable and signed in
        std::function<bool()> facebookSignedIn;
        std::function<bool()> facebookProfileBound;   // the backend user is bound to Facebook
        std::function<QirSocial*()> facebookFriends;  // the pictures' source
        std::function<int()> team;
        std::function<NuvUINode*()> popup;  // the popup window's root
    };

    LeaderboardPopulator();
    explicit LeaderboardPopulator(Sources sources);
    ~LeaderboardPopulator() override;

    // Registers a new instance (owned by the manager) under kName.
    static void RegisterWith(QirUIPopulatorManager* populators);

    void FillNode(NuvUINode*, uint32_t) override {}
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void ClearNode(NuvUINode* node) override;
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    virtual void CreateRows(NuvUINode* node, uint32_t userValue);

    // The ten rivals of a score type, best first (user id -1, rank 0).
    static const std::vector<VantryLeaderboardEntry>& PlaceholderRivals(int type);

    const std::vector<GameCenterRow>& GetGameCenterRows() const { return m_gameCenterRows; }
    size_t GetPendingRequestCount() const { return m_pending.size(); }

private:
    class Page;
    class RowPicture;
    struct ProfileDownloadState;

    void FillGameCenterRows();
    void RequestLeaderboard(int context);
    void OnLeaderboardResults(const VantryLeaderboardResults& results,
                              const std::shared_ptr<LeaderboardRequestState>& state);
    void FillLocal();
    void FillRows(const std::vector<VantryLeaderboardEntry>& entries, int errorCode);
    void RequestPictures(NuvUINode* list);
    void OnPictureReady(QirSocialProfile* profile, const std::shared_ptr<ProfileDownloadState>& state);
    void ScrollToRow(int row);
    NuvUINode* Popup() const;
    NuvUINode* LoadingText() const;
    int SelectedContext() const;
    int SelectedType() const;
    std::shared_ptr<VantryUser> CurrentUser() const;
    int64_t MyId() const;

    Sources m_sources;
    std::vector<GameCenterRow> m_gameCenterRows;
    NuvUINode* m_list = nullptr;
    std::vector<std::shared_ptr<LeaderboardRequestState>> m_pending;
    bool m_online = false;
    int m_nextId = 0;
    int m_fill = 0;  // counts the row fills
    // Answers that arrive after the populator went away find this cleared.
    std::shared_ptr<LeaderboardPopulator*> m_self;
};
