/*
 * Passes requests to QirLocalPlayerServices and routes the answers to the achievements and
 * leaderboards objects it owns. Each callback is wrapped by WhileAlive, which drops the answer
 * once the bridge has been destroyed. Score answers are converted to the bridge's own type before
 * the leaderboards object stores them and fires its event. Sign-in has its own path: the answer
 * fires Authenticated and then starts loading the achievements.
 */
#include "QirGameCenter.h"

#include "NuvAlertView.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"
#include "QirGameCenterAchievements.h"
#include "QirGameCenterLeaderboards.h"
#include "QirLocalPlayerServices.h"

namespace {
// Calls fn with the bridge when it still exists when the answer comes.
template <class F>
auto WhileAlive(const std::shared_ptr<QirGameCenter*>& self, F fn) {
    // Only a weak reference travels with the callback, so a pending answer does not keep the token
    // alive and lock() fails once the destructor has reset it.
    std::weak_ptr<QirGameCenter*> weak = self;
    return [weak, fn](auto&&... args) {
        if (std::shared_ptr<QirGameCenter*> alive = weak.lock()) fn(**alive, args...);
    };
}

// Copies field by field and keeps the order; reserved is not touched and stays 0.
std::vector<QirGameCenterScore> ToScores(const std::vector<QirLocalPlayerServices::Score>& scores) {
    std::vector<QirGameCenterScore> out;
    for (const QirLocalPlayerServices::Score& s : scores) {
        QirGameCenterScore score;
        score.value = s.value;
        score.formattedValue = s.formattedValue;
        score.category = s.category;
        score.playerID = s.playerId;
        score.rank = s.rank;
        out.push_back(score);
    }
    return out;
}

NuvString Translated(const char* id) {
    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, id);
    return out;
}
}  // namespace

QirGameCenter::QirGameCenter()
    : m_available(QirLocalPlayerServices::Default().IsAvailable()),
      m_self(std::make_shared<QirGameCenter*>(this)),
      m_achievements(new QirGameCenterAchievements()),
      m_leaderboards(new QirGameCenterLeaderboards()) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirGameCenter: player services %s",
           m_available ? "available" : "not available");
}

QirGameCenter::~QirGameCenter() {
    // Goes first, so that an answer arriving from here on finds no token and cannot reach the
    // members deleted below.
    m_self.reset();
    delete m_alert;
    delete m_achievements;
    delete m_leaderboards;
    Authenticated.Clear();
}

void QirGameCenter::Authenticate() {
    if (m_handlerInstalled) {
        OnSignInAnswered();
        return;
    }
    // Set before the request, not in its answer: a second call made while the first is still
    // pending takes the branch above and does not ask the services again.
    m_handlerInstalled = true;
    QirLocalPlayerServices::Default().Authenticate(
        WhileAlive(m_self, [](QirGameCenter& bridge, bool) { bridge.OnSignInAnswered(); }));
}

void QirGameCenter::OnSignInAnswered() {
    // The event carries no result, so a listener has to ask IsAuthenticated. It fires before the
    // achievements are requested, so their table is not refreshed yet at this point.
    Authenticated.Fire();
    m_achievements->LoadAchievements();
}

bool QirGameCenter::IsAuthenticated() const {
    return QirLocalPlayerServices::Default().IsAuthenticated();
}

NuvString QirGameCenter::GetPlayerId() const {
    return QirLocalPlayerServices::Default().GetPlayerId();
}

void QirGameCenter::ShowDisabledAlert() {
    const NuvString title = Translated("[ID_GAME_CENTER_PLEASE_SIGN_IN]");
    const NuvString message = Translated("[ID_GAME_CENTER_DISABLED]");
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirGameCenter: disabled alert '%s': %s", title.c_str(),
           message.c_str());
    // Created on first use and then reused; GetAlert returns null until then.
    if (!m_alert) m_alert = new NuvAlertView();
    m_alert->Show(title.c_str(), message.c_str(), "OK", nullptr);
    // Unlike the online client's upgrade demand, this alert goes with its OK.
    if (NuvCustomAlertViewPlatform* shown = m_alert->GetPlatform()->m_alert) shown->m_dismissable = true;
}

// The range size in the answer is ignored here, so GetMaxRange keeps the value of the last
// RetrieveHighScores.
void QirGameCenter::RetrieveHighScore(const NuvString& category, bool friendsOnly, int timeScope) {
    // The local player's own score of the category, ranked among the players
    // of the scope.
    QirLocalPlayerServices::Default().LoadScores(
        category, true, friendsOnly, timeScope, 1, 0,
        WhileAlive(m_self, [](QirGameCenter& bridge, bool ok,
                              const std::vector<QirLocalPlayerServices::Score>& scores, int) {
            if (!ok) NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "Highscore retrieval error: the query failed");
            bridge.m_leaderboards->OnHighScoreRetrieved(ToScores(scores), ok);
        }));
}

void QirGameCenter::RetrieveHighScores(const NuvString& category, bool friendsOnly, int start, int count,
                                       int timeScope) {
    QirLocalPlayerServices::Default().LoadScores(
        category, false, friendsOnly, timeScope, start, count,
        WhileAlive(m_self, [](QirGameCenter& bridge, bool ok,
                              const std::vector<QirLocalPlayerServices::Score>& scores, int maxRange) {
            if (!ok) NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "Highscore retrieval error: the query failed");
            // Stored before the next call, which fires the event, so that a listener reading
            // GetMaxRange gets the range belonging to this answer.
            bridge.m_leaderboards->SetMaxRange(ok ? maxRange : -1);
            bridge.m_leaderboards->OnHighScoresRetrieved(ToScores(scores), ok);
        }));
}

// A failed query is still passed on with ok false, which fires the event and leaves the earlier
// aliases in place.
void QirGameCenter::RetrievePlayerAliases(const std::vector<NuvString>& playerIds) {
    QirLocalPlayerServices::Default().LoadPlayers(
        playerIds,
        WhileAlive(m_self, [](QirGameCenter& bridge, bool ok, const std::vector<NuvString>& aliases) {
            // No players and no error: nothing is reported.
            if (ok && aliases.empty()) return;
            bridge.m_leaderboards->OnPlayerAliasesRetrieved(aliases, ok);
        }));
}
