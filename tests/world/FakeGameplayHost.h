// A game stand-in for the level-object tests: a fixed camera view, an
// optional unicorn with its ground contact, and a record of spawned effects.
#pragma once

#include <vector>

#include "GameplayHost.h"
#include "QirGameObject.h"

namespace zovtest {

class FakeGameplayHost : public GameplayHost {
public:
    struct Effect {
        int id;
        NuvVector3 position;
    };

    void GetViewExtents(float& l, float& r, float& t, float& b) const override {
        l = left;
        r = right;
        t = top;
        b = bottom;
    }
    // The view widens by depthSpread per unit of depth behind z = 0.
    void GetViewExtentsAtZ(float z, float& l, float& r) const override {
        l = left + depthSpread * z;
        r = right - depthSpread * z;
    }
    NuvVector3 GetCameraPosition() const override { return eye; }
    QirGameObject* GetUnicornObject() const override { return unicorn; }
    bool GetUnicornGround(NuvVector3& point, NuvVector3& normal, QirGameObject*& object) const override {
        if (!onGround || !ground) return false;
        point = groundPoint;
        normal = groundNormal;
        object = ground;
        return true;
    }
    void SpawnEffect(int id, const NuvVector3& position, const NuvVector3& offset) override {
        effects.push_back({id, {position.x + offset.x, position.y + offset.y, position.z + offset.z}});
    }
    int GetWorldIndex() const override { return worldIndex; }
    int GetPlayerTeam() const override { return team; }

    float left = -40.0f, right = 40.0f, top = 25.0f, bottom = -25.0f;
    float depthSpread = 0.0f;
    NuvVector3 eye{0.0f, 0.0f, 40.0f};
    QirGameObject* unicorn = nullptr;
    bool onGround = false;
    NuvVector3 groundPoint{0.0f, 0.0f, 0.0f};
    NuvVector3 groundNormal{0.0f, 1.0f, 0.0f};
    QirGameObject* ground = nullptr;
    int worldIndex = 0;
    int team = 0;
    std::vector<Effect> effects;
};

}  // namespace zovtest
