/*
 * Creates the three community services, forwards profile events and refreshes to them, and owns
 * the network requests they start. A request enters the pending list when it is sent, moves to the
 * finished list at the end of its completion and is deleted by a later DeleteFinishedRequests. The
 * services find hub, store and profile through this object, so it has to outlive them and their
 * requests. RegisterWithProfile installs the factory through which a game profile gets its own
 * manager.
 */
#include "CommunityServiceManager.h"

#include <algorithm>

#include "CommunityGoalService.h"
#include "DailyGoalService.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "OnlineServicesRequest.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirMicroGoalsManager.h"

CommunityServiceManager::CommunityServiceManager(QirEventsManager* hub, QirProfileStore* store,
                                                 GameProfile* profile)
    : m_hub(hub), m_store(store), m_profile(profile) {
    // Each missing pointer is filled in by itself, so a caller may pass its own store and still
    // use the application's hub. Without an application the pointers stay null, and Subscribe then
    // does nothing.
    if (QirApplication* application = QirApplication::Get()) {
        if (!m_hub) m_hub = application->m_eventsManager;
        if (!m_store) m_store = application->m_profileStore;
        if (!m_profile) m_profile = application->m_gameProfile;
    }
    Subscribe(true);
    // The hub has to be settled before this point, because the DailyLevelService constructor
    // already subscribes through GetHub. The order of m_services is the order in which the
    // services load, save, refresh and are deleted.
    m_dailyLevel = new DailyLevelService(this, 1, 300.0f);
    m_dailyGoal = new DailyGoalService(this, 1, 300.0f);
    m_communityGoal = new CommunityGoalService(this, 1, 300.0f);
    m_services.push_back(m_dailyLevel);
    m_services.push_back(m_dailyGoal);
    m_services.push_back(m_communityGoal);
}

void CommunityServiceManager::RegisterWithProfile() {
    GameProfile::SetCommunityMaker([](GameProfile* profile, QirEventsManager* hub, QirProfileStore* store) {
        auto* manager = new CommunityServiceManager(hub, store, profile);
        DailyLevelService* daily = manager->GetDailyLevelService();
        // The callbacks hold plain pointers to services, so they are valid only as long as the
        // manager that owns those services. This one returns false and leaves yesterdaysWinner
        // untouched while there is no data.
        profile->SetDailyLevelStatus([daily](int& yesterdaysWinner) {
            if (!daily->HasData()) return false;
            yesterdaysWinner = daily->GetYesterdaysWinner();
            return true;
        });
        DailyGoalService* dailyGoal = manager->GetDailyGoalService();
        QirMicroGoalsManager* microGoals = profile->GetMicroGoalsManager();
        microGoals->SetDailyGoalService(
            dailyGoal, [dailyGoal](DailyGoalInfo& info) { return dailyGoal->Describe(info); });
        // The daily goal that a new one replaced unfinished is reported.
        microGoals->SetAnalyticsLog([](const char* path, const NuvString& subject, int value, int flags) {
            QirAnalytics::LogEvent(NuvString(path), subject, value, unsigned(flags));
        });
        return OwnedProfilePart<CommunityServiceManager>(manager);
    });
}

CommunityServiceManager::~CommunityServiceManager() {
    // Unsubscribed first, so that no profile event can reach a manager whose services are being
    // deleted.
    Subscribe(false);
    // Requests still in flight go first: their connections call into the services.
    for (OnlineServicesRequestBase* request : m_pendingRequests) delete request;
    m_pendingRequests.clear();
    DeleteFinishedRequests();
    // The list is what owns the services; m_dailyLevel, m_dailyGoal and m_communityGoal point at
    // the same objects and must not be deleted as well.
    for (CommunityService* service : m_services) delete service;
}

// The two branches must list the same events: a handler added but not removed would leave the hub
// calling a destroyed manager.
void CommunityServiceManager::Subscribe(bool add) {
    if (!m_hub) return;
    if (add) {
        m_hub->ProfileReset.AddMethod(this, &CommunityServiceManager::OnProfileReset);
        m_hub->ProfileLoaded.AddMethod(this, &CommunityServiceManager::OnProfileLoaded);
        m_hub->ProfileDeclareKeys.AddMethod(this, &CommunityServiceManager::OnProfileDeclare);
    } else {
        m_hub->ProfileReset.RemoveMethod(this, &CommunityServiceManager::OnProfileReset);
        m_hub->ProfileLoaded.RemoveMethod(this, &CommunityServiceManager::OnProfileLoaded);
        m_hub->ProfileDeclareKeys.RemoveMethod(this, &CommunityServiceManager::OnProfileDeclare);
    }
}

void CommunityServiceManager::OnProfileLoaded() {
    for (CommunityService* service : m_services) service->LoadFromProfile();
}

void CommunityServiceManager::OnProfileDeclare() {
    for (CommunityService* service : m_services) service->DeclareProfileValues();
}

void CommunityServiceManager::RefreshAll() {
    for (CommunityService* service : m_services) service->RequestUpdate();
}

void CommunityServiceManager::SaveToProfile() {
    for (CommunityService* service : m_services) service->SaveToProfile();
}

void CommunityServiceManager::AddPendingRequest(OnlineServicesRequestBase* request) {
    m_pendingRequests.push_back(request);
}

void CommunityServiceManager::AddFinishedRequest(OnlineServicesRequestBase* request) {
    auto pending = std::find(m_pendingRequests.begin(), m_pendingRequests.end(), request);
    if (pending != m_pendingRequests.end()) m_pendingRequests.erase(pending);
    // A request reported twice is listed once, since a second entry would make
    // DeleteFinishedRequests delete it twice. A request that was never pending is accepted too.
    if (std::find(m_finishedRequests.begin(), m_finishedRequests.end(), request) == m_finishedRequests.end())
        m_finishedRequests.push_back(request);
}

// A request gets into this list only as the last step of OnRequestFinished, so hub listeners that
// run during a completion cannot have that request deleted under them by calling this.
void CommunityServiceManager::DeleteFinishedRequests() {
    for (OnlineServicesRequestBase* request : m_finishedRequests) delete request;
    m_finishedRequests.clear();
}

bool CommunityServiceManager::IsDailyLevelViewed() const {
    return m_dailyLevel && m_dailyLevel->IsViewed();
}

void CommunityServiceManager::SetDailyLevelViewed(bool viewed) {
    if (m_dailyLevel) m_dailyLevel->SetViewed(viewed);
}
