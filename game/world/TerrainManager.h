#pragma once
// Builds the endless course of a run: chains level sections to the right of
// the camera's view, each after a random gap, through four difficulty stages
// (intro, easy, medium, hard) with bridge, challenge and bonus sections
// scheduled inside each stage, all decided by the level seed. It also loads
// the named levels (menu, first, tutorial, credits), spawns pooled level
// objects with their components, answers spawn-point and respawn queries and
// applies the sponsor look.
//
//     TerrainManager* terrain = new TerrainManager(world, host);   // main flow, on entering
//     terrain->LoadPlatforms();
//     terrain->Reset(false);
//     terrain->LoadFirstLevel();
//     terrain->m_chaining = true;
//     ...
//     terrain->Update(dt);                 // every fixed step
//     delete terrain;                      // before the world
//
// The world is borrowed; the manager owns its platform definitions. A named
// level spawns its platforms at once; a chained section spawns its objects
// at once and queues its platforms, one of which is spawned per update.

#include <map>
#include <vector>

#include "CourseRandom.h"
#include "NuvMath.h"
#include "NuvString.h"
#include "QirGameObject.h"
#include "TerrainSettings.h"

class GameplayHost;
class PlatformDefinition;
class QirEventsManager;
class QirGameWorld;
class LevelSectionTable;
struct LevelSection;

class TerrainManager {
public:
    // host: the camera and player state; null takes the world context's.
    // table: the sections to chain (borrowed); null takes the process's table.
    TerrainManager(QirGameWorld* world, GameplayHost* host, const LevelSectionTable* table = nullptr);
    // Unsubscribes, unbinds the settings, frees the platform definitions.
    ~TerrainManager();

    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // The 37 pieces in table order (collision read only for a piece whose
    // model "<piece>_<world>" is in the global resource set), then the
    // pooled objects of every kind.
    void LoadPlatforms();
    void LoadPlatform(int index);
    void PrewarmObjects();

    void Reset(bool clearObjects);
    // Releases every platform and level object at once and forgets them.
    void ClearObjects();

    void LoadFirstLevel() { LoadLevel("first.xml"); }
    void LoadTutorialLevel() { LoadLevel("tutorial.xml"); }
    void LoadMenuLevel() { LoadLevel("menu.xml"); }
    void LoadCreditsLevel() { LoadLevel("credits.xml"); }
    // Reseeds the course from the level seed, draws the stage lengths and
    // places the named section (its world's variant when there is one),
    // platforms at once.
    void LoadLevel(const char* name);

    // Chains sections while the course ends left of the view's right edge,
    // then spawns the oldest queued platform.
    void Update(float dt);

    // A pooled object of the kind at the position, with its components; null
    // when the kind's group has no free object.
    QirGameObject* SpawnObject(const NuvVector3& position, const NuvQuaternion& rotation, int kind);
    QirGameObject* SpawnPlatform(const char* name, const NuvVector3& position);
    void RemovePlatform(QirGameObject* object);

    bool HasSpawnPointAhead(float x) const;
    // The best spawn point ahead of x (vertical distance weighs 4 times), 2
    // above it; else a platform's left bound, 5 ahead and 2 above; else the
    // query point itself.
    NuvVector3 FindRespawnPoint(float x, float y, float z) const;

    void ApplySponsorLook();
    void SetObjectsVisible(bool visible);
    // Gives every vacuumable pickup on the course a fresh vacuum component of
    // the active boost's radius, or none without a vacuum boost.
    void ApplyVacuumBoost();

    // Hub handlers.
    void OnObjectLeftBehind(QirGameObject* object);
    void OnGameObjectDestroyed(QirGameObject* object);
    void OnGameStarted();
    void OnTutorialTrigger(QirGameObject* object);
    void OnKindActivated(QirGameObject* object);

    NuvString GetKindModelName(int kind) const;
    PlatformDefinition* GetPlatformDefinition(const char* name) const;
    // Rows of that variant and difficulty in the whole table, any world.
    int CountSections(int variant, int difficulty) const;

    // Read and written by the main flow.
    bool m_chaining = false;
    NuvVector3 m_startPoint;
    int m_levelSeed;

    // Inspection.
    int GetStage() const { return m_stage; }
    int GetSectionsLeft() const { return m_sectionsLeft; }
    int GetPlacedCount() const { return m_placedCount; }
    float GetCourseEndX() const { return m_courseEndX; }
    int GetBridgeCountdown() const { return m_bridgeCountdown; }
    int GetChallengeCountdown() const { return m_challengeCountdown; }
    int GetBonusCountdown() const { return m_bonusCountdown; }
    const int* GetHistory() const { return m_history; }
    const int* GetStageLengths() const { return m_stageLengths; }
    int GetPendingPlatformCount() const { return (int)m_pendingPlatforms.size(); }
    int GetPlatformObjectCount() const;
    // The placed pooled objects that are still alive, in order of placing.
    std::vector<QirGameObject*> GetLevelObjects() const;
    // Names of the sections placed since construction, in order.
    const std::vector<NuvString>& GetPlacedNames() const { return m_placedNames; }
    TerrainSettings& GetSettings() { return m_settings; }
    CourseRandom& GetRandom() { return m_random; }

private:
    struct PendingPlatformSpawn {
        NuvString name;
        NuvVector3 position;
    };

    GameplayHost* Host() const;
    int WorldIndex() const;
    const char* WorldShortName() const;
    QirGameObject* CreatePooledObject(int kind);
    void AdvanceStage();
    int RollSpacing(int variant);
    int GetDueVariant();
    bool IsSectionEligible(int row, int due) const;
    // False (logged) when no row has the name.
    bool PlaceSection(const char* name, bool worldVariant);
    bool AppendNextSection();
    void RollStageLengths();
    void RecycleObject(QirGameObject* object);
    // A vacuum component when the pickup's kind can be vacuumed and boost 4
    // (vacuum) or 5 (super vacuum, the larger radius) is active.
    void AddVacuum(QirGameObject* object);

    QirGameWorld* m_world;
    GameplayHost* m_host;
    const LevelSectionTable* m_table;
    QirEventsManager* m_hub;
    CourseRandom m_random;
    int m_placedCount = 0;
    int m_stage = -1;
    int m_sectionsLeft = 0;
    int m_bridgeCountdown = -1;
    int m_challengeCountdown = -1;
    int m_bonusCountdown = -1;
    float m_spacingMin = 0.0f;
    float m_spacingMax = 0.0f;
    float m_courseEndX = 0.0f;
    // Handles: a platform can be destroyed by other means (a cleared world).
    std::vector<QirGameObjectHandle> m_platformObjects;
    int m_history[3] = {-1, -1, -1};
    // The pooled objects placed on the course. Handles: clearing the world's
    // object groups (a team change) destroys them under the terrain.
    std::vector<QirGameObjectHandle> m_levelObjects;
    bool m_deferPlatforms = true;
    std::vector<PendingPlatformSpawn> m_pendingPlatforms;
    std::map<NuvString, PlatformDefinition*> m_platforms;
    int m_stageLengths[4];
    TerrainSettings m_settings;
    std::vector<NuvString> m_placedNames;
};
