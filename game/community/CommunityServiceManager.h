#pragma once
// Owner of the community services (daily level, daily goal, community goal)
// and of their finished requests. Owned by the game profile; runs the
// services' profile keys through the hub's declare and load events and the
// profile's save.
//
//     manager->RefreshAll();               // main flow node entered, GARefreshCommunityStatus
//     manager->DeleteFinishedRequests();   // once a frame, late update
//
// Main thread only.

#include "NuvString.h"
#include "NuvVector.h"
#include "ProfilePart.h"

class CommunityGoalService;
class CommunityService;
class DailyGoalService;
class DailyLevelService;
class GameProfile;
class OnlineServicesRequestBase;
class QirEventsManager;
class QirProfileStore;

class CommunityServiceManager : public ProfilePart {
public:
    // Hub, store and profile: the given ones (the application's when null).
    CommunityServiceManager(QirEventsManager* hub = nullptr, QirProfileStore* store = nullptr,
                            GameProfile* profile = nullptr);
    ~CommunityServiceManager() override;
    CommunityServiceManager(const CommunityServiceManager&) = delete;
    CommunityServiceManager& operator=(const CommunityServiceManager&) = delete;
    // Lets every game profile made from now on own its community services,
    // the daily level's status and the daily goal's slot wired to them
    // (start-up).
    static void RegisterWithProfile();

    void RefreshAll();
    void SaveToProfile() override;
    void DeleteFinishedRequests();
    // A request in flight is the manager's from its start; once finished it
    // waits for the next DeleteFinishedRequests.
    void AddPendingRequest(OnlineServicesRequestBase* request);
    void AddFinishedRequest(OnlineServicesRequestBase* request);
    int GetPendingRequestCount() const { return (int)m_pendingRequests.size(); }
    int GetFinishedRequestCount() const { return (int)m_finishedRequests.size(); }

    bool IsDailyLevelViewed() const;
    void SetDailyLevelViewed(bool viewed);

    DailyLevelService* GetDailyLevelService() const { return m_dailyLevel; }
    DailyGoalService* GetDailyGoalService() const { return m_dailyGoal; }
    CommunityGoalService* GetCommunityGoalService() const { return m_communityGoal; }
    const NuvVector<CommunityService*>& GetServices() const { return m_services; }
    // Hosts whose certificates the connections take as they are (none in the game).
    NuvVector<NuvString>& GetTrustedHosts() { return m_trustedHosts; }

    QirEventsManager* GetHub() const { return m_hub; }
    QirProfileStore* GetStore() const { return m_store; }
    GameProfile* GetProfile() const { return m_profile; }

private:
    void OnProfileReset() {}
    void OnProfileLoaded();
    void OnProfileDeclare();
    void Subscribe(bool add);

    QirEventsManager* m_hub;
    QirProfileStore* m_store;
    GameProfile* m_profile;
    NuvVector<OnlineServicesRequestBase*> m_finishedRequests;
    NuvVector<OnlineServicesRequestBase*> m_pendingRequests;
    NuvVector<CommunityService*> m_services;
    DailyLevelService* m_dailyLevel = nullptr;
    DailyGoalService* m_dailyGoal = nullptr;
    CommunityGoalService* m_communityGoal = nullptr;
    NuvVector<NuvString> m_trustedHosts;
};
