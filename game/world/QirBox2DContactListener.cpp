/*
 * Passes Box2D's begin and end contact notices on to a list of registered listeners, which it does
 * not own.
 */
#include "QirBox2DContactListener.h"

#include <algorithm>

#include "NuvMem.h"

QirBox2DContactListener::QirBox2DContactListener() : m_listeners(NuvMemGetHeapOfPointerOrCurrent(this)) {}

void QirBox2DContactListener::AddListener(b2ContactListener* listener) {
    if (listener) m_listeners.push_back(listener);
}

void QirBox2DContactListener::RemoveListener(b2ContactListener* listener) {
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) m_listeners.erase(it);
}

void QirBox2DContactListener::BeginContact(b2Contact* contact) {
    // Walks the live list, so a listener must not add or remove listeners from inside its notice.
    for (b2ContactListener* listener : m_listeners) listener->BeginContact(contact);
}

void QirBox2DContactListener::EndContact(b2Contact* contact) {
    for (b2ContactListener* listener : m_listeners) listener->EndContact(contact);
}
