#pragma once
// Adds (add true) or removes a member handler of an event, so that a class
// subscribes and unsubscribes through one list:
//
//     void Subscribe(bool add) { LinkEvent(add, hub->UnicornDied, this, &Me::OnUnicornDied); }

template <class E, class C, class M>
void LinkEvent(bool add, E& event, C* object, M method) {
    if (add)
        event.AddMethod(object, method);
    else
        event.RemoveMethod(object, method);
}
