#pragma once
// What the three community services share: the refresh through a signed GET
// to the community backend, the "updated" state with its time, the hub's
// community events and the profile keys of the state.
//
//     service->RequestUpdate();      // started event, then a request or (offline) a failed event
//     ... the answer reaches HandleResponse, then the info-updated or failed event
//
// A service's data live in the profile store; each subclass declares, loads
// and saves its own keys after the base's. Main thread only.

#include <cstdint>

#include "NuvString.h"

class CommunityServiceManager;
class NuvParseTree;
class NuvParseTreeNode;
class OnlineServicesRequestBase;
class QirEventsManager;
class QirProfileStore;

class CommunityService {
public:
    CommunityService(const char* name, CommunityServiceManager* manager, int enabled, float updatePeriod);
    virtual ~CommunityService() = default;
    CommunityService(const CommunityService&) = delete;
    CommunityService& operator=(const CommunityService&) = delete;

    virtual void RequestUpdate() {}
    virtual void DeclareProfileValues();
    virtual void LoadFromProfile();
    virtual void SaveToProfile();
    // Takes an answer's document; false when it is not accepted.
    virtual bool HandleResponse(const NuvParseTree& tree) = 0;

    // The completion of a request of this service (see the refresh steps).
    void OnRequestFinished(OnlineServicesRequestBase* request, const NuvParseTree* tree,
                           const NuvString& error, const NuvString& detail);

    void MarkUpdated();
    const NuvString& GetName() const { return m_name; }
    bool IsEnabled() const { return m_enabled != 0; }
    bool IsUpdated() const { return m_updated; }
    float GetLastUpdateTime() const { return m_lastUpdateTime; }
    // Calendar seconds of the last accepted answer; 0 when none is known.
    int64_t GetLastUpdateWallClock() const { return m_lastUpdateWallClock; }
    const NuvString& GetBaseURL() const { return m_baseURL; }
    void SetBaseURL(const NuvString& url) { m_baseURL = url; }
    CommunityServiceManager* GetManager() const { return m_manager; }

    // Seconds left of a period of the given length that began with the last
    // accepted answer, by the calendar clock; 0 or less once it is over. A
    // profile that predates the calendar time has nothing left.
    int64_t GetSecondsLeft(int periodSeconds) const;
    // "%02d:%02d:%02d" of the seconds left, or "[ID_COMMUNITY_MENU_EXPIRED]"
    // (false) when nothing is left or, with requireUpdated, when the last
    // request failed.
    bool FormatTimeLeft(int periodSeconds, bool requireUpdated, NuvString& out) const;

    // The calendar clock the services read (seconds since 1970); tests set
    // their own, null restores the system's.
    using WallClock = int64_t (*)();
    static void SetWallClock(WallClock clock);
    static int64_t GetWallClock();

protected:
    // The common refresh: the started event, the offline check, updated
    // cleared, then the GET of the URL.
    void StartRefresh(const NuvString& url);
    // The GET of the URL without the started event (posts and contributions).
    void SendRequest(const NuvString& url);
    // After an accepted answer: marked updated, saved, info-updated event and
    // the system event for the menu scripts.
    void AcceptResponse();
    QirEventsManager* Hub() const;
    QirProfileStore* Store() const;
    NuvString Key(const char* suffix) const;

    NuvString m_name;
    bool m_updated = false;
    float m_lastUpdateTime = 0.0f;
    int64_t m_lastUpdateWallClock = 0;
    CommunityServiceManager* m_manager;
    NuvString m_baseURL;
    int m_enabled;
    float m_updatePeriod;
};

// Response fields: the first child of the object node with the name; false
// (output unchanged) when there is none. Numbers are read from the start of
// the text like the C library's atoi: blanks, a sign, then digits.
bool GetResponseString(const NuvParseTreeNode* object, const char* name, NuvString& out);
bool GetResponseInt(const NuvParseTreeNode* object, const char* name, int& out);
bool GetResponseInt64(const NuvParseTreeNode* object, const char* name, int64_t& out);
// The leading decimal number of a text (0 without digits).
int64_t ParseLeadingInteger(const char* text);
// The "ResponseObject" node under the document's top object, or null.
const NuvParseTreeNode* FindResponseObject(const NuvParseTree& tree);

// The signed query: base64 of (text + md5hex(text + salt)) XORed with the
// scramble key, both from the community configuration.
NuvString ComputeRequestSignature(const NuvString& text);
NuvString ComputeRequestSignature(const NuvString& text, const char* salt, const char* key);
