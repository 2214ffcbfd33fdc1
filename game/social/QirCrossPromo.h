#pragma once
// Cross-promotion: once per start and on every return to the foreground the
// studio's promotion server is asked which page to show; a page it names is
// loaded in a web view and shown over the game once loaded and not paused.
// When the player has closed it, its id and the time go to the profile
// ("xp_last_id", "xp_last_date") and with the next request.
//
//     QirCrossPromo promo(hub, profileStore, QirServiceEndpoints::GetBaseAddress());
//     promo.OnSessionStart();  promo.Pause();   // at start-up: asked, not shown
//     ... every frame: promo.LateUpdate();
//
// Nothing is asked without a network (QirIsNetworkReachable), nor of a
// server whose address is not https (the request names the device). Only an
// https page address is shown: an answer naming any other scheme is logged
// and dropped. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "NuvHttpTransfer.h"
#include "NuvString.h"

class NuvNamedValueList;
class QirEventsManager;
class QirProfileStore;
class QirWebView;

class QirCrossPromo : public NuvHttpTransferListener {
public:
    // Subscribes to the hub's profile-declare, background and foreground
    // events (before the profile store loads). The store is borrowed.
    QirCrossPromo(QirEventsManager* hub, QirProfileStore* store, const NuvString& server);
    ~QirCrossPromo() override;
    QirCrossPromo(const QirCrossPromo&) = delete;
    QirCrossPromo& operator=(const QirCrossPromo&) = delete;

    // The server's base address ("https://host:port"), for the next request.
    void SetServer(const NuvString& server) { m_server = server; }
    const NuvString& GetServer() const { return m_server; }

    // The application's parameters ("device_type", "device", "bundleversionlong",
    // "app_version", "osversion") and screen size in pixels; none: "unknown" and 0.
    void SetDevice(const NuvNamedValueList* parameters, int width, int height);

    void RegisterProfileKeys();
    void OnSessionStart();
    void OnForeground();
    void OnBackground() {}
    void Pause() { m_paused = true; }
    void Resume() { m_paused = false; }
    void LateUpdate();

    NuvString BuildRequestURL() const;
    bool IsPaused() const { return m_paused; }
    bool IsPageShown() const { return m_shown; }
    bool IsRequesting() const { return m_downloader != nullptr; }
    QirWebView* GetWebView() const { return m_webView.get(); }
    int GetLastId() const { return m_lastId; }
    const NuvString& GetPageURL() const { return m_pageURL; }

    // The application's promotion, or null.
    static QirCrossPromo* Get();
    // Letters and digits stay; every other byte becomes %XX (upper case).
    static NuvString UrlEncode(const char* text);

    // The HTTP transfer's answers.
    void OnHttpResponse(long status, int64_t contentLength) override;
    void OnHttpData(const char* bytes, size_t count) override;
    void OnHttpFailed(const NuvString& description, const NuvString& url) override;
    void OnHttpFinished() override;

private:
    void SendRequest();
    void CloseRequest();
    void OnResponse();
    const char* Parameter(const char* name, const char* fallback = nullptr) const;

    bool m_paused = false;
    bool m_shown = false;
    std::unique_ptr<QirWebView> m_webView;
    std::unique_ptr<NuvHttpTransfer> m_downloader;
    QirEventsManager* m_hub;
    QirProfileStore* m_store;
    std::string m_response;
    int m_lastId = 0;
    NuvString m_pageURL;
    NuvString m_server;
    const NuvNamedValueList* m_parameters = nullptr;
    int m_width = 0;
    int m_height = 0;
};
