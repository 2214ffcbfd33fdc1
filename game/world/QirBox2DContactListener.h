#pragma once
// Hands Box2D's begin and end contact notices to every registered listener,
// in registration order. The game registers none today: the unicorn finds
// what it meets through ray casts.

#include <box2d/box2d.h>

#include "NuvVector.h"

class QirBox2DContactListener : public b2ContactListener {
public:
    QirBox2DContactListener();
    ~QirBox2DContactListener() override = default;

    // A listener is called once per registration; Remove takes the first match.
    void AddListener(b2ContactListener* listener);
    void RemoveListener(b2ContactListener* listener);
    int GetListenerCount() const { return (int)m_listeners.size(); }

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

private:
    NuvVector<b2ContactListener*> m_listeners;
};
