/*
 * Carries one backend request from its start to its outcome and keeps the small stored state
 * around it, leaving the meaning of an answer to the subclass. A subclass builds a URL on
 * m_baseURL and calls StartRefresh or SendRequest; the request comes back through
 * OnRequestFinished, which hands the parsed tree to HandleResponse. A subclass takes an answer by
 * calling AcceptResponse, while an error or a refused answer ends in the failed event. Hub and
 * store are reached through the manager and may be absent, so their users check for null.
 */
#include "CommunityService.h"

#include <cctype>
#include <cstdio>

#include "CommunityConfig.h"
#include "CommunityRequestSigner.h"
#include "CommunityServiceManager.h"
#include "NuvDigest.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvTime.h"
#include "OnlineServicesRequest.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirSystemEvents.h"

namespace {

// One clock for the whole process: an override reaches all services at once, and null means the
// engine's calendar clock.
CommunityService::WallClock g_wallClock = nullptr;

}  // namespace

CommunityService::CommunityService(const char* name, CommunityServiceManager* manager, int enabled,
                                   float updatePeriod)
    : m_name(name), m_manager(manager), m_enabled(enabled), m_updatePeriod(updatePeriod) {
    m_baseURL = CommunityConfig::Get().baseAddress;
    m_baseURL += CommunityConfig::kApiPath;
}

QirEventsManager* CommunityService::Hub() const {
    return m_manager ? m_manager->GetHub() : nullptr;
}

QirProfileStore* CommunityService::Store() const {
    return m_manager ? m_manager->GetStore() : nullptr;
}

// The service name is part of the stored key, so "updated" of daily_goal_service lives under
// "service_daily_goal_service_updated". Changing a name or suffix loses the values already saved
// under the old key.
NuvString CommunityService::Key(const char* suffix) const {
    NuvString key;
    NuvString::Format(key, "service_%s_%s", m_name.c_str(), suffix);
    return key;
}

void CommunityService::DeclareProfileValues() {
    QirProfileStore* store = Store();
    if (!store) return;
    store->RegisterBool(Key("updated"), false, 4);
    store->RegisterFloat(Key("last_update_time"), 0.0f, 4);
    store->RegisterInt64(Key("last_update_wallclock"), 0, 4);
}

void CommunityService::LoadFromProfile() {
    QirProfileStore* store = Store();
    if (!store) return;
    m_updated = store->GetBool(Key("updated"));
    m_lastUpdateTime = store->GetFloat(Key("last_update_time"));
    m_lastUpdateWallClock = store->GetInt64(Key("last_update_wallclock"));
}

void CommunityService::SaveToProfile() {
    QirProfileStore* store = Store();
    if (!store) return;
    store->SetBool(Key("updated"), m_updated);
    store->SetFloat(Key("last_update_time"), m_lastUpdateTime);
    store->SetInt64(Key("last_update_wallclock"), m_lastUpdateWallClock);
}

// Takes both clocks at the same moment. GetSecondsLeft measures only from the calendar value,
// since the engine seconds mean nothing after a restart.
void CommunityService::MarkUpdated() {
    m_lastUpdateTime = NuvTimeGetSeconds();
    m_lastUpdateWallClock = GetWallClock();
    m_updated = true;
}

void CommunityService::SetWallClock(WallClock clock) {
    g_wallClock = clock;
}

int64_t CommunityService::GetWallClock() {
    return g_wallClock ? g_wallClock() : NuvTimeGetWallClock();
}

int64_t CommunityService::GetSecondsLeft(int periodSeconds) const {
    // The engine clock restarts with the process, so the period is measured
    // on the calendar; a record without calendar time has nothing left.
    if (m_lastUpdateWallClock <= 0) return 0;
    // With an answer at 1000 and a period of 600, a clock at 1300 gives 300 and one at 1700 gives
    // -100. The result is not clamped, so callers compare it with zero. The sum is made in 64
    // bits.
    return m_lastUpdateWallClock + periodSeconds - GetWallClock();
}

bool CommunityService::FormatTimeLeft(int periodSeconds, bool requireUpdated, NuvString& out) const {
    const int64_t left = GetSecondsLeft(periodSeconds);
    if ((requireUpdated && !m_updated) || left <= 0) {
        out = "[ID_COMMUNITY_MENU_EXPIRED]";
        return false;
    }
    // Hours do not roll over into days: 3725 seconds read "01:02:05" and 90000 read "25:00:00".
    const int64_t hours = left / 3600;
    NuvString::Format(out, "%02d:%02d:%02d", int(hours), int((left / 60) % 60), int(left % 60));
    return true;
}

