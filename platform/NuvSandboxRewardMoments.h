#pragma once
// The local reward-moment package: the game reports moments (a rank reached, a
// score) and a moment the sandbox configuration lists is answered with a reward
// popup; showing the popup puts a reward page on screen, and closing it grants
// the content. A swarm is a package-started event with a moment of its own:
// started with the session, or joined by the player from the reward popup
// that offers it; only the running swarm's score report (a value above 0)
// earns the swarm moment's reward, and it ends the swarm.
//
//     NuvSandboxRewardMoments& moments = NuvSandboxRewardMoments::Get();
//     moments.Start(key, secret, &delegate);
//     auto popup = moments.SaveMoment("rank_up", 4.0);   // null: no answer
//     moments.ShowPopup(popup);   // ... PopupWillPresent; closing: ContentReceived,
//                                 // PopupDismissed, RewardClosed("50 coins")
//
// Main thread only.

#include <memory>
#include <utility>
#include <vector>

#include "NuvSandboxAdConfig.h"
#include "NuvString.h"

struct NuvSandboxMomentPopup {
    NuvString momentId;
    NuvString contentId;
    int quantity = 0;
};

class NuvSandboxRewardMomentsDelegate {
public:
    virtual ~NuvSandboxRewardMomentsDelegate() = default;
    virtual void SessionStarted(const std::shared_ptr<NuvSandboxMomentPopup>& popup) = 0;
    virtual void SwarmStarted(const NuvString& momentId) = 0;
    virtual void ContentReceived(const NuvString& contentId, int quantity, const NuvString& transactionId,
                                 const NuvString& signature) = 0;
    virtual void PopupWillPresent() = 0;
    virtual void PopupDismissed() = 0;
    // The reward popup went away, after PopupDismissed; rewardText is the
    // reward as the package names it: the quantity and the content id
    // ("50 coins").
    virtual void RewardClosed(const NuvString& rewardText) = 0;
};

class NuvSandboxRewardMoments {
public:
    static NuvSandboxRewardMoments& Get();

    NuvSandboxAdConfig& GetConfig() { return m_config; }
    // A null delegate detaches the game. A swarm the configuration names
    // starts with the session.
    void Start(const NuvString& key, const NuvString& secret, NuvSandboxRewardMomentsDelegate* delegate);
    bool IsStarted() const { return m_delegate != nullptr; }
    // Recorded; answered with a popup when the configuration lists the moment.
    std::shared_ptr<NuvSandboxMomentPopup> SaveMoment(const NuvString& momentId, double value);
    // False when nothing was put on screen (no popup, one already showing, or
    // the screen taken by another page).
    bool ShowPopup(const std::shared_ptr<NuvSandboxMomentPopup>& popup);
    const NuvSandboxMomentPopup* GetShowingPopup() const { return m_showing.get(); }
    // The player closed the popup on screen: its content is granted.
    void CloseShowingPopup();
    // The package starts a swarm.
    void StartSwarm(const NuvString& momentId);
    // The player joined the swarm the popup on screen offers; false when it
    // offers none (or it was joined already).
    bool JoinSwarm();
    // The moment of the running swarm ("" when none runs).
    const NuvString& GetRunningSwarm() const { return m_swarm; }

    const std::vector<std::pair<NuvString, double>>& GetMomentReports() const { return m_reports; }
    void Reset();

private:
    static void OnPageClosed(void* context, bool tapped);

    NuvSandboxAdConfig m_config;
    NuvSandboxRewardMomentsDelegate* m_delegate = nullptr;
    std::shared_ptr<NuvSandboxMomentPopup> m_showing;
    bool m_showingOffersSwarm = false;
    NuvString m_swarm;
    std::vector<std::pair<NuvString, double>> m_reports;
    int m_transactions = 0;
};
