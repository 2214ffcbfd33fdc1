#pragma once
// What every object of one game world shares: the world, its pools, its
// physics world, its two cameras, the EVDS manager and the game event hub.
// The world makes it once in its constructor and deletes it in its destructor;
// objects and components keep a pointer to it.

#include <unordered_map>

#include "NuvRuntimeType.h"

class GameplayHost;
class GryCamera;
class NuvEVDS;
class NuvPoolIterableMemory;
class QirBox2DPhysicsWorld;
class QirEventsManager;
class QirGameWorld;

// One node pool per object or component class, by the class's type token.
typedef std::unordered_map<NuvTypeToken, NuvPoolIterableMemory*> QirPoolRegistry;

struct QirGameWorldContext {
    QirGameWorld* world = nullptr;
    QirPoolRegistry* pools = nullptr;
    QirBox2DPhysicsWorld* physicsWorld = nullptr;
    // Default camera of renderables and particle systems.
    GryCamera* mainCamera = nullptr;
    // Second camera, set up by the game for menu models.
    GryCamera* uiCamera = nullptr;
    NuvEVDS* evds = nullptr;
    // May be null (no application, as in tests).
    QirEventsManager* eventsManager = nullptr;
    // The running game (camera, unicorn, effects); null outside a game.
    GameplayHost* gameplay = nullptr;

    // The pool registered for that token, or null.
    NuvPoolIterableMemory* FindPool(NuvTypeToken token) const {
        if (!pools) return nullptr;
        auto it = pools->find(token);
        return it == pools->end() ? nullptr : it->second;
    }
};
