/*
 * Asks a promotion server which web page to show, preloads that page and puts it over the game
 * once it is ready. OnSessionStart and OnForeground start a request; the transfer's callbacks
 * gather the reply in m_response, and OnResponse turns it into a preloading web view. LateUpdate,
 * meant to run every frame, shows the view and later records its id and time in the profile, where
 * BuildRequestURL reads them for the next request. CloseRequest resets the view, the transfer and
 * m_shown together.
 */
#include "QirCrossPromo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvNamedValueList.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "NuvTime.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirWebView.h"

namespace {

constexpr const char* kShortCode = "zov2";
constexpr float kRequestTimeout = 20.0f;
constexpr size_t kMaxResponseBytes = 64 * 1024;
const NuvString kLastIdKey("xp_last_id");
const NuvString kLastDateKey("xp_last_date");
const NuvString kSessionsKey("sessions_count");

QirCrossPromo* g_instance = nullptr;

// System clock time, because the value is stored in the profile and must still mean something in a
// later run, which a steady clock does not promise.
int64_t WallClockMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Tests the node itself first, so a reply whose root is already the wanted node is found too. A
// null node gives null.
const NuvParseTreeNode* FindDeep(const NuvParseTreeNode* node, const char* name) {
    if (!node) return nullptr;
    if (node->GetName() == name) return node;
    return node->FindChild(name);
}

}  // namespace

QirCrossPromo::QirCrossPromo(QirEventsManager* hub, QirProfileStore* store, const NuvString& server)
    : m_hub(hub), m_store(store), m_server(server) {
    if (!g_instance) g_instance = this;
    // Without a hub the owner has to call the handlers itself. With one, the hub must outlive this
    // object, since the destructor unsubscribes through the same pointer.
    if (!m_hub) return;
    m_hub->ProfileDeclareKeys.AddMethod(this, &QirCrossPromo::RegisterProfileKeys);
    m_hub->ApplicationDidEnterBackground.AddMethod(this, &QirCrossPromo::OnBackground);
    m_hub->ApplicationWillEnterForeground.AddMethod(this, &QirCrossPromo::OnForeground);
}

QirCrossPromo::~QirCrossPromo() {
    if (g_instance == this) g_instance = nullptr;
    CloseRequest();
    if (!m_hub) return;
    m_hub->ProfileDeclareKeys.RemoveMethod(this, &QirCrossPromo::RegisterProfileKeys);
    m_hub->ApplicationDidEnterBackground.RemoveMethod(this, &QirCrossPromo::OnBackground);
    m_hub->ApplicationWillEnterForeground.RemoveMethod(this, &QirCrossPromo::OnForeground);
}

QirCrossPromo* QirCrossPromo::Get() {
    return g_instance;
}

void QirCrossPromo::SetDevice(const NuvNamedValueList* parameters, int width, int height) {
    // Only the pointer is kept, so the list must stay alive as long as requests are built.
    m_parameters = parameters;
    m_width = width;
    m_height = height;
}

void QirCrossPromo::RegisterProfileKeys() {
    if (!m_store) return;
    m_store->RegisterInt(kLastIdKey, 0, 4);
    m_store->RegisterInt64(kLastDateKey, 0, 4);
    m_store->RegisterInt(kSessionsKey, 0, 4);
}

void QirCrossPromo::OnSessionStart() {
    if (m_store) {
        m_lastId = m_store->HasKey(kLastIdKey) ? m_store->GetInt(kLastIdKey) : 0;
        // Counted before SendRequest, so the number sent includes the session that is just
        // starting.
        if (m_store->HasKey(kSessionsKey)) m_store->SetInt(kSessionsKey, m_store->GetInt(kSessionsKey) + 1);
        m_store->Save();
    }
    SendRequest();
}

NuvString QirCrossPromo::UrlEncode(const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    NuvString out;
    // Unsigned bytes keep the table index in range: 0xC3 shifts to 12, where a negative char would
    // index before the table. A space (0x20) becomes "%20" and "9.1" becomes "9%2E1"; null gives
    // an empty string.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) {
            out += char(*c);
        } else {
            const char escaped[4] = {'%', kHex[*c >> 4], kHex[*c & 15], 0};
            out += escaped;
        }
    }
    return out;
}

const char* QirCrossPromo::Parameter(const char* name, const char* fallback) const {
    const NuvNamedValue* value = m_parameters ? m_parameters->GetNamedValue(name) : nullptr;
    if (value) {
        // One buffer per thread backs the returned pointer, and the next call that finds a value
        // overwrites it, so callers must copy the text at once.
        static thread_local NuvString text;
        text = value->GetAsString();
        return text.c_str();
    }
    return fallback;
}

