#pragma once
// The scenery of the current world behind the course: the environment model
// that moves with the camera's eye, up to seven layers of tile pairs that
// scroll endlessly with vertical parallax, and the dolphin, the whale and the
// seahorse, which swim past once the run's score passes their trigger
// scores (one at a time; the seahorse first, then the whale, then the
// dolphin). The main flow makes it on entering and deletes it on leaving.
//
//     BackgroundManager* background = new BackgroundManager(worldIndex, world, camera);
//     background->PreloadModels();
//     background->Reset(true);                // each state reset
//     background->Update();                   // each fixed step
//     delete background;
//
// Main thread only; world units.

#include <memory>
#include <vector>

#include "NuvMath.h"
#include "QirGameObject.h"

class GameCamera;
class GryModel;
class QirEventsManager;
class QirGameWorld;

class BackgroundManager {
public:
    // Binds the trigger scores and listens to the world's event hub.
    BackgroundManager(int worldIndex, QirGameWorld* world, GameCamera* camera);
    // Drops the bindings and the hub subscriptions.
    ~BackgroundManager();
    BackgroundManager(const BackgroundManager&) = delete;
    BackgroundManager& operator=(const BackgroundManager&) = delete;

    void PreloadModels();
    void ReleaseModels();

    // Builds the environment, the layers and the creatures again and re-arms
    // the triggers. randomProps: the tiles show a random prop each.
    void Reset(bool randomProps);
    void Update();
    // The render hook of the main flow: the world draws the background's
    // objects, so nothing is drawn here.
    void Render() {}
    void SetVisible(bool visible);
    void SetNodeVisible(const char* nodeName, bool visible);
    // Releases the creatures, the environment and every tile at once.
    void ReleaseAll();

    // Hub handlers.
    void OnScore(int score, int distance, int multiplier, bool flag);
    void OnGameObjectDestroyed(QirGameObject* object);
    void OnCreatureGone(QirGameObject* object);

    // Inspection.
    QirGameObject* GetEnvironment() const { return m_environment.Get(); }
    QirGameObject* GetDolphin() const { return m_dolphin; }
    QirGameObject* GetWhale() const { return m_whale; }
    QirGameObject* GetSeahorse() const { return m_seahorse; }
    bool IsDolphinActive() const { return m_dolphinActive; }
    bool IsWhaleActive() const { return m_whaleActive; }
    bool IsSeahorseActive() const { return m_seahorseActive; }
    int GetNextDolphinScore() const { return m_nextDolphinScore; }
    int GetNextWhaleScore() const { return m_nextWhaleScore; }
    int GetNextSeahorseScore() const { return m_nextSeahorseScore; }
    // The environment and every tile, while they live.
    std::vector<QirGameObject*> GetObjects() const;
    int GetPreloadedCount() const { return (int)m_preloaded.size(); }

    int m_dolphinTriggerScore = -1;
    int m_whaleTriggerScore = -1;
    int m_seahorseTriggerScore = -1;

private:
    void CreateEnvironment();
    void ShowRandomEnvironmentProp();
    void CreateLayers(bool randomProps);
    QirGameObject* CreateCreature(const char* kind, bool loop, NuvVector3* leftBound, NuvVector3* rightBound);
    void StartDolphin();
    void StartWhale();
    void StartSeahorse();
    void StartSwimmer(QirGameObject* creature, const NuvVector3& leftBound, const NuvVector3& rightBound,
                      float depth, float speed, float margin, float marginDepth, const char* clip,
                      const char* sound);
    void ReleaseCreatures();
    const char* ShortName() const;
    const char* EnvironmentFolder() const;
    QirGameObject* Unicorn() const;

    int m_worldIndex;
    QirGameWorld* m_world;
    GameCamera* m_camera;
    QirEventsManager* m_hub = nullptr;
    int m_nextDolphinScore = -1, m_nextWhaleScore = -1, m_nextSeahorseScore = -1;
    bool m_dolphinActive = false, m_whaleActive = false, m_seahorseActive = false;
    int m_dolphinShowCountdown = 0, m_whaleShowCountdown = 0, m_seahorseShowCountdown = 0;
    QirGameObject* m_dolphin = nullptr;
    QirGameObject* m_whale = nullptr;
    QirGameObject* m_seahorse = nullptr;
    QirGameObjectHandle m_environment;
    std::vector<QirGameObjectHandle> m_objects;
    NuvVector3 m_whaleLeftBound, m_whaleRightBound, m_seahorseLeftBound, m_seahorseRightBound;
    std::vector<std::shared_ptr<GryModel>> m_preloaded;
};
