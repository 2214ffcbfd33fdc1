/*
 * Starts an object's sound lazily and then keeps it in place. Update asks the audio layer to play
 * while m_event is null; once it holds an event, it only moves a positional one. Both paths get
 * their position from CameraRelativePosition.
 */
#include "AudioComponent.h"

#include "GameplayHost.h"
#include "QirAudio.h"

AudioComponent::AudioComponent(QirGameObject* owner, const char* eventPath, bool positional)
    : m_owner(owner), m_positional(positional), m_eventPath(eventPath ? eventPath : "") {}

void AudioComponent::Release() {
    if (m_event) {
        if (QirAudio* audio = QirAudio::Get()) audio->StopEvent(m_event);
        m_event = nullptr;
    }
    // Comes last, as the component must not be touched once the pool has it.
    QirReturnToPool(this, m_owner);
}

QirSoundVector AudioComponent::CameraRelativePosition(const QirGameWorldContext* context) const {
    NuvVector3 camera{0.0f, 0.0f, 0.0f};
    // Without a gameplay host the camera counts as the origin.
    if (context && context->gameplay) camera = context->gameplay->GetCameraPosition();
    const NuvVector3& position = m_owner->GetPosition();
    QirSoundVector relative;
    relative.x = position.x - camera.x;
    relative.y = position.y - camera.y;
    // Depth is dropped, so only the offset in the x-y plane counts.
    relative.z = 0.0f;
    return relative;
}

void AudioComponent::Update(AudioComponent* component, QirGameWorldContext* context, float) {
    QirAudio* audio = QirAudio::Get();
    if (!component->m_event) {
        if (!audio) return;
        component->m_event = component->m_positional
                                 ? audio->PlayEventAt(component->m_eventPath.c_str(),
                                                      component->CameraRelativePosition(context))
                                 : audio->PlayEvent(component->m_eventPath.c_str());
    } else if (component->m_positional && audio) {
        audio->SetEventPosition(component->m_event, component->CameraRelativePosition(context));
    }
}
