/*
 * Turns the reachability probe's flags into a stored yes or no and an event. Poll runs the probe,
 * whose callback enters through OnFlags with the observer as its context and goes on to Update.
 * Creation sets the callback before it schedules and polls the probe, and one shared pointer holds
 * the observer. While that pointer is null, polling does nothing and the query answers false.
 */
#include "QirReachabilityObserver.h"

#include "NuvLog.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"

namespace {

// A well-known public web host; only the machine's routes are read for it.
constexpr const char* kProbeHost = "www.debian.org";

class QirReachabilityObserver {
public:
    explicit QirReachabilityObserver(QirEventsManager* hub) : m_hub(hub), m_probe(kProbeHost) {
        if (m_probe.SetCallback(&OnFlags, this)) m_probe.Schedule();
        m_probe.Poll();
    }

    void Poll() { m_probe.Poll(); }
    bool IsReachable() const { return m_reachable; }

private:
    static void OnFlags(uint32_t flags, void* context) {
        static_cast<QirReachabilityObserver*>(context)->Update(flags);
    }

    void Update(uint32_t flags) {
        m_reachable = QirLinuxReachability::IsReachable(flags);
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirReachabilityObserver: %s",
               m_reachable ? "reachable" : "not reachable");
        // With no hub to be found the event is dropped, but m_reachable already holds the new
        // status, so later queries still answer correctly.
        QirEventsManager* hub = m_hub;
        if (!hub) {
            QirApplication* application = QirApplication::Get();
            hub = application ? application->m_eventsManager : nullptr;
        }
        if (hub) hub->NetworkReachabilityChanged.Fire();
    }

    QirEventsManager* m_hub;
    QirLinuxReachability m_probe;
    bool m_reachable = false;
};

QirReachabilityObserver* g_observer = nullptr;

}  // namespace

void QirCreateReachabilityObserver(QirEventsManager* hub) {
    if (!g_observer) g_observer = new QirReachabilityObserver(hub);
}

void QirReleaseReachabilityObserver() {
    delete g_observer;
    g_observer = nullptr;
}

void QirPollReachabilityObserver() {
    if (g_observer) g_observer->Poll();
}

bool QirIsNetworkReachable() {
    return g_observer && g_observer->IsReachable();
}
