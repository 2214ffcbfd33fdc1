// System events offered to the window system ("system_event" = name), for
// screens that refresh on them. Until a receiver is set the events are only
// logged.
//
//     QirSystemEvents::Offer("facebook_state");
//     QirSystemEvents::SetReceiver(&WindowSystemReceives);   // window system, tests
#pragma once

#include "NuvNamedValueList.h"

class QirSystemEvents {
public:
    typedef void (*Receiver)(const NuvNamedValueList& event);

    // Main thread.
    static void Offer(const char* name);
    // Null leaves the events to the log.
    static void SetReceiver(Receiver receiver);
};
