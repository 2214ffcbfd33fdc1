#pragma once
// What the unicorn, the camera-follow component and the other gameplay
// components need of the running game: the game's flow node implements it
// and publishes itself while it is the active node; tests publish a double.
// Every caller checks for null (no game running: menus, tests).
//
//     if (IGameFlow* game = IGameFlow::GetActive()) game->SpawnEffect(12, position);

#include "NuvMath.h"

class GameCamera;
class QirGameObject;
class TerrainManager;

class IGameFlow {
public:
    virtual ~IGameFlow() = default;

    // The published game, or null.
    static IGameFlow* GetActive();
    // Null withdraws it; the flow node withdraws itself on exit.
    static void SetActive(IGameFlow* game);

    // True while a game is being played (above the menu states).
    virtual bool IsInGame() const = 0;
    // An effect of the effect table at the position (null when disabled for
    // the world or none is free).
    virtual QirGameObject* SpawnEffect(int effectId, const NuvVector3& position) = 0;
    // The continue popup after the unicorn's first death of a wish.
    virtual void OfferContinue() = 0;
    virtual void CreateCompanion() = 0;
    virtual void RemoveCompanion() = 0;
    virtual GameCamera* GetGameCamera() = 0;

    // The course, or null.
    virtual TerrainManager* GetTerrainManager() = 0;

    // The wish being played and what it has earned so far, for the reports of
    // higher folders (analytics); a double answers 0.
    virtual int GetActiveWish() const { return 0; }
    virtual int GetWishScore(int wish) const {
        (void)wish;
        return 0;
    }
    virtual int GetWishCoins() const { return 0; }
};
