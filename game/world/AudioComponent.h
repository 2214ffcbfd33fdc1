#pragma once
// Plays one sound event of the audio layer for an object from its first
// update until the component is released. A positional event sits at the
// object's position relative to the game camera and follows it. When the
// audio layer starts no event (none running, unknown path) the next update
// tries again; a one-shot event that has ended is not restarted.
//
//     QirCreateComponent<AudioComponent>(object, "ZOV2Audio/master/sfx/creatures/whale", true);

#include "NuvString.h"
#include "QirGameObject.h"
#include "QirLinuxSoundEngine.h"

class AudioComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(AudioComponent, QirGameObjectComponent)
public:
    AudioComponent(QirGameObject* owner, const char* eventPath, bool positional);

    // Stops a started event (with its fade-out), then returns to the pool.
    void Release() override;
    static void Update(AudioComponent* component, QirGameWorldContext* context, float dt);

    QirSoundEvent GetEvent() const { return m_event; }
    const NuvString& GetEventPath() const { return m_eventPath; }

private:
    QirSoundVector CameraRelativePosition(const QirGameWorldContext* context) const;

    QirGameObject* m_owner;
    bool m_positional;
    NuvString m_eventPath;
    QirSoundEvent m_event = nullptr;
};
