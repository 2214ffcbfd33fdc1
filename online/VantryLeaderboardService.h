// The backend's named leaderboards: posts the logged-in user's scores and
// fetches pages of a board. Each call takes a result object that the caller
// made (a subclass with its completion); the service owns it from the call on
// and completes it on the main thread once the backend answered, with the
// request's error code and whatever members the answer held. While no user
// is logged in nothing is sent and the result is dropped without completion.
// A call refused for a session the server forgot completes with that error
// (1100 or 1101), and again with the answer once the user has signed in anew
// and the call was sent again (VantryRequest::AFTER_SIGN_IN).
//
//     struct Page : VantryLeaderboardResults { void OnComplete() override { ... } };
//     leaderboards->GetLeaderboard(VantryLeaderboardService::TYPE_USER_AND_FRIENDS,
//                                  "ZOV2_ThreeWishes_SkyWorld", 20, new Page());
//
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "NuvDateTime.h"
#include "NuvString.h"
#include "VantryOnlineService.h"

class VantryRequest;
class VantryServer;
class VantryUserService;

struct VantryLeaderboardEntry {
    NuvString alias;
    int64_t userId = 0;
    int64_t score = 0;
    int64_t rank = 0;
};

class VantryLeaderboardResults {
public:
    virtual ~VantryLeaderboardResults() = default;
    virtual void OnComplete() = 0;

    int32_t errorCode = 0;
    std::vector<VantryLeaderboardEntry> entries;  // in response order
    NuvDateTime resetTime;
    int64_t resetSeconds = -1;
};

class VantryLeaderboardSubmit {
public:
    virtual ~VantryLeaderboardSubmit() = default;
    virtual void OnComplete() = 0;

    int32_t errorCode = 0;
    NuvString name;  // not filled by the service
    bool newBest = false;
    int64_t bestRank = 0;
    int64_t bestScore = 0;
    std::vector<NuvString> names;  // not filled by the service
    int64_t globalBestScore = 0;
};

class VantryLeaderboardService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryLeaderboardService, VantryOnlineService)
public:
    enum Type { TYPE_ALL = 0, TYPE_USER_AND_FRIENDS = 1, TYPE_ALL_TOP = 2 };
    static constexpr const char* kPostPath = "/leaderboards/post";
    static constexpr const char* kGetPath = "/leaderboards/get";

    // Takes the server and the user service of the root.
    explicit VantryLeaderboardService(VantryOnlineServices* root);

    // Records the two settings under the name (replacing earlier ones); the
    // client keeps them for the game and reads none of them.
    void RegisterLeaderboard(const NuvString& name, int32_t first, int32_t second);
    const std::map<NuvString, std::pair<int32_t, int32_t>>& GetRegisteredLeaderboards() const {
        return m_registered;
    }

    // Both take ownership of the result object.
    void PostScore(int64_t score, const NuvString& name, VantryLeaderboardSubmit* result);
    void GetLeaderboard(int32_t type, const NuvString& name, int32_t maxResults,
                        VantryLeaderboardResults* results);

    // The text sent as "type" for a type index; "all" for an unknown one.
    static const char* TypeText(int32_t type);

    static void ReadPostResponse(VantryRequest& request, VantryLeaderboardSubmit& result);
    static void ReadGetResponse(VantryRequest& request, VantryLeaderboardResults& results);

private:
    bool CanSend() const;

    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
    std::map<NuvString, std::pair<int32_t, int32_t>> m_registered;
};