NuvString QirCrossPromo::BuildRequestURL() const {
    QirProfileStore* store = m_store;
    const int sessions = store && store->HasKey(kSessionsKey) ? store->GetInt(kSessionsKey) : 0;
    const int lastId = store && store->HasKey(kLastIdKey) ? store->GetInt(kLastIdKey) : 0;
    const float secondsSinceLast = store && store->HasKey(kLastDateKey)
                                       ? float(double(store->GetInt64(kLastDateKey)) * 0.000001)
                                       : float(double(WallClockMicroseconds()) * 0.000001);
    const NuvString platform(Parameter("device_type", "unknown"));
    const NuvString hardware = UrlEncode(Parameter("device", "unknown"));
    // The inner call runs first and may return the shared buffer. If the outer one finds
    // "bundleversionlong", it overwrites that buffer and returns it; if not, the buffer still
    // holds the app version.
    const NuvString version(Parameter("bundleversionlong", Parameter("app_version", "unknown")));
    const NuvString osVersion = UrlEncode(Parameter("osversion", "unknown"));
    char query[1024];
    std::snprintf(query, sizeof query,
                  "?games[]=%s&sessions=%d&last_id=%d&platform=%s&hardware=%s&version=%s&resolution=%dx%d"
                  "&seconds_since_last=%f&os_version=%s&xpromo_version=2",
                  kShortCode, sessions, lastId, platform.c_str(), hardware.c_str(), version.c_str(), m_width,
                  m_height, secondsSinceLast, osVersion.c_str());
    NuvString url = m_server;
    url += "/xpromo/";
    url += query;
    return url;
}

void QirCrossPromo::SendRequest() {
    if (!QirIsNetworkReachable()) return;
    // The request carries the device's type, system version and session
    // count: never in the clear.
    if (!NuvString::StartsWith(m_server, NuvString("https://"), 1)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
               "QirCrossPromo: the server \"%s\" is not https; nothing asked", m_server.c_str());
        return;
    }
    const NuvString url = BuildRequestURL();
    m_downloader = std::make_unique<NuvHttpTransfer>(this);
    m_response.clear();
    // A transfer that could not start is dropped again, so IsRequesting does not report it.
    if (!QirWebView::StartTransfer(*m_downloader, url, kRequestTimeout, true)) m_downloader.reset();
}

void QirCrossPromo::OnHttpResponse(long, int64_t) {
    m_response.clear();
}

void QirCrossPromo::OnHttpData(const char* bytes, size_t count) {
    if (m_response.size() + count <= kMaxResponseBytes) m_response.append(bytes, count);
}

void QirCrossPromo::OnHttpFailed(const NuvString& description, const NuvString&) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirCrossPromo: no answer (%s)", description.c_str());
}

void QirCrossPromo::OnHttpFinished() {
    OnResponse();
}

void QirCrossPromo::OnResponse() {
    if (m_response.empty()) return;
    NuvParseTree tree;
    NuvStreamMemory stream(m_response.data(), m_response.size(), m_response.size(), -1);
    NuvJSONFlexParser::Parse(&stream, &tree, -1);
    const NuvParseTreeNode* answer = FindDeep(tree.GetRoot(), "ResponseObject");
    const NuvParseTreeNode* id = answer ? answer->FindChild("id") : nullptr;
    const NuvParseTreeNode* url = answer ? answer->FindChild("url") : nullptr;
    if (!id || !url) return;
    const NuvString page(url->GetText());
    if (!NuvString::StartsWith(page, NuvString("https://"), 0)) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "QirCrossPromo: the page \"%s\" is not https; not shown",
               page.c_str());
        return;
    }
    m_pageURL = page;
    m_lastId = std::atoi(id->GetText());
    m_webView = std::make_unique<QirWebView>(m_pageURL);
    // The promotion's words come from the game's string tables by its id,
    // in the player's language, where the tables know it.
    NuvString keys;
    // Id 12 gives the key "XPROMO_12". An id text that does not start with a number became 0 in
    // atoi and gives "XPROMO_0".
    NuvString::Format(keys, "XPROMO_%d", m_lastId);
    m_webView->SetTextKeys(keys);
    m_webView->Preload();
}

void QirCrossPromo::OnForeground() {
    // A page that has finished loading is kept, whether shown or still waiting. One still loading
    // is dropped with its transfer and asked for afresh.
    if (m_webView && !m_webView->IsLoading()) return;
    CloseRequest();
    SendRequest();
}

void QirCrossPromo::CloseRequest() {
    m_downloader.reset();
    m_webView.reset();
    m_shown = false;
}

void QirCrossPromo::LateUpdate() {
    // While paused, a loaded page is neither shown nor recorded; it waits for Resume.
    if (m_paused || !m_webView) return;
    if (m_webView->IsShown()) {
        // Dropping the view first makes the next frame return early, so the page is recorded once.
        // CloseRequest leaves m_lastId alone, so it still names this page below.
        CloseRequest();
        if (m_store) {
            if (!m_store->HasKey(kLastDateKey)) m_store->RegisterInt64(kLastDateKey, 0, 4);
            if (!m_store->HasKey(kLastIdKey)) m_store->RegisterInt(kLastIdKey, 0, 4);
            m_store->SetInt(kLastIdKey, m_lastId);
            m_store->SetInt64(kLastDateKey, WallClockMicroseconds());
        }
        return;
    }
    // m_shown keeps Show from being called again every frame; CloseRequest clears it for the next
    // page.
    if (!m_shown && !m_webView->IsLoading()) {
        m_webView->Show();
        m_shown = true;
    }
}
