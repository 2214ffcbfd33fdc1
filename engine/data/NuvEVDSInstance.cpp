/*
 * Moves a clock along a container's list of events and calls the listener for the events it
 * passes. Update hands the step to Advance, which takes a waiting seek or adds the scaled step,
 * then walks m_EventIndex through the events in the playing direction. Seek, and SetReverse during
 * an update, leave a request behind that Update carries out. The container is looked up again
 * after a listener call whenever it is still needed, because the listener may free it.
 */
#include "NuvEVDSInstance.h"

#include "NuvEVDSContainer.h"
#include "NuvHandleManager.h"

NuvEVDSInstance::NuvEVDSInstance(NuvEVDSContainer* container, NuvEVDSListener* listener)
    : m_Listener(listener) {
    if (container) {
        m_ContainerHandle = container->GetHandle();
        m_ContainerHandles = container->GetHandleManager();
    }
}

NuvEVDSContainer* NuvEVDSInstance::GetContainer() const {
    if (!m_ContainerHandles) return nullptr;
    return NuvCast<NuvEVDSContainer>(m_ContainerHandles->Resolve(m_ContainerHandle));
}

void NuvEVDSInstance::Reset() {
    m_Time = 0.0f;
    m_Speed = 0.0f;
    m_EventIndex = 0;
    m_PendingSeek = -1.0f;
    m_SuppressEvents = 0;  // belongs to the dropped seek
    m_Reverse = 0;
    NuvEVDSContainer* container = GetContainer();
    if (!container) return;
    while ((size_t)m_EventIndex < container->m_Events.size() &&
           container->m_Events[(size_t)m_EventIndex].m_Time <= 0.0f) {
        if (m_Listener) {
            m_Listener->OnEvent(&container->m_Events[(size_t)m_EventIndex], this);
            // The listener may have freed the container.
            container = GetContainer();
            if (!container) return;
        }
        ++m_EventIndex;
    }
    m_Speed = 1.0f;
    if (m_Listener) m_Listener->OnUpdated(this);
}

void NuvEVDSInstance::Seek(float time, bool reportEvents) {
    // A negative value stands for no waiting seek. Of several seeks made before an update, the
    // last time counts.
    m_PendingSeek = time;
    if (!reportEvents) m_SuppressEvents = 1;
}

void NuvEVDSInstance::SetReverse(bool reverse) {
    if (m_Updating) {
        m_DirectionChangePending = 1;
        m_PendingDirection = reverse ? 1 : 0;
        return;
    }
    NuvEVDSContainer* container = GetContainer();
    if (container) ApplyReverse(container, reverse);
}

void NuvEVDSInstance::ApplyReverse(NuvEVDSContainer* container, bool reverse) {
    if ((m_Reverse != 0) == reverse) return;
    m_Reverse = reverse ? 1 : 0;
    const int32_t count = (int32_t)container->m_Events.size();
    // The index names the next event in the playing direction; turning round
    // makes the last event passed the next one (the time has not moved).
    if (reverse) {
        // With three events and index 2 while playing forwards, events 0 and 1 are behind the
        // clock: turning round gives 1, and turning back gives 2 again. Turning at index 0 gives
        // -1, which means that no event is left in reverse.
        if (m_EventIndex >= count)
            m_EventIndex = count > 0 ? count - 1 : 0;
        else
            --m_EventIndex;
    } else {
        if (m_EventIndex < 0)
            m_EventIndex = 0;
        else
            ++m_EventIndex;
    }
}

void NuvEVDSInstance::Update(float dt, int updateGroup) {
    NuvEVDSContainer* container = GetContainer();
    if (!container) return;
    if (m_Speed == 0.0f && m_PendingSeek < 0.0f) return;

    m_Updating = 1;
    if ((container->m_UpdateGroup != 0) == (updateGroup != 0)) Advance(container, dt);
    // Must be cleared before SetReverse runs below, which would otherwise store the request again
    // instead of applying it.
    m_Updating = 0;

    if (m_DirectionChangePending) {
        m_DirectionChangePending = 0;
        SetReverse(m_PendingDirection != 0);
    }
}

void NuvEVDSInstance::Advance(NuvEVDSContainer* container, float dt) {
    if (m_PendingSeek >= 0.0f) {
        const float seek = m_PendingSeek;
        m_PendingSeek = -1.0f;  // a seek from the listener waits for the next update
        const bool along = m_Reverse ? seek <= m_Time : seek >= m_Time;
        if (!along) {
            if (!m_SuppressEvents && m_Listener) {
                m_Listener->OnWrap(this);
                container = GetContainer();
                if (!container) return;
            }
            const int32_t count = (int32_t)container->m_Events.size();
            // Playing forwards at time 5, a seek to 2 restarts at index 0, so the loop below
            // reports the events up to 2 again.
            m_EventIndex = m_Reverse ? (count > 0 ? count - 1 : 0) : 0;
        }
        m_Time = seek;
    } else {
        m_Time += m_TimeScale * m_Speed * (m_Reverse ? -dt : dt);
    }

    const bool suppress = m_SuppressEvents != 0;
    // Cleared before the loop, so that a Seek without events made from OnEvent keeps its flag for
    // the next update.
    m_SuppressEvents = 0;
    for (;;) {
        const int32_t count = (int32_t)container->m_Events.size();
        if (m_EventIndex < 0 || m_EventIndex >= count) break;
        NuvEVDSEvent& event = container->m_Events[(size_t)m_EventIndex];
        // Stops at the first event not reached yet, which relies on the events being sorted by
        // time. A NaN time also ends the loop.
        if (m_Reverse ? !(event.m_Time >= m_Time) : !(event.m_Time <= m_Time)) break;
        if (!suppress && m_Listener) {
            m_Listener->OnEvent(&event, this);
            container = GetContainer();
            if (!container) return;
        }
        m_EventIndex += m_Reverse ? -1 : 1;
    }

    if (m_Listener) m_Listener->OnUpdated(this);
}
