#pragma once
// The contextual share prompt ("virality_contextual"): after six finished
// games (or with the debug switch on) a qualifying event -- a three- or
// four-wish high score by the cause of the last death, a world unlocked, a
// team changed, the player's team winning the day -- makes its context
// pending; the prompt then posts that context to Facebook or tweets it (80
// coins once per showing). The last qualifying event wins; a game start
// clears it; hiding the prompt restarts the count. Scripts reach it as the
// application's "Virality".
//
//     -- Lua: if QirApplication.Virality:HasPendingPopup() then QirApplication.Virality:ShowPopup() end
//
// The play counter is the profile key "virality_counter". Main thread only.

#include "NuvObject.h"
#include "NuvString.h"
#include "ProfilePart.h"

class GameProfile;
class NuvTypeRegistry;
class QirEventsManager;
class QirFacebook;
class QirProfileStore;
class QirTwitter;

class QirViralityManager : public NuvObject, public ProfilePart {
    NUV_RUNTIME_TYPE(QirViralityManager, NuvObject)
public:
    static constexpr int kContextCount = 14;
    static constexpr int kGamesBeforePrompt = 6;
    static constexpr int kTwitterReward = 80;
    static constexpr const char* kPopup = "virality_contextual";
    struct Context {
        const char* name;
        const char* image;
    };
    static const Context kContexts[kContextCount];

    // null: the application's (looked up at each use).
    explicit QirViralityManager(QirEventsManager* hub = nullptr, QirFacebook* facebook = nullptr,
                                QirTwitter* twitter = nullptr, QirProfileStore* store = nullptr,
                                GameProfile* profile = nullptr);
    ~QirViralityManager() override;

    // Profile hooks.
    void ResetToDefaults() {}
    void DeclareProfileValues() override;
    void LoadFromProfile() override;
    void SaveToProfile() override;

    void ShowPopup();
    void HidePopup();
    bool HasPendingPopup() const { return m_pending != -1; }
    void ClearPopup() { m_pending = -1; }
    void SetPopupNextWindow(const char* window);
    NuvString GetCurrentPopupText() const;
    NuvString GetCurrentPopupImage() const;
    NuvString GetFacebookRewardText() const { return RewardText(0); }
    NuvString GetFacebookInviteFriendsRewardText() const { return RewardText(0); }
    NuvString GetTwitterRewardText() const { return RewardText(kTwitterReward); }
    NuvString GetVideoRewardText() const { return RewardText(kTwitterReward); }
    void PostToFacebook();
    void PostToTwitter();
    bool ToggleDebugVirality() { return m_debug = !m_debug; }

    // The hub's events.
    void OnGameEnded(int);
    void OnNewHighScore(int type, int score);
    void OnDeathCause(int cause) { m_lastDeath = cause; }
    void OnUnlock(const NuvString& id);
    void OnTeamChanged(int oldTeam, int newTeam);
    // The hub's ParticipationRewardCollected: the reward of a day the
    // player's team won was claimed.
    void OnTeamWon(int team);

    int GetPending() const { return m_pending; }
    int GetPlayCounter() const { return m_playCounter; }
    bool IsRewardArmed() const { return m_rewardArmed; }

    static NuvString RewardText(int coins);
    static void RegisterLuaMethods(NuvTypeRegistry* registry);

private:
    bool Open() const { return m_debug || m_playCounter >= kGamesBeforePrompt; }
    NuvString FormatContextText(const char* pattern) const;
    QirEventsManager* Hub() const;
    QirFacebook* Facebook() const;
    QirTwitter* Twitter() const;
    QirProfileStore* Store() const;
    GameProfile* Profile() const;
    void SubmitFacebookPost(const NuvString& title, const NuvString& caption, const NuvString& message);
    void OnFacebookSessionState(bool open);
    void OnFacebookPostResult(int result);
    void OnTweetSent();
    void OnTweetCancelled();
    void SetPopupButtonsEnabled(bool on);
    void OnDeathPlatform() { OnDeathCause(0); }
    void OnDeathBottom() { OnDeathCause(1); }
    void OnDeathStar() { OnDeathCause(2); }
    void OnDeathGiant() { OnDeathCause(3); }
    void OnDeathBeam() { OnDeathCause(4); }
    void Subscribe(bool add);

    QirEventsManager* m_hub;
    QirFacebook* m_facebook;
    QirTwitter* m_twitter;
    QirProfileStore* m_store;
    GameProfile* m_profile;
    bool m_debug = false;
    int m_playCounter = 0;
    int m_score = 0;
    NuvString m_facebookTitle;
    NuvString m_facebookCaption;
    NuvString m_facebookMessage;
    NuvString m_facebookName;
    NuvString m_tweetText;
    NuvString m_twitterName;
    bool m_rewardArmed = true;
    int m_pending = -1;
    int m_lastDeath = 5;
};
