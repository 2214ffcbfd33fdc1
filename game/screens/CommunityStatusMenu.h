#pragma once
// The community panel of the main menu (the node tagged "MainContent" in the
// panel "ResultsCommunity"): follows the daily level service's requests and
// the network's reachability, and has the panel repopulated by
// "community_status_menu_populator", which shows the offline, retrieving or
// online view. Owned by the main flow node.
//
//     CommunityStatusMenu menu(hub, services);
//     ... every frame: menu.UpdateTimeText();

#include <cstdint>

#include "NuvString.h"
#include "NuvUIPopulator.h"

class CommunityService;
class CommunityServiceManager;
class NuvUINode;
class QirEventsManager;

class CommunityStatusMenu {
public:
    enum { STATE_LOADING = 0, STATE_FAILED = 1, STATE_UPDATED = 2, STATE_NONE = 3 };
    // The panel's path below "RootMenuWindow".
    static constexpr const char* kPanelPath = "MainMenu/ResultsCommunity";

    CommunityStatusMenu(QirEventsManager* hub, CommunityServiceManager* services);
    virtual ~CommunityStatusMenu();
    CommunityStatusMenu(const CommunityStatusMenu&) = delete;
    CommunityStatusMenu& operator=(const CommunityStatusMenu&) = delete;

    void UpdateTimeText();
    void ShowLoading(bool loading);
    int GetState() const { return m_state; }
    // The daily level's last request failed and none has started since: the
    // menu scripts ask again (at most once a minute while the menu is open).
    bool HasFailedRequest() const { return m_failedRequest; }
    NuvUINode* GetMainContent() const { return m_mainContent; }
    CommunityServiceManager* GetServices() const { return m_services; }

    void OnCommunityUpdateStarted(CommunityService* service);
    void OnCommunityInfoUpdated(CommunityService* service);
    void OnCommunityUpdateFailed(CommunityService* service, const NuvString& message);
    void OnReachabilityChanged();

private:
    void Ended(int state);
    void Repopulate();

    QirEventsManager* m_hub;
    CommunityServiceManager* m_services;
    NuvUINode* m_mainContent = nullptr;
    int m_state = STATE_NONE;
    bool m_failedRequest = false;
};

// Fills the panel from the daily level service and the menu's state.
class CommunityStatusMenuPopulator : public NuvUIPopulator {
public:
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void FillNode(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    // The work of Populate for a given state and service manager (tests).
    static void Fill(NuvUINode* panel, int state, CommunityServiceManager* services, int team, int world);
};