void CommunityService::StartRefresh(const NuvString& url) {
    QirEventsManager* hub = Hub();
    if (hub) hub->CommunityRequestStarted.Fire(this);
    if (!QirIsNetworkReachable()) {
        if (hub) hub->CommunityRequestFailed.Fire(this, NuvString("[ID_COMMUNITY_INFO_OFFLINE]"));
        return;
    }
    // Cleared only after the offline check, so a refresh tried without a network keeps the last
    // answer's state. From here until an accepted answer, FormatTimeLeft with requireUpdated
    // reports the period as expired.
    m_updated = false;
    SendRequest(url);
}

void CommunityService::OnRequestFinished(OnlineServicesRequestBase* request, const NuvParseTree* tree,
                                         const NuvString& error, const NuvString& detail) {
    QirEventsManager* hub = Hub();
    if (!error.empty()) {
        // A refused post or contribution is a game that did not count: said
        // on stderr as well as on the hub.
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
               "%s: the community backend did not take the request (%s: %s)", m_name.c_str(), error.c_str(),
               detail.c_str());
        if (hub) hub->CommunityRequestFailed.Fire(this, detail);
    } else if (!tree || !HandleResponse(*tree)) {
        // No document, or one the subclass refused: the event carries an empty text because there
        // is no error detail to show.
        if (hub) hub->CommunityRequestFailed.Fire(this, NuvString());
    }
    // Last step, and a handover rather than a delete: this call is the request's own completion,
    // so the object must outlive it.
    if (m_manager) m_manager->AddFinishedRequest(request);
}

void CommunityService::AcceptResponse() {
    // The stamp comes before the save so that the stored state includes it, and both come before
    // the events so that listeners read the new state. SaveToProfile is virtual and writes the
    // subclass's keys too, so a subclass must have set all its fields before calling this.
    MarkUpdated();
    SaveToProfile();
    if (QirEventsManager* hub = Hub()) hub->CommunityRequestCompleted.Fire(this);
    QirSystemEvents::Offer("on_community_info_updated");
}

// ---------------------------------------------------------------------------
// Response fields

int64_t ParseLeadingInteger(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Collected unsigned, so an overlong number wraps instead of overflowing a signed type.
    // Reading stops at the first character that is no digit: "42abc" gives 42, and "+-5" gives 0
    // because only one sign is taken.
    uint64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) value = value * 10 + uint64_t(*text++ - '0');
    return negative ? int64_t(0 - value) : int64_t(value);
}

bool GetResponseString(const NuvParseTreeNode* object, const char* name, NuvString& out) {
    const NuvParseTreeNode* field = object ? object->FindChild(name) : nullptr;
    if (!field) return false;
    out = NuvString(field->GetText(), size_t(field->GetTextLength()));
    return true;
}

bool GetResponseInt(const NuvParseTreeNode* object, const char* name, int& out) {
    const NuvParseTreeNode* field = object ? object->FindChild(name) : nullptr;
    if (!field) return false;
    // Only a missing field fails. A field whose text is no number still succeeds and yields 0.
    out = int(ParseLeadingInteger(field->GetText()));
    return true;
}

bool GetResponseInt64(const NuvParseTreeNode* object, const char* name, int64_t& out) {
    const NuvParseTreeNode* field = object ? object->FindChild(name) : nullptr;
    if (!field) return false;
    out = ParseLeadingInteger(field->GetText());
    return true;
}

const NuvParseTreeNode* FindResponseObject(const NuvParseTree& tree) {
    const NuvParseTreeNode* root = tree.GetRoot();
    return root ? root->FindChild("ResponseObject") : nullptr;
}

// ---------------------------------------------------------------------------
// Signer

NuvString ComputeRequestSignature(const NuvString& text, const char* salt, const char* key) {
    return CommunityRequestSigner::Sign(text, salt, key);
}

NuvString ComputeRequestSignature(const NuvString& text) {
    const CommunityConfig& config = CommunityConfig::Get();
    return ComputeRequestSignature(text, config.salt.c_str(), config.key.c_str());
}

void CommunityService::SendRequest(const NuvString& url) {
    auto* request = new OnlineServicesRequest<CommunityService>(this, &CommunityService::OnRequestFinished);
    // Listed as pending before Send, so that a completion finds the request there and moves it.
    // Added afterwards, a request that had already finished would stand in both lists and be
    // deleted twice.
    if (m_manager) m_manager->AddPendingRequest(request);
    request->Send(url, m_manager ? &m_manager->GetTrustedHosts() : nullptr);
}
