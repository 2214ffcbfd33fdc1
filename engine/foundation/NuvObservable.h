#pragma once

#include <cstddef>
#include "NuvVector.h"

template <typename T>
class NuvObservable;

// Receiver of messages broadcast by a NuvObservable of the same message type.
template <typename T>
class NuvObserver {
public:
    virtual ~NuvObserver() = default;

    // sender is the observable that is notifying; message is the broadcast record.
    virtual void OnNotify(NuvObservable<T>* sender, const T& message) = 0;
};

// Broadcasts messages to registered observers in registration order. Observers
// may add or remove observers (themselves included) while being notified.
template <typename T>
class NuvObservable {
public:
    NuvObservable() = default;
    NuvObservable(const NuvObservable&) = delete;
    NuvObservable& operator=(const NuvObservable&) = delete;

    // Appends the observer; the same observer may be registered more than once.
    void AddObserver(NuvObserver<T>* observer) { m_observers.push_back(observer); }

    // Erases the first entry equal to observer; nothing when it is absent.
    void RemoveObserver(NuvObserver<T>* observer) {
        for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
            if (*it == observer) {
                m_observers.erase(it);
                return;
            }
        }
    }

    void Notify(const T& message) {
        std::size_t i = 0;
        while (i < m_observers.size()) {
            NuvObserver<T>* called = m_observers[i];
            called->OnNotify(this, message);
            if (i >= m_observers.size()) break;
            // If the called observer (or one before it) detached, the next
            // observer has moved into slot i and is called next.
            if (m_observers[i] == called) ++i;
        }
    }

    std::size_t GetObserverCount() const { return m_observers.size(); }
    // The observer at a position of the notification order, or null.
    NuvObserver<T>* GetObserverAt(std::size_t index) const {
        return index < m_observers.size() ? m_observers[index] : nullptr;
    }

protected:
    void ReserveObservers(std::size_t count) { m_observers.reserve(count); }

private:
    NuvVector<NuvObserver<T>*> m_observers;
};
