#pragma once
// One GET of a community service in flight: the store's JSON connection and
// the service it answers to. The completion goes to the service's handler;
// the manager deletes finished requests in the next late update, never inside
// the completion.

#include "NuvStoreConnectionDelegate.h"
#include "NuvString.h"
#include "NuvTime.h"
#include "NuvVector.h"

class NuvStoreJSONConnection;

class OnlineServicesRequestBase : public NuvStoreConnectionDelegate {
public:
    OnlineServicesRequestBase() = default;
    ~OnlineServicesRequestBase() override;
    OnlineServicesRequestBase(const OnlineServicesRequestBase&) = delete;
    OnlineServicesRequestBase& operator=(const OnlineServicesRequestBase&) = delete;

    // Makes the connection, which sends the GET at once.
    void Send(const NuvString& url, const NuvVector<NuvString>* trustedHosts);
    const NuvTime& GetStartTime() const { return m_startTime; }
    const NuvString& GetURL() const { return m_url; }

protected:
    NuvStoreJSONConnection* m_connection = nullptr;  // owned
    NuvTime m_startTime{};
    NuvString m_url;
    bool m_finished = false;
};

template <class T>
class OnlineServicesRequest : public OnlineServicesRequestBase {
public:
    using Callback = void (T::*)(OnlineServicesRequestBase*, const NuvParseTree*, const NuvString&,
                                 const NuvString&);
    OnlineServicesRequest(T* service, Callback callback) : m_service(service), m_callback(callback) {}

    // Only the first completion counts (an error status may be followed by
    // the transfer's own end).
    void OnConnectionFinished(const NuvParseTree* tree, const NuvString& error,
                              const NuvString& detail) override {
        if (m_finished) return;
        m_finished = true;
        (m_service->*m_callback)(this, tree, error, detail);
    }

private:
    T* m_service;  // borrowed
    Callback m_callback;
};
