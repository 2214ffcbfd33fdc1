#include "QirLocalPlayerServices.h"

#include <algorithm>
#include <cstdlib>

#include "NuvDataTree.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvSandboxStoreConfig.h"
#include "NuvStreamMemory.h"

namespace {
bool ReadFlag(const NuvDataTree& tree, const char* name, bool fallback) {
    bool value = fallback;
    tree.FindChild(NuvString(name)).GetBool(value);
    return value;
}

NuvString ReadText(const NuvDataTree& tree, const char* name, const char* fallback) {
    const NuvDataTree& node = tree.FindChild(NuvString(name));
    return node.IsValid() && !node.GetValue().empty() ? node.GetValue() : NuvString(fallback);
}
}  // namespace

QirLocalPlayerServices& QirLocalPlayerServices::Default() {
    // Kept to the end of the process: answers may still be queued then.
    static QirLocalPlayerServices* services = new QirLocalPlayerServices();
    return *services;
}

QirLocalPlayerServices::~QirLocalPlayerServices() {
    NuvMainRunLoop::RemoveSource(this);
}

void QirLocalPlayerServices::Reset() {
    NuvMainRunLoop::RemoveSource(this);
    m_loaded = false;
    m_available = true;
    m_signInAllowed = true;
    m_authenticated = false;
    m_queriesFail = false;
    m_playerId.clear();
    m_alias.clear();
    m_described.clear();
    m_achievements.clear();
    m_scores.clear();
    m_pending.clear();
}

void QirLocalPlayerServices::EnsureLoaded() {
    if (m_loaded) return;
    m_loaded = true;
    NuvDataTreeListener config;
    const bool found = NuvSandboxStoreConfig::ReadDocument(kConfigPath, config);
    m_available = ReadFlag(config, "available", true);
    m_signInAllowed = ReadFlag(config, "authenticated", true);
    m_queriesFail = ReadFlag(config, "queries_fail", false);
    m_playerId = ReadText(config, "player_id", "local_player");
    m_alias = ReadText(config, "alias", "Player");
    const NuvDataTree& described = config.FindChild(NuvString("achievements"));
    for (size_t i = 0; i < described.GetChildCount(); ++i)
        m_described.push_back(described.GetChild(i).GetValue());
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "QirLocalPlayerServices: %s; services %s, sign-in %s, player '%s'",
           found ? "configured" : "no configuration, defaults", m_available ? "available" : "unavailable",
           m_signInAllowed ? "succeeds" : "fails", m_playerId.c_str());
    LoadStore();
}

void QirLocalPlayerServices::LoadStore() {
    NuvDataTreeListener tree;
    // Nothing kept yet on a first run.
    NuvFileInfo info;
    if (!NuvFileSystem::GetFileInfo(kStorePath, &info) ||
        !NuvSandboxStoreConfig::ReadDocumentAt(kStorePath, tree))
        return;
    const NuvDataTree& achievements = tree.FindChild(NuvString("achievements"));
    for (size_t i = 0; i < achievements.GetChildCount(); ++i) {
        const NuvDataTree& node = achievements.GetChild(i);
        Achievement achievement;
        achievement.identifier = node.GetName();
        achievement.percentComplete = std::atof(node.GetValue().c_str());
        m_achievements.push_back(achievement);
    }
    const NuvDataTree& scores = tree.FindChild(NuvString("scores"));
    for (size_t i = 0; i < scores.GetChildCount(); ++i) {
        const NuvDataTree& node = scores.GetChild(i);
        Entry entry{node.FindChild(NuvString("category")).GetValue(),
                    node.FindChild(NuvString("player_id")).GetValue(), 0};
        node.FindChild(NuvString("value")).GetInt64(entry.value);
        m_scores.push_back(entry);
    }
}

void QirLocalPlayerServices::SaveStore() {
    NuvDataTree tree;
    NuvDataTree& achievements = tree.AddChild(NuvString("achievements"));
    for (const Achievement& achievement : m_achievements) {
        NuvString percent;
        NuvString::Format(percent, "%.6g", achievement.percentComplete);
        achievements.AddChild(achievement.identifier).SetValue(percent);
    }
    NuvDataTree& scores = tree.AddChild(NuvString("scores"));
    for (const Entry& entry : m_scores) {
        NuvDataTree& node = scores.AddArrayElement();
        node.AddChild(NuvString("category")).SetValue(entry.category);
        node.AddChild(NuvString("player_id")).SetValue(entry.playerId);
        node.AddChild(NuvString("value")).SetInt64(entry.value);
    }
    NuvStreamMemory stream;
    if (!tree.WriteJSON(&stream) ||
        !NuvFileSystem::WriteFileAtomic(kStorePath, stream.GetBuffer(), stream.GetLength()))
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "QirLocalPlayerServices: could not write %s", kStorePath);
}

void QirLocalPlayerServices::Schedule(std::function<void()> answer) {
    m_pending.push_back(std::move(answer));
    if (!NuvMainRunLoop::HasSource(this)) NuvMainRunLoop::AddSource(this, [this] { Pump(); });
}

