#pragma once
// Shows an object once its bounds reach the game camera's view: either it
// creates the object's renderable then (a model name is given), or it shows
// the renderable the object already has (hidden at construction). Only the
// right, top and bottom view edges are tested: objects enter from the right.
//
//     QirCreateComponent<OnscreenVisibilityComponent>(star, 3.8f, "", "star_defanim", "anim");
//     QirCreateComponent<OnscreenVisibilityComponent>(platform, rect, "platform_01_sky", "", "");
//
// An object without a renderable and without a model name is never shown
// (nothing fails).

#include "NuvString.h"
#include "QirGameObject.h"

// Bounds offsets from the object's position.
struct OnscreenRect {
    float top;
    float bottom;
    float left;
    float right;  // not used by the test
};

class OnscreenVisibilityComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(OnscreenVisibilityComponent, QirGameObjectComponent)
public:
    OnscreenVisibilityComponent(QirGameObject* owner, float radius, const char* modelName,
                                const char* animationSet, const char* clipName);
    OnscreenVisibilityComponent(QirGameObject* owner, const OnscreenRect& rect, const char* modelName,
                                const char* animationSet, const char* clipName);

    // Hides the owner's renderable (when it has one), then returns to the pool.
    void Release() override;
    static void Update(OnscreenVisibilityComponent* component, QirGameWorldContext* context, float dt);

    void SetRenderableVisible(bool visible);
    // While set, the renderable stays hidden and the component never shows it.
    void SetForcedHidden(bool hidden);

    bool IsShown() const { return m_shown; }
    bool IsForcedHidden() const { return m_forcedHidden; }

private:
    void HideExistingRenderable();
    bool BoundsReachView(const QirGameWorldContext* context) const;
    void Show();

    QirGameObject* m_owner;
    bool m_shown = false;
    bool m_useRadius;
    float m_radius = 0.0f;
    OnscreenRect m_rect{0.0f, 0.0f, 0.0f, 0.0f};
    NuvString m_modelName;
    NuvString m_animationSet;
    NuvString m_clipName;
    bool m_forcedHidden = false;
};
