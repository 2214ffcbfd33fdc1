#pragma once
// Shares a score, a rank-up or a brag from the results and rank-up screens
// to Facebook or Twitter, pays the Twitter reward (80 coins) once between
// game starts, restarts and rank-ups, and remembers whether each network has
// been shared to since then. Scripts reach it as the application's
// "SocialShareScore".
//
//     -- Lua: QirApplication.SocialShareScore:TwitterShareScore(GAGetTotalScoreInt())
//     --      if QirApplication.SocialShareScore.TwitterAlreadyShared then ... end
//
// Offline, every share launches "popup_feature_offline" instead. Main thread
// only; the Facebook and Twitter glue answer through their events.

#include "QirVirality.h"

class GameProfile;
class NuvTypeRegistry;
class QirEventsManager;
class QirFacebook;
class QirTwitter;

class QirSocialShareScore : public QirVirality {
    NUV_RUNTIME_TYPE(QirSocialShareScore, QirVirality)
public:
    static constexpr int kTwitterReward = 80;

    // hub, facebook, twitter: null takes the application's (looked up at each use).
    explicit QirSocialShareScore(QirEventsManager* hub = nullptr, QirFacebook* facebook = nullptr,
                                 QirTwitter* twitter = nullptr);
    ~QirSocialShareScore() override;

    // The player's record the Twitter reward goes to; null: the application's.
    void SetProfile(GameProfile* profile) { m_profile = profile; }

    int GetShareState() const override { return 0; }
    void ResetShare() override {}
    int GetShareReward() const override { return 0; }

    void FacebookShareScore(int score);
    void FacebookShareRankUp();
    void TwitterShareScore(int score);
    void TwitterShareRankUp();
    void FacebookBragScore(int score, const NuvString& friendName);

    bool GetTwitterAlreadyShared() const { return m_twitterAlreadyShared; }
    void SetTwitterAlreadyShared(bool shared) { m_twitterAlreadyShared = shared; }
    bool GetFacebookAlreadyShared() const { return m_facebookAlreadyShared; }
    void SetFacebookAlreadyShared(bool shared) { m_facebookAlreadyShared = shared; }
    bool IsBragShared() const { return m_bragShared; }
    const NuvString& GetTwitterContext() const { return m_twitterContext; }
    const NuvString& GetFacebookContext() const { return m_facebookContext; }

    // Game start, restart and rank-up forget the shares and any post in progress.
    void ResetShareState();

    // The screenshot share's text for channel 0 (Facebook and every channel
    // but Twitter) or 1 (Twitter); any other channel: the translation of "".
    static NuvString GetScreenshotShareText(int channel);
    // The rank-up share's two unlock texts of the player's current rank
    // (empty for a rank that names fewer unlocks).
    static void GetRankUpUnlockTexts(NuvString& first, NuvString& second);

    static void RegisterLuaMethods(NuvTypeRegistry* registry);

private:
    QirEventsManager* Hub() const;
    QirFacebook* Facebook() const;
    QirTwitter* Twitter() const;
    void PostScoreToFacebook(int score);
    void PostRankUpToFacebook();
    void OnFacebookSessionForScore(bool open);
    void OnFacebookSessionForRankUp(bool open);
    void OnFacebookShareResult(int result);
    void OnFacebookBragResult(int result);
    void OnTweetSent();
    void OnTweetCancelled();
    void SetResultsButtonsEnabled(bool on);

    QirEventsManager* m_hub;
    QirFacebook* m_facebook;
    QirTwitter* m_twitter;
    GameProfile* m_profile = nullptr;
    int m_score = 0;
    NuvString m_twitterContext;
    NuvString m_facebookContext;
    bool m_twitterAlreadyShared = false;
    bool m_facebookAlreadyShared = false;
    bool m_bragShared = false;
};
