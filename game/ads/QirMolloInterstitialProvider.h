#pragma once
// Reward moments: the game reports moments (ranks, scores) to the
// reward-moment package, which may answer with a reward popup. The provider
// keeps only the newest popup (and one of its own for a swarm) and shows it
// when the "reward_slot" placement is asked; closing it grants the reward
// through RewardEvent, then says so through RewardClosedEvent.
//
//     auto* mollo = new QirMolloInterstitialProvider(key, secret);
//     NuvAdvertising::RegisterInterstitialProvider(mollo, {"reward_slot"});
//     mollo->SaveMoment("rank_up", 4);
//
// Main thread only.

#include <memory>
#include <vector>

#include "NuvAdvertising.h"
#include "NuvEvent.h"
#include "NuvSandboxRewardMoments.h"

class QirMolloInterstitialProvider;

class QirMolloDelegate : public NuvSandboxRewardMomentsDelegate {
public:
    explicit QirMolloDelegate(QirMolloInterstitialProvider* provider) : platform_provider(provider) {}
    void SessionStarted(const std::shared_ptr<NuvSandboxMomentPopup>& popup) override;
    void SwarmStarted(const NuvString& momentId) override;
    void ContentReceived(const NuvString& contentId, int quantity, const NuvString& transactionId,
                         const NuvString& signature) override;
    void PopupWillPresent() override;
    void PopupDismissed() override;
    void RewardClosed(const NuvString& rewardText) override;

    std::vector<std::shared_ptr<NuvSandboxMomentPopup>> poptartList;
    std::shared_ptr<NuvSandboxMomentPopup> swarmPoptart;
    QirMolloInterstitialProvider* platform_provider;
};

class QirMolloInterstitialProvider : public NuvInterstitialProvider {
public:
    QirMolloInterstitialProvider(const NuvString& key, const NuvString& secret);
    ~QirMolloInterstitialProvider() override;

    void Preload(const NuvString& placement, uint32_t flags) override;
    bool Show(const NuvString& placement, uint32_t flags) override;
    bool IsReady(const NuvString& placement, uint32_t flags) override;

    void SaveMoment(const NuvString& momentId, int value);
    void SaveScoreMoment(int value);
    void OnSwarmStart(const NuvString& momentId);
    void OnReward(const NuvString& contentId, int quantity);

    bool IsSwarmPending() const { return m_swarmPending; }
    // The moment the package's swarm asked for ("" before any swarm).
    const NuvString& GetSwarmMomentId() const { return m_swarmMomentId; }
    uint32_t GetSwarmRequestBit() const { return m_swarmRequestBit; }
    QirMolloDelegate* GetDelegate() const { return m_delegate.get(); }

    NuvEvent<const NuvString&, int> RewardEvent;
    NuvEvent<const NuvString&> SwarmStartedEvent;
    // A reward popup was closed (its reward granted and the popup reported
    // finished first); the argument is the reward's text as the package
    // names it ("50 coins").
    NuvEvent<const NuvString&> RewardClosedEvent;

private:
    uint32_t m_swarmRequestBit = 0;
    NuvString m_key;
    NuvString m_secret;
    NuvString m_swarmMomentId;
    bool m_swarmPending = false;
    std::unique_ptr<QirMolloDelegate> m_delegate;
};
