/*
 * Maps fixtures and joints to the observers that watch them and passes on Box2D's goodbye for one
 * to its observers. Both kinds share the same two templates, with one map for each kind. Observers
 * are held as bare pointers, so one that goes away must call Unwatch first.
 */
#include "QirBox2DDestructionListener.h"

#include <algorithm>

namespace {

template <class Key>
void Notify(std::map<Key*, std::vector<QirBox2DDestructionObserver*>>& entries, Key* key,
            void (QirBox2DDestructionObserver::*notice)(Key*)) {
    auto it = entries.find(key);
    if (it == entries.end()) return;
    if (it->second.empty()) {
        entries.erase(it);
        return;
    }
    // The key is gone for good once Box2D says goodbye: notify a copy, then
    // forget the entry so a later object at the same address starts clean.
    const std::vector<QirBox2DDestructionObserver*> observers = it->second;
    // Erased before the calls, so an observer may call Watch or Unwatch from its notice without
    // upsetting this lookup. An observer unwatched by an earlier one in the same round is still
    // called, because the copy still holds it.
    entries.erase(it);
    for (QirBox2DDestructionObserver* observer : observers) (observer->*notice)(key);
}

template <class Map>
void RemoveObserver(Map& entries, QirBox2DDestructionObserver* observer) {
    for (auto& entry : entries) {
        auto& list = entry.second;
        // Takes out all of the observer's registrations, also when it watched the same key twice.
        list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    }
}

}  // namespace

void QirBox2DDestructionListener::Watch(b2Fixture* fixture, QirBox2DDestructionObserver* observer) {
    if (fixture && observer) m_fixtures[fixture].push_back(observer);
}

void QirBox2DDestructionListener::Watch(b2Joint* joint, QirBox2DDestructionObserver* observer) {
    if (joint && observer) m_joints[joint].push_back(observer);
}

void QirBox2DDestructionListener::Unwatch(QirBox2DDestructionObserver* observer) {
    RemoveObserver(m_fixtures, observer);
    RemoveObserver(m_joints, observer);
}

void QirBox2DDestructionListener::SayGoodbye(b2Joint* joint) {
    Notify(m_joints, joint, &QirBox2DDestructionObserver::OnJointDestroyed);
}

void QirBox2DDestructionListener::SayGoodbye(b2Fixture* fixture) {
    Notify(m_fixtures, fixture, &QirBox2DDestructionObserver::OnFixtureDestroyed);
}
