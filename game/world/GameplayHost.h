#pragma once
// What the level objects need of the running game: the game camera's view,
// the unicorn, the effect spawner and the player's world and team. The game's
// main flow implements it and sets it on its world's context; a world
// without one (menus of other flow nodes, tests) leaves the pointer null and
// every component that needs it does nothing.
//
//     world->GetContext()->gameplay = this;    // main flow, after making the camera
//     ...
//     float left, right, top, bottom;
//     if (GameplayHost* host = context->gameplay) host->GetViewExtents(left, right, top, bottom);
//
// Units: world units, y up.

#include "NuvMath.h"

class QirGameObject;

class GameplayHost {
public:
    virtual ~GameplayHost() = default;

    // Left, right, top and bottom edge of the game camera's view at z = 0.
    virtual void GetViewExtents(float& left, float& right, float& top, float& bottom) const = 0;
    // Left and right edge of the camera's view at depth z.
    virtual void GetViewExtentsAtZ(float z, float& left, float& right) const = 0;
    // The camera's eye.
    virtual NuvVector3 GetCameraPosition() const = 0;

    // The unicorn's object, or null when there is none.
    virtual QirGameObject* GetUnicornObject() const = 0;
    // The ground the unicorn's shadow lies on: false when the unicorn is in no
    // state of ShadowComponent::IsGroundState or has no ground object. point and normal
    // are the unicorn's ground probe hit; ground is the object met.
    virtual bool GetUnicornGround(NuvVector3& point, NuvVector3& normal, QirGameObject*& ground) const = 0;

    // Spawns effect effectId of the effect table at position + offset.
    virtual void SpawnEffect(int effectId, const NuvVector3& position, const NuvVector3& offset) = 0;

    // The selected world (0 sky, 1 ice, 2 lava) and the player's community
    // team (1 metal).
    virtual int GetWorldIndex() const = 0;
    virtual int GetPlayerTeam() const = 0;

    // Whether the run carries the boost (4 vacuum, 5 super vacuum).
    virtual bool IsBoostActive(int boostId) const {
        (void)boostId;
        return false;
    }
    // The daily level's seed while the daily level is enabled, else 0.
    virtual int GetDailyLevelSeed() const { return 0; }
};
