/*
 * The receiver runs inside Offer, after the log line, and the event list it gets lives only for
 * that call.
 */
#include "QirSystemEvents.h"

#include "NuvLog.h"

namespace {
QirSystemEvents::Receiver g_receiver = nullptr;
}  // namespace

void QirSystemEvents::Offer(const char* name) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "system event %s", name);
    if (!g_receiver) return;
    NuvNamedValueList event;
    event.SetValue("system_event", NuvString(name));
    g_receiver(event);
}

void QirSystemEvents::SetReceiver(Receiver receiver) {
    g_receiver = receiver;
}