void QirLocalPlayerServices::Pump() {
    // Answers given while these run wait for the next turn.
    std::vector<std::function<void()>> answers;
    answers.swap(m_pending);
    if (m_pending.empty()) NuvMainRunLoop::RemoveSource(this);
    for (auto& answer : answers) answer();
}

bool QirLocalPlayerServices::IsAvailable() {
    EnsureLoaded();
    return m_available;
}

bool QirLocalPlayerServices::IsAuthenticated() {
    EnsureLoaded();
    return m_authenticated;
}

NuvString QirLocalPlayerServices::GetPlayerId() {
    EnsureLoaded();
    return m_authenticated ? m_playerId : NuvString();
}

void QirLocalPlayerServices::Authenticate(Done done) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: sign-in of '%s' requested",
           m_playerId.c_str());
    Schedule([this, done] {
        m_authenticated = m_available && m_signInAllowed;
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: sign-in %s",
               m_authenticated ? "succeeded" : "failed");
        if (done) done(m_authenticated);
    });
}

void QirLocalPlayerServices::LoadAchievementDescriptions(DescriptionsDone done) {
    EnsureLoaded();
    Schedule([this, done] {
        std::vector<NuvString> identifiers = m_described;
        for (const Achievement& achievement : m_achievements)
            if (std::find(identifiers.begin(), identifiers.end(), achievement.identifier) ==
                identifiers.end())
                identifiers.push_back(achievement.identifier);
        if (done) done(m_authenticated, identifiers);
    });
}

void QirLocalPlayerServices::LoadAchievements(AchievementsDone done) {
    EnsureLoaded();
    Schedule([this, done] {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: %d achievements loaded",
               int(m_achievements.size()));
        if (done) done(m_authenticated, m_authenticated ? m_achievements : std::vector<Achievement>());
    });
}

void QirLocalPlayerServices::ReportAchievement(const NuvString& identifier, double percentComplete) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: achievement '%s' at %.2f%%",
           identifier.c_str(), percentComplete);
    if (!m_authenticated) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirLocalPlayerServices: not signed in, report dropped");
        return;
    }
    auto found = std::find_if(m_achievements.begin(), m_achievements.end(),
                              [&](const Achievement& a) { return a.identifier == identifier; });
    if (found == m_achievements.end())
        m_achievements.push_back(Achievement{identifier, percentComplete});
    else
        found->percentComplete = percentComplete;
    SaveStore();
}

void QirLocalPlayerServices::ReportScore(const NuvString& category, int64_t value) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: score %lld in '%s'", (long long)value,
           category.c_str());
    if (!m_authenticated) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirLocalPlayerServices: not signed in, score dropped");
        return;
    }
    for (Entry& entry : m_scores) {
        if (entry.category == category && entry.playerId == m_playerId) {
            entry.value = std::max(entry.value, value);
            SaveStore();
            return;
        }
    }
    m_scores.push_back(Entry{category, m_playerId, value});
    SaveStore();
}

std::vector<QirLocalPlayerServices::Score> QirLocalPlayerServices::SortedScores(
    const NuvString& category) const {
    std::vector<Score> scores;
    for (const Entry& entry : m_scores) {
        if (entry.category != category) continue;
        Score score;
        score.value = entry.value;
        NuvString::Format(score.formattedValue, "%lld", (long long)entry.value);
        score.category = entry.category;
        score.playerId = entry.playerId;
        scores.push_back(score);
    }
    std::stable_sort(scores.begin(), scores.end(),
                     [](const Score& a, const Score& b) { return a.value > b.value; });
    for (size_t i = 0; i < scores.size(); ++i) scores[i].rank = int(i) + 1;
    return scores;
}

void QirLocalPlayerServices::LoadScores(const NuvString& category, bool localPlayerOnly, int start, int count,
                                        ScoresDone done) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: scores of '%s' from %d, %d asked",
           category.c_str(), start, count);
    Schedule([this, category, localPlayerOnly, start, count, done] {
        if (m_queriesFail || !m_authenticated) {
            if (done) done(false, {}, -1);
            return;
        }
        const std::vector<Score> all = SortedScores(category);
        std::vector<Score> page;
        for (const Score& score : all) {
            if (localPlayerOnly && score.playerId != m_playerId) continue;
            if (score.rank < start || (count > 0 && score.rank >= start + count)) continue;
            page.push_back(score);
        }
        if (done) done(true, page, int(all.size()));
    });
}

void QirLocalPlayerServices::LoadPlayers(const std::vector<NuvString>& playerIds, AliasesDone done) {
    EnsureLoaded();
    Schedule([this, playerIds, done] {
        if (m_queriesFail) {
            if (done) done(false, {});
            return;
        }
        std::vector<NuvString> aliases;
        for (const NuvString& id : playerIds)
            if (id == m_playerId) aliases.push_back(m_alias);
        if (done) done(true, aliases);
    });
}

void QirLocalPlayerServices::ShowView(const char* view, const NuvString& category) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: %s view shown%s%s", view,
           category.empty() ? "" : " for ", category.c_str());
}
