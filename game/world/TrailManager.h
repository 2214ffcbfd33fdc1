#pragma once
// Records the unicorn's path during a wish, a sample every 0.1 s (and right
// after a jump), 2 behind and 1 above it; at the next wish the recording
// becomes the previous path that the ghost trail draws. The main flow makes
// it with the world and deletes it on exit.
//
//     TrailManager* trails = new TrailManager(world);
//     trails->SetTarget(unicornObject);
//     trails->BeginWish();                   // each wish's play
//     trails->Update(dt);                    // each fixed step of play
//     ghost->SetPath(trails->GetPreviousPath());

#include <vector>

#include "QirGameObject.h"

class QirEventsManager;
class QirGameWorld;

class TrailManager {
public:
    static constexpr float kSampleInterval = 0.1f;

    // Listens for jumps on the world's event hub until destroyed.
    explicit TrailManager(QirGameWorld* world);
    ~TrailManager();
    TrailManager(const TrailManager&) = delete;
    TrailManager& operator=(const TrailManager&) = delete;

    // Forgets both paths.
    void Reset(QirGameWorld* world);
    void SetTarget(QirGameObject* target) { m_target.Set(target); }
    void BeginWish();
    void Update(float dt);

    const std::vector<NuvVector3>& GetPath() const { return m_path; }
    const std::vector<NuvVector3>& GetPreviousPath() const { return m_previousPath; }

private:
    void OnTimerReset();
    void Subscribe(QirGameWorld* world);
    void Unsubscribe();

    std::vector<NuvVector3> m_path;
    std::vector<NuvVector3> m_previousPath;
    float m_timer = kSampleInterval;
    QirGameWorld* m_world = nullptr;
    QirEventsManager* m_hub = nullptr;
    QirGameObjectHandle m_target;
};
