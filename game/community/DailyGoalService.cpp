/*
 * Fetches the goal of the day, keeps its fields in members and mirrors them in the profile store,
 * so that the goal survives a restart without a network. RequestUpdate starts the base's refresh,
 * HandleResponse fills the members from the answer, and AcceptResponse then saves and announces
 * them. Describe copies the current state out for the micro-goal manager. Expiry is not stored as
 * a date: it is m_expirySeconds counted from the calendar time the base keeps for the last
 * accepted answer.
 */
#include "DailyGoalService.h"

#include "NuvParseTree.h"
#include "QirMicroGoalsManager.h"
#include "QirProfileStore.h"

// The name given here goes into the base's profile keys, so it has to stay the same for existing
// saves.
DailyGoalService::DailyGoalService(CommunityServiceManager* manager, int enabled, float updatePeriod)
    : CommunityService("daily_goal_service", manager, enabled, updatePeriod) {}

void DailyGoalService::RequestUpdate() {
    NuvString url;
    // No query and no signature: unlike the daily level's request, this one sends nothing about
    // the player.
    NuvString::Format(url, "%s/get/goal", m_baseURL.c_str());
    StartRefresh(url);
}

bool DailyGoalService::HandleResponse(const NuvParseTree& tree) {
    const NuvParseTreeNode* object = FindResponseObject(tree);
    if (!object) return false;
    // Kept before parsing because GetResponseInt overwrites m_id. Going from 41 to 42 raises the
    // new-goal flag; receiving 42 again leaves the flag as it was.
    const int previousId = m_id;
    if (!GetResponseInt(object, "id", m_id) || !GetResponseInt(object, "remaining_time", m_expirySeconds) ||
        !GetResponseString(object, "date", m_date) || !GetResponseInt(object, "reward_rainbow", m_reward))
        return false;
    // The answer fills neither this value nor the goal id text, string id and icon name. They are
    // reset so that values loaded from the profile are not combined with the new goal.
    m_secondValue = 0;
    m_goalId.clear();
    if (!GetResponseString(object, "type", m_goalType)) return false;
    m_goalStringId.clear();
    if (!GetResponseString(object, "scope", m_goalScope)) return false;
    m_goalIconName.clear();
    if (!GetResponseInt(object, "target_value", m_goalTargetValue)) return false;
    // Set before AcceptResponse, which saves the profile; set later, the flag would miss that
    // save.
    if (m_id != previousId) m_newGoal = true;
    AcceptResponse();
    return true;
}

bool DailyGoalService::GetRemainingTimeText(NuvString& out) const {
    // Also needs an updated state, so during a refresh the text already says expired while
    // IsExpired, which looks only at the clock, may still return false.
    return FormatTimeLeft(m_expirySeconds, true, out);
}

bool DailyGoalService::IsExpired() const {
    return GetSecondsLeft(m_expirySeconds) <= 0;
}

// Returns true even before any answer has come. The reader then sees id 0 and expired set, because
// without a calendar time no seconds are left.
bool DailyGoalService::Describe(DailyGoalInfo& info) const {
    info.updated = IsUpdated();
    info.goalId = m_id;
    info.goalIdText = m_goalId;
    info.type = m_goalType;
    info.scope = m_goalScope;
    info.iconName = m_goalIconName;
    info.targetValue = m_goalTargetValue;
    info.expired = IsExpired();
    return true;
}

void DailyGoalService::DeclareProfileValues() {
    // The base's keys come first here, in the load and in the save. A new field needs its key in
    // all three methods, with the same name and type.
    CommunityService::DeclareProfileValues();
    QirProfileStore* store = Store();
    if (!store) return;
    store->RegisterBool("daily_goal_new", false, 4);
    store->RegisterInt("daily_goal_id", 0, 4);
    for (const char* key : {"daily_goal_title", "daily_goal_metal_description_string_id",
                            "daily_goal_rainbow_description_string_id", "daily_goal_property_date"})
        store->RegisterString(key, NuvString(), 4);
    store->RegisterInt("daily_goal_rainbow_score", 0, 4);
    store->RegisterInt("daily_goal_metal_score", 0, 4);
    for (const char* key : {"daily_goal_goal_goal_id", "daily_goal_goal_type", "daily_goal_goal_string_id",
                            "daily_goal_goal_scope", "daily_goal_goal_icon_name"})
        store->RegisterString(key, NuvString(), 4);
    store->RegisterInt("daily_goal_goal_target_value", 0, 4);
    store->RegisterInt("daily_goal_expiry_seconds", 0, 4);
}

void DailyGoalService::LoadFromProfile() {
    CommunityService::LoadFromProfile();
    QirProfileStore* store = Store();
    if (!store) return;
    m_newGoal = store->GetBool("daily_goal_new");
    m_id = store->GetInt("daily_goal_id");
    // The title and the two descriptions are not part of the answer handled above; they only pass
    // from the profile to the members and back.
    m_title = store->GetString("daily_goal_title");
    m_metalDescription = store->GetString("daily_goal_metal_description_string_id");
    m_rainbowDescription = store->GetString("daily_goal_rainbow_description_string_id");
    m_date = store->GetString("daily_goal_property_date");
    // The key says score, but it holds the reward, read from the answer's "reward_rainbow".
    m_reward = store->GetInt("daily_goal_rainbow_score");
    m_secondValue = store->GetInt("daily_goal_metal_score");
    m_goalId = store->GetString("daily_goal_goal_goal_id");
    m_goalType = store->GetString("daily_goal_goal_type");
    m_goalStringId = store->GetString("daily_goal_goal_string_id");
    m_goalScope = store->GetString("daily_goal_goal_scope");
    m_goalIconName = store->GetString("daily_goal_goal_icon_name");
    m_goalTargetValue = store->GetInt("daily_goal_goal_target_value");
    // Means something only together with the calendar time that the base's load has just restored,
    // as the seconds count from there.
    m_expirySeconds = store->GetInt("daily_goal_expiry_seconds");
}

void DailyGoalService::SaveToProfile() {
    CommunityService::SaveToProfile();
    QirProfileStore* store = Store();
    if (!store) return;
    store->SetBool("daily_goal_new", m_newGoal);
    store->SetInt("daily_goal_id", m_id);
    store->SetString("daily_goal_title", m_title);
    store->SetString("daily_goal_metal_description_string_id", m_metalDescription);
    store->SetString("daily_goal_rainbow_description_string_id", m_rainbowDescription);
    store->SetString("daily_goal_property_date", m_date);
    store->SetInt("daily_goal_rainbow_score", m_reward);
    store->SetInt("daily_goal_metal_score", m_secondValue);
    store->SetString("daily_goal_goal_goal_id", m_goalId);
    store->SetString("daily_goal_goal_type", m_goalType);
    store->SetString("daily_goal_goal_string_id", m_goalStringId);
    store->SetString("daily_goal_goal_scope", m_goalScope);
    store->SetString("daily_goal_goal_icon_name", m_goalIconName);
    store->SetInt("daily_goal_goal_target_value", m_goalTargetValue);
    store->SetInt("daily_goal_expiry_seconds", m_expirySeconds);
}
