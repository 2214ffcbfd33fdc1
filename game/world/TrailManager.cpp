/*
 * Samples the target's position at intervals into the current path, which BeginWish turns into the
 * previous one. A jump on the event hub fills the timer, so the next Update samples at once and
 * the path keeps the take-off point. The hub subscribed to is remembered, and Unsubscribe uses
 * that same one.
 */
#include "TrailManager.h"

#include <cmath>

#include "QirEventsManager.h"
#include "QirGameWorld.h"

TrailManager::TrailManager(QirGameWorld* world) {
    Reset(world);
}

TrailManager::~TrailManager() {
    Unsubscribe();
}

void TrailManager::Subscribe(QirGameWorld* world) {
    m_world = world;
    m_hub = world ? world->GetContext()->eventsManager : nullptr;
    if (m_hub) m_hub->UnicornJumped.AddMethod(this, &TrailManager::OnTimerReset);
}

void TrailManager::Unsubscribe() {
    if (m_hub) m_hub->UnicornJumped.RemoveMethod(this, &TrailManager::OnTimerReset);
    m_hub = nullptr;
}

void TrailManager::Reset(QirGameWorld* world) {
    // Leaves the old hub first, so a repeated Reset never subscribes twice.
    Unsubscribe();
    Subscribe(world);
    m_path.clear();
    m_previousPath.clear();
    m_timer = kSampleInterval;
}

void TrailManager::OnTimerReset() {
    m_timer = kSampleInterval;
}

void TrailManager::BeginWish() {
    m_previousPath = m_path;
    m_path.clear();
    m_timer = kSampleInterval;
}

void TrailManager::Update(float dt) {
    m_timer += dt;
    if (m_timer < kSampleInterval) return;
    // Any time beyond the interval is dropped, and a missing target also waits a full interval.
    m_timer = 0.0f;
    const QirGameObject* target = m_target.Get();
    if (!target) return;
    const NuvVector3& p = target->GetPosition();
    const NuvVector3 sample{p.x - 2.0f, p.y + 1.0f, p.z};
    // Standing still (no progress in x) adds nothing.
    if (!m_path.empty()) {
        const float last = m_path.back().x;
        const float scale = std::max(std::fabs(last), std::fabs(sample.x));
        // The tolerance grows with distance, as float precision shrinks: at x = 5000 it is 0.005.
        // A purely vertical move also counts as standing still.
        if (std::fabs(sample.x - last) < 1e-6f * (scale < 1.0f ? 1.0f : scale)) return;
    }
    m_path.push_back(sample);
}
