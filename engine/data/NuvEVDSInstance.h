#pragma once
// A playing cursor over one animation container: runs a clock forwards or
// backwards and reports every event its time passes to a listener.
//
//     NuvEVDSInstance play(container, &listener);
//     play.Reset();                 // reports events at time <= 0, speed 1
//     play.Update(dt, 0);           // each frame
//     play.Seek(0.0f, true);        // loop back (OnWrap, then events again)
//
// The instance holds only a weak handle to its container: when the container
// is freed every operation does nothing.

#include <cstdint>

#include "NuvObject.h"

class NuvEVDSContainer;
class NuvEVDSEvent;
class NuvEVDSInstance;
class NuvHandleManager;

class NuvEVDSListener {
public:
    virtual ~NuvEVDSListener() {}
    // The instance's time passed the event.
    virtual void OnEvent(NuvEVDSEvent* event, NuvEVDSInstance* instance) = 0;
    // Reserved; the instance never calls it.
    virtual void OnReserved(NuvEVDSInstance* /*instance*/) {}
    // An update or a reset finished.
    virtual void OnUpdated(NuvEVDSInstance* instance) = 0;
    // A seek went against the playing direction (a loop back).
    virtual void OnWrap(NuvEVDSInstance* instance) = 0;
};

class NuvEVDSInstance {
public:
    // Takes the container's handle; stopped (speed 0) until Reset.
    NuvEVDSInstance(NuvEVDSContainer* container, NuvEVDSListener* listener);

    // Back to time 0 forwards, reporting the events at time <= 0, then
    // playing at speed 1.
    void Reset();
    // The next update jumps to the time; reportEvents false skips the events
    // (and the wrap call) of that update.
    void Seek(float time, bool reportEvents);
    // Takes effect at once, or after the current update when called from a
    // listener during one.
    void SetReverse(bool reverse);
    // Advances the clock by dt seconds (scaled) when the container's update
    // group matches the group (both zero or both non-zero).
    void Update(float dt, int updateGroup);

    // The container while it is alive, else null.
    NuvEVDSContainer* GetContainer() const;
    float GetTime() const { return m_Time; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    int32_t GetEventIndex() const { return m_EventIndex; }
    bool IsReverse() const { return m_Reverse != 0; }
    bool IsUpdating() const { return m_Updating != 0; }
    NuvEVDSListener* GetListener() const { return m_Listener; }

private:
    void ApplyReverse(NuvEVDSContainer* container, bool reverse);
    void Advance(NuvEVDSContainer* container, float dt);

    NuvHandle m_ContainerHandle;
    NuvHandleManager* m_ContainerHandles = nullptr;
    float m_Time = 0.0f;
    float m_Speed = 0.0f;
    int32_t m_EventIndex = 0;
    float m_PendingSeek = -1.0f;
    uint8_t m_Reverse = 0;
    uint8_t m_SuppressEvents = 0;
    uint8_t m_Updating = 0;
    uint8_t m_DirectionChangePending = 0;
    int32_t m_PendingDirection = 0;
    float m_TimeScale = 1.0f;
    NuvEVDSListener* m_Listener = nullptr;
};
