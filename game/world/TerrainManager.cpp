/*
 * Builds the course by chaining table sections end to end and filling them with platforms and
 * pooled objects. LoadPlatforms has to come first, as it makes the platform definitions and the
 * pools that spawning draws on. Reset rewinds the course, and LoadLevel places a named section
 * from the level seed. While m_chaining is set, Update appends sections up to the right edge of
 * the view and spawns one waiting platform per call. The stage, three countdowns and a short
 * history decide which section follows, and hub events return props to their pools.
 */
#include "TerrainManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "BarrierComponent.h"
#include "DestroyOnAnimationEndComponent.h"
#include "DistanceActivationComponent.h"
#include "GameProfile.h"
#include "GameplayHost.h"
#include "GryModelInstance.h"
#include "LevelObjectUtilities.h"
#include "LevelSectionTable.h"
#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "ObjectKindDefinition.h"
#include "EruptorComponent.h"
#include "GiantComponent.h"
#include "ObstacleComponent.h"
#include "VacuumComponent.h"
#include "OffscreenDestroyComponent.h"
#include "OnscreenActivateComponent.h"
#include "OnscreenVisibilityComponent.h"
#include "PickupComponent.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "PropComponent.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "QirObjectGroups.h"
#include "QirSponsorPromotion.h"
#include "TerrainComponent.h"
#include "WorldEnvironment.h"

namespace {

// A frame never chains more sections than this, whatever the settings.
const int kMaxSectionsPerUpdate = 64;

// Name of a model's animation set: "rock" gives "rock_defanim".
std::string DefAnim(const NuvString& model) {
    return std::string(model.c_str()) + "_defanim";
}

}  // namespace

// A null table means the global one. The stage lengths start at their minimums and stay so until
// LoadLevel rolls them; the fourth is -1, a stage without end.
TerrainManager::TerrainManager(QirGameWorld* world, GameplayHost* host, const LevelSectionTable* table)
    : m_levelSeed(std::rand() % 10000),
      m_world(world),
      m_host(host),
      m_table(table ? table : &LevelSectionTable::Global()) {
    // This clock seed holds only until LoadLevel seeds the generator again from m_levelSeed.
    m_random.Seed(uint32_t(time(nullptr)));
    // Must come before the loop below, which reads the section minimums from the settings.
    m_settings.Bind(QirGameSettings::Get());
    for (int i = 0; i < 3; ++i) m_stageLengths[i] = m_settings.sectionsMin[i];
    m_stageLengths[3] = -1;
    m_hub = world ? world->GetContext()->eventsManager : nullptr;
    if (m_hub) {
        m_hub->GameObjectOffScreen.AddMethod(this, &TerrainManager::OnObjectLeftBehind);
        m_hub->GameObjectDestroyed.AddMethod(this, &TerrainManager::OnGameObjectDestroyed);
        m_hub->RunStarted.AddMethod(this, &TerrainManager::OnGameStarted);
    }
}

// The hub keeps pointers to this object's methods, so the three added in the constructor are taken
// off here. The platform definitions are owned by m_platforms; TerrainComponents only borrow them,
// so their m_definition must not be used after this.
TerrainManager::~TerrainManager() {
    if (m_hub) {
        m_hub->GameObjectOffScreen.RemoveMethod(this, &TerrainManager::OnObjectLeftBehind);
        m_hub->GameObjectDestroyed.RemoveMethod(this, &TerrainManager::OnGameObjectDestroyed);
        m_hub->RunStarted.RemoveMethod(this, &TerrainManager::OnGameStarted);
    }
    m_settings.Unbind();
    for (auto& entry : m_platforms) delete entry.second;
}

// The host given to the constructor wins over the world's. It is looked up on each call, so a host
// set on the context later is picked up; the result can be null and callers check it.
GameplayHost* TerrainManager::Host() const {
    return m_host ? m_host : (m_world ? m_world->GetContext()->gameplay : nullptr);
}

// An index without an environment becomes 0. WorldShortName and LoadPlatform use the environment
// of this index without a null check, so world 0 must have one.
int TerrainManager::WorldIndex() const {
    const GameplayHost* host = Host();
    const int index = host ? host->GetWorldIndex() : 0;
    return GetWorldEnvironment(index) ? index : 0;
}

const char* TerrainManager::WorldShortName() const {
    return GetWorldEnvironment(WorldIndex())->shortName;
}

NuvString TerrainManager::GetKindModelName(int kind) const {
    const GameplayHost* host = Host();
    // The leading :: picks the free function; without it the name would find this method, which
    // takes only the kind. Team 0 is used when there is no host.
    return ::GetKindModelName(kind, host ? host->GetPlayerTeam() : 0, WorldIndex());
}

// Gives null for a name LoadPlatform has not registered, which makes SpawnPlatform skip the piece.
PlatformDefinition* TerrainManager::GetPlatformDefinition(const char* name) const {
    auto found = m_platforms.find(NuvString(name ? name : ""));
    return found == m_platforms.end() ? nullptr : found->second;
}

// Handles can outlive their objects, so the list's size may be larger than the number of platforms
// that still exist.
int TerrainManager::GetPlatformObjectCount() const {
    return (int)std::count_if(m_platformObjects.begin(), m_platformObjects.end(),
                              [](const QirGameObjectHandle& h) { return h.IsLive(); });
}

// ---------------------------------------------------------------- loading

void TerrainManager::LoadPlatforms() {
    for (int i = 0; i < GetPlatformNameCount(); ++i) LoadPlatform(i);
    PrewarmObjects();
}

void TerrainManager::LoadPlatform(int index) {
    const PlatformNameRow* row = GetPlatformName(index);
    if (!row) return;
    // A reference into the map: the first load finds a new null entry, so the delete does nothing,
    // while a repeated load frees the old definition. Platforms still using that old definition
    // must be gone by then.
    PlatformDefinition*& definition = m_platforms[NuvString(row->name)];
    delete definition;
    definition = new PlatformDefinition(row->name);
    const std::string model = std::string(row->name) + "_" + WorldShortName();
    NuvResourceBase* resource = NuvResourceSet::FindGlobal(model.c_str());
    // The definition stays registered even when its model is not loaded; it then has no model set
    // and no collision file read.
    if (!resource) return;
    definition->SetModel(resource);
    // For a folder "env/sky" and a piece "hill" the path is "fs:env/sky_platforms/hill.dae.xml".
    const std::string path = std::string("fs:") + GetWorldEnvironment(WorldIndex())->environmentFolder +
                             "_platforms/" + row->name + ".dae.xml";
    definition->ParseCollisionFile(NuvFilePath(path.c_str()));
}

// Makes poolSize objects of each kind. The definition's name is the group key here, in SpawnObject
// and in RecycleObject, so the three must keep using the same one.
void TerrainManager::PrewarmObjects() {
    QirObjectGroups* groups = m_world->GetObjectGroups();
    for (int kind = 0; kind < GetObjectKindCount(); ++kind) {
        const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
        for (int i = 0; i < definition->poolSize; ++i) {
            QirGameObject* object = CreatePooledObject(kind);
            if (object) groups->Add(NuvString(definition->name), object);
        }
    }
}

QirGameObject* TerrainManager::CreatePooledObject(int kind) {
    QirGameObject* object = QirCreateObject(m_world->GetContext(), m_world->GetHeap());
    if (!object) return nullptr;
    // This component carries the kind and marks the object as pooled: OnGameObjectDestroyed
    // recycles only objects that have it.
    QirCreateComponent<PropComponent>(object, kind);
    const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
    const NuvString model = GetKindModelName(kind);
    if (!model.empty()) {
        QirCreateComponent<QirDaxonRenderableComponent>(object, model.c_str(), NuvVector3{0.0f, 0.0f, 0.0f},
                                                        1);
        // Kinds activated on screen are left without an animation here; OnKindActivated adds it
        // when they are triggered.
        if (definition->category != kKindCategoryActivatedOnScreen && definition->animation) {
            auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 1);
            if (animation) animation->LoadAnimationData(DefAnim(model).c_str());
        }
    }
    return object;
}

// ---------------------------------------------------------------- stages

int TerrainManager::CountSections(int variant, int difficulty) const {
    int count = 0;
    for (int i = 0; i < m_table->GetCount(); ++i) {
        const LevelSection* row = m_table->Get(i);
        // The comparison adds 1 or 0. AdvanceStage only asks whether the total is above zero, so
        // that it schedules no variant the stage lacks.
        count += row->variant == variant && row->difficulty == difficulty;
    }
    return count;
}

// With clearObjects false the lists are emptied but the objects stay in the world, no longer
// tracked here.
void TerrainManager::Reset(bool clearObjects) {
    if (clearObjects) ClearObjects();
    m_platformObjects.clear();
    m_levelObjects.clear();
    m_pendingPlatforms.clear();
    // Starting one minimum spacing early puts the first section at initialX when the smallest gap
    // is drawn. With initialX 0, a minimum of 10 and a drawn gap of 12, it starts at x = 2.
    m_courseEndX = m_settings.initialX - m_settings.spacingMin[kSectionEasy];
    m_placedCount = 0;
    m_history[0] = m_history[1] = m_history[2] = -1;
    // From -1, AdvanceStage steps to stage 0 and sets its spacing, length and countdowns, so these
    // are not set separately.
    m_stage = -1;
    AdvanceStage();
    m_chaining = false;
}

// Handles whose object is gone give null and are passed over. The level objects are walked through
// the copy GetLevelObjects returns, so a change to m_levelObjects during a release cannot disturb
// the loop.
void TerrainManager::ClearObjects() {
    for (const QirGameObjectHandle& handle : m_platformObjects)
        if (QirGameObject* object = handle.Get()) m_world->ReleaseObject(object, 1);
    for (QirGameObject* object : GetLevelObjects()) m_world->ReleaseObject(object, 1);
    m_platformObjects.clear();
    m_levelObjects.clear();
}

// Steps to the next stage and stays at the hard one once there. Countdowns left over from the old
// stage are dropped: a special section that had not come up by then is not carried over.
void TerrainManager::AdvanceStage() {
    if (m_stage < kSectionHard) ++m_stage;
    m_spacingMin = m_settings.spacingMin[m_stage];
    m_spacingMax = m_settings.spacingMax[m_stage];
    const bool hard = m_stage == kSectionHard;
    m_sectionsLeft = m_stageLengths[m_stage];
    // A countdown of -1 means nothing is scheduled, 0 means due now, and a positive value is the
    // number of sections to place first.
    m_bridgeCountdown = m_challengeCountdown = m_bonusCountdown = -1;
    // Before the hard stage the bridge closes the stage: with 5 sections left the countdown is 4,
    // so four sections pass and the fifth is the bridge. The hard stage has no end and draws a
    // random distance instead.
    if (CountSections(kSectionBridge, m_stage) > 0)
        m_bridgeCountdown = hard ? m_random.NextInRange(m_settings.hardBridgeMin, m_settings.hardBridgeMax)
                                 : m_sectionsLeft - 1;
    if (CountSections(kSectionChallenge, m_stage) > 0) {
        // The low 24 bits divided by 2^24 - 1 give a value from 0 to 1 with both ends included, so
        // a chance of 1 schedules the challenge on each roll.
        const float x = float(m_random.Next() & 0xFFFFFFu) / 16777215.0f;
        // Before the hard stage the challenge falls in the middle: 6 sections left give 3, so it
        // is the fourth section.
        if (x <= m_settings.challengeChance)
            m_challengeCountdown =
                hard ? m_random.NextInRange(m_settings.hardChallengeMin, m_settings.hardChallengeMax)
                     : m_sectionsLeft / 2;
    }
    // Has to follow the challenge roll, since the bonus goes right behind a scheduled challenge: a
    // challenge at 3 puts the bonus at 4. Without a challenge, 6 sections left also give 6 / 2 + 1
    // = 4.
    if (CountSections(kSectionBonus, m_stage) > 0) {
        if (hard)
            m_bonusCountdown = RollSpacing(kSectionBonus);
        else
            m_bonusCountdown = m_challengeCountdown != -1 ? m_challengeCountdown + 1 : m_sectionsLeft / 2 + 1;
    }
}

// Draws the next distance in the hard stage, the only stage that repeats its special sections. A
// bonus draws at random only when no challenge is scheduled; otherwise it takes the place after
// it.
int TerrainManager::RollSpacing(int variant) {
    switch (variant) {
        case kSectionBonus:
            return m_challengeCountdown != -1
                       ? m_challengeCountdown + 1
                       : m_random.NextInRange(m_settings.hardBonusMin, m_settings.hardBonusMax);
        case kSectionChallenge:
            return m_random.NextInRange(m_settings.hardChallengeMin, m_settings.hardChallengeMax);
        case kSectionBridge:
            return m_random.NextInRange(m_settings.hardBridgeMin, m_settings.hardBridgeMax);
        default:
            return -1;
    }
}

// Changes state, so call it once per section to place: a due variant is consumed by being
// returned. When several are due together the order is bridge, challenge, bonus; the others stay
// at 0 and come up on the following calls.
int TerrainManager::GetDueVariant() {
    const bool hard = m_stage == kSectionHard;
    if (m_bridgeCountdown == 0) {
        // The section about to be placed already counts the new value down by one. A roll of 7
        // therefore makes the seventh section after this bridge the next one.
        m_bridgeCountdown = hard ? RollSpacing(kSectionBridge) : -1;
        return kSectionBridge;
    }
    if (m_challengeCountdown == 0) {
        m_challengeCountdown = hard ? RollSpacing(kSectionChallenge) : -1;
        return kSectionChallenge;
    }
    if (m_bonusCountdown == 0) {
        m_bonusCountdown = hard ? RollSpacing(kSectionBonus) : -1;
        return kSectionBonus;
    }
    return kSectionPlain;
}

// A stage reads its length when it is entered, so a roll does not alter the stage already running.
void TerrainManager::RollStageLengths() {
    for (int i = 0; i < 3; ++i)
        m_stageLengths[i] = m_random.NextInRange(m_settings.sectionsMin[i], m_settings.sectionsMax[i]);
    m_stageLengths[3] = -1;
}

// ---------------------------------------------------------------- placing

void TerrainManager::LoadLevel(const char* name) {
    // Seeding comes before the first draw, so that stage lengths, gaps and section picks follow
    // from the level seed. Premium crystals are drawn from std::rand and do not follow it.
    m_random.Seed(uint32_t(m_levelSeed));
    RollStageLengths();
    // The platforms of this section are spawned at once, so there is ground from the start. Later
    // sections queue theirs for Update to spawn one by one.
    m_deferPlatforms = false;
    PlaceSection(name, true);
    m_deferPlatforms = true;
}

bool TerrainManager::PlaceSection(const char* name, bool worldVariant) {
    std::string used = name ? name : "";
    if (worldVariant) {
        const std::string variant = std::string(WorldShortName()) + "_" + used;
        // With the short name "sky", "first.xml" becomes "sky_first.xml" if the table has such a
        // row; otherwise the plain name is used.
        if (m_table->Find(variant.c_str())) used = variant;
    }
    const LevelSection* row = m_table->Find(used.c_str());
    // Returns before the random draw and before the course changes, so a failed call leaves both
    // as they were.
    if (!row) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "TerrainManager - no level section %s", used.c_str());
        return false;
    }
    const float gap = m_spacingMin + (m_spacingMax - m_spacingMin) * m_random.NextUnit();
    // Offset from section to world coordinates. With the course ending at 100, a gap of 8 and
    // startX -5 it is 113: the section starts at 108, and an endX of 45 moves the course end to
    // 158.
    const float offset = m_courseEndX + gap - row->startX;
    m_courseEndX = row->endX + offset;
    m_startPoint = {offset + row->startPoint[0], row->startPoint[1], row->startPoint[2]};
    for (const SectionPlatform& platform : row->platforms) {
        const NuvVector3 position{offset + platform.x, platform.y, 0.0f};
        if (m_deferPlatforms)
            m_pendingPlatforms.push_back({NuvString(platform.name), position});
        else
            SpawnPlatform(platform.name, position);
    }
    // Objects are spawned right away, even when the platforms of the same section are still
    // waiting in the queue.
    const NuvQuaternion identity;
    for (const SectionObject& object : row->objects)
        SpawnObject(NuvVector3{offset + object.x, object.y, 0.0f}, identity, object.kind);
    ++m_placedCount;
    // -1 marks the endless stage and must not be counted down.
    if (m_sectionsLeft != -1) --m_sectionsLeft;
    // Only positive countdowns move: -1 stays unscheduled, and a 0 waits until GetDueVariant takes
    // it.
    for (int* countdown : {&m_bridgeCountdown, &m_challengeCountdown, &m_bonusCountdown})
        if (*countdown > 0) --*countdown;
    // Comes after the countdown step, so that the section ending a stage does not shorten the
    // countdowns of the next one.
    if (m_sectionsLeft == 0) AdvanceStage();
    // The last three table indices, newest at the end; IsSectionEligible reads them to avoid
    // repeats.
    m_history[0] = m_history[1];
    m_history[1] = m_history[2];
    m_history[2] = m_table->GetIndex(used.c_str());
    m_placedNames.push_back(NuvString(used.c_str()));
    return true;
}

// A section must match the due variant, the stage and the world, where -1 fits any world. Plain
// sections are also refused when one of the last three had the same difficulty and group. Special
// variants skip that test, as their countdowns already space them out.
bool TerrainManager::IsSectionEligible(int index, int due) const {
    const LevelSection* row = m_table->Get(index);
    if (row->variant != due || row->difficulty != m_stage) return false;
    if (row->world != -1 && row->world != WorldIndex()) return false;
    if (due != kSectionPlain) return true;
    for (int h : m_history) {
        const LevelSection* recent = h >= 0 ? m_table->Get(h) : nullptr;
        if (recent && recent->difficulty == row->difficulty && recent->group == row->group) return false;
    }
    return true;
}

bool TerrainManager::AppendNextSection() {
    const int due = GetDueVariant();
    std::vector<int> eligible;
    for (int i = 0; i < m_table->GetCount(); ++i)
        if (IsSectionEligible(i, due)) eligible.push_back(i);
    // With no fitting row the course goes on with "first.xml", or its world variant if there is
    // one, rather than leaving a hole.
    if (eligible.empty()) return PlaceSection("first.xml", true);
    const int pick = eligible[m_random.NextIndex((int)eligible.size())];
    // The row was already matched to the world, so its file name is used as it stands.
    return PlaceSection(m_table->Get(pick)->fileName.c_str(), false);
}

void TerrainManager::Update(float) {
    // Waiting platforms are also held back while chaining is off.
    if (!m_chaining) return;
    const GameplayHost* host = Host();
    if (host) {
        float left, right, top, bottom;
        host->GetViewExtents(left, right, top, bottom);
        // Usually ends when the course reaches the right edge of the view. The limit keeps one
        // call from running on when sections add little or no length.
        for (int placed = 0; m_courseEndX < right && placed < kMaxSectionsPerUpdate; ++placed) {
            if (!AppendNextSection()) {
                NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR,
                       "TerrainManager - no section to chain: the course stops");
                // A failed placement would fail again on the next frame and log each time, so
                // chaining is switched off.
                m_chaining = false;
                break;
            }
        }
    }
    // One platform per call, oldest first, spreads the cost of building bodies and components over
    // several frames.
    if (!m_pendingPlatforms.empty()) {
        // Copied before the erase, which destroys the element at the front.
        const PendingPlatformSpawn next = m_pendingPlatforms.front();
        m_pendingPlatforms.erase(m_pendingPlatforms.begin());
        SpawnPlatform(next.name.c_str(), next.position);
    }
}

// Makes a platform with a static body from the piece's collision polygons. It is a new object and
// not a pooled one, and it has no PropComponent, so it is not recycled when destroyed.
QirGameObject* TerrainManager::SpawnPlatform(const char* name, const NuvVector3& position) {
    const PlatformDefinition* definition = GetPlatformDefinition(name);
    if (!definition) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "TerrainManager - platform %s skipped: not a loaded piece",
               name ? name : "");
        return nullptr;
    }
    QirGameObject* object = QirCreateObject(m_world->GetContext(), m_world->GetHeap());
    if (!object) return nullptr;
    // Set before the TerrainComponent is made, because its constructor works out the world bounds
    // from this position.
    object->GetPositionForWrite() = position;
    auto* terrain = QirCreateComponent<TerrainComponent>(object, definition);
    // A piece with "entrance" anywhere in its name counts as a cave entrance.
    if (terrain) terrain->m_caveEntrance = std::strstr(name, "entrance") != nullptr;

    b2BodyDef body;
    body.type = b2_staticBody;
    body.position.Set(position.x, position.y);
    body.allowSleep = true;
    body.awake = true;
    body.enabled = true;
    body.gravityScale = 1.0f;
    const size_t count = definition->m_polygons.size();
    // Sized once and not resized later: the fixtures below point into this vector, so its elements
    // must stay in place until the physics component has been created.
    std::vector<b2PolygonShape> shapes(count);
    std::vector<b2FixtureDef> fixtures;
    fixtures.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<PlatformPoint>& polygon = definition->m_polygons[i];
        b2Vec2 points[b2_maxPolygonVertices];
        for (size_t p = 0; p < polygon.size(); ++p) points[p].Set(polygon[p].x, polygon[p].y);
        // A polygon that SetPolygon rejects gets no fixture; the platform is still made from the
        // others.
        if (!QirBox2DPhysicsWorld::SetPolygon(shapes[i], points, (int)polygon.size())) continue;
        shapes[i].m_radius = 0.01f;
        b2FixtureDef fixture;
        fixture.shape = &shapes[i];
        fixture.friction = m_settings.friction;
        fixture.restitution = m_settings.restitution;
        // A static body does not move under forces, so it needs no mass.
        fixture.density = 0.0f;
        fixture.isSensor = false;
        fixture.filter.categoryBits = 1;
        // The mask accepts all 16 categories, and group 0 leaves the decision to category and
        // mask.
        fixture.filter.maskBits = 0xFFFF;
        fixture.filter.groupIndex = 0;
        fixtures.push_back(fixture);
    }
    QirCreateComponent<QirBox2DPhysicsComponent>(object, body, fixtures.data(), (int)fixtures.size(), 0);
    QirCreateComponent<OffscreenDestroyComponent>(object, definition->m_bounds.right);
    const PlatformBounds& b = definition->m_bounds;
    const std::string model = std::string(name) + "_" + WorldShortName();
    // No renderable is made here; the model's name goes to the visibility component along with the
    // piece's bounds.
    QirCreateComponent<OnscreenVisibilityComponent>(object, OnscreenRect{b.top, b.bottom, b.left, b.right},
                                                    model.c_str(), "", "");
    m_platformObjects.push_back(QirGameObjectHandle(object));
    return object;
}

// Takes an object of the kind from its pool and adds the components its category needs. Returns
// null for an unknown kind or when no object can be had.
QirGameObject* TerrainManager::SpawnObject(const NuvVector3& position, const NuvQuaternion& rotation,
                                           int kind) {
    // A premiumChance of 50 turns about one crystal in 50 into a premium one. Testing for 0 first
    // switches this off and avoids a division by zero.
    if (kind == kKindCrystal && m_settings.premiumChance != 0 && std::rand() % m_settings.premiumChance == 1)
        kind = kKindPremiumCrystal;
    const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
    if (!definition) return nullptr;
    QirGameObject* object = m_world->GetObjectGroups()->Acquire(NuvString(definition->name));
    if (!object) return nullptr;
    // A recycled object starts from its model's rest pose.
    if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>())
        if (GryModelInstance* instance = renderable->GetInstance()) instance->ApplyAnimation(nullptr);
    NuvTransform& transform = object->GetTransformForWrite();
    transform.position = position;
    transform.rotation = rotation;
    const int category = definition->category;
    // Tutorial triggers and markers get no visibility component, so SetObjectsVisible passes over
    // them.
    if (category != kKindCategoryTutorialTrigger && category != kKindCategoryMarker) {
        const NuvString model = GetKindModelName(kind);
        // The same condition as in CreatePooledObject, so an animation is named only for objects
        // that were given an animation component there.
        const bool animated =
            category != kKindCategoryActivatedOnScreen && definition->animation && !model.empty();
        QirCreateComponent<OnscreenVisibilityComponent>(object, definition->radius, "",
                                                        animated ? DefAnim(model).c_str() : "",
                                                        animated ? definition->animation : "");
    }
    QirCreateComponent<OffscreenDestroyComponent>(object, 0.0f);
    // A component added to a pooled object here must also be removed in RecycleObject; otherwise
    // it is still on the object when the object is used again.
    switch (category) {
        case kKindCategoryPickup:
            QirCreateComponent<PickupComponent>(object);
            AddVacuum(object);
            break;
        case kKindCategoryObstacle:
        case kKindCategoryBarrier:
            QirCreateComponent<ObstacleComponent>(object);
            break;
        case kKindCategoryActivatedOnScreen:
            if (auto* trigger = QirCreateComponent<OnscreenActivateComponent>(object))
                trigger->m_activatedEvent.AddMethod(this, &TerrainManager::OnKindActivated);
            break;
        case kKindCategoryTutorialTrigger:
            if (auto* trigger = QirCreateComponent<DistanceActivationComponent>(object))
                trigger->m_activatedEvent.AddMethod(this, &TerrainManager::OnTutorialTrigger);
            break;
        case kKindCategoryGiant:
            QirCreateComponent<GiantComponent>(object);
            break;
        case kKindCategoryEruptor:
            QirCreateComponent<EruptorComponent>(object);
            break;
        default:
            break;
    }
    m_levelObjects.push_back(QirGameObjectHandle(object));
    return object;
}

// Does nothing unless the kind can be vacuumed and a vacuum boost is active. With both boosts
// active the super vacuum's radius is used.
void TerrainManager::AddVacuum(QirGameObject* object) {
    const GameplayHost* host = Host();
    const ObjectKindDefinition* definition = GetObjectKindDefinitionOf(object);
    if (!host || !definition || !definition->vacuumable) return;
    const bool super = host->IsBoostActive(GameProfile::BOOST_SUPER_VACUUM);
    if (!super && !host->IsBoostActive(GameProfile::BOOST_VACUUM)) return;
    QirCreateComponent<VacuumComponent>(object,
                                        super ? m_settings.superVacuumRadius : m_settings.vacuumRadius);
}

// Removing the old component first keeps an object from having two and lets the radius follow the
// current boost. If no boost is active, the pickups end up without one.
void TerrainManager::ApplyVacuumBoost() {
    for (QirGameObject* object : GetLevelObjects()) {
        RemoveAndReleaseComponent<VacuumComponent>(object);
        if (object->GetComponent<PickupComponent>()) AddVacuum(object);
    }
}

void TerrainManager::RemovePlatform(QirGameObject* object) {
    if (!object) return;
    // Taken off the list before it is destroyed, so handlers that run during the destruction no
    // longer find it there.
    m_platformObjects.erase(std::remove_if(m_platformObjects.begin(), m_platformObjects.end(),
                                           [&](const QirGameObjectHandle& h) { return h.object == object; }),
                            m_platformObjects.end());
    m_world->DestroyObject(object, 1);
}

// ---------------------------------------------------------------- queries

std::vector<QirGameObject*> TerrainManager::GetLevelObjects() const {
    // A fresh list of plain pointers: callers may change m_levelObjects while walking it, but
    // should not keep it, since the pointers do not notice when an object goes.
    std::vector<QirGameObject*> live;
    live.reserve(m_levelObjects.size());
    for (const QirGameObjectHandle& handle : m_levelObjects)
        if (QirGameObject* object = handle.Get()) live.push_back(object);
    return live;
}

// A spawn point exactly at x counts as ahead.
bool TerrainManager::HasSpawnPointAhead(float x) const {
    for (const QirGameObjectHandle& handle : m_levelObjects) {
        const QirGameObject* object = handle.Get();
        if (object && GetObjectKindOf(object) == kKindSpawnPoint && object->GetPosition().x >= x) return true;
    }
    return false;
}

// Prefers the nearest spawn point at or ahead of x, then the left end of a platform, and returns
// the given position when there is neither.
NuvVector3 TerrainManager::FindRespawnPoint(float x, float y, float z) const {
    auto distance = [&](const NuvVector3& p) {
        // Height counts four times, so 16 times once squared: a point 3 units ahead at the same
        // height scores 9 and beats one 1 ahead and 1 up, which scores 1 + 16 = 17. Squared values
        // are enough, as they are only compared.
        const float dy = 4.0f * (p.y - y);
        return (p.x - x) * (p.x - x) + dy * dy + (p.z - z) * (p.z - z);
    };
    const QirGameObject* best = nullptr;
    float bestDistance = 0.0f;
    for (const QirGameObjectHandle& handle : m_levelObjects) {
        const QirGameObject* object = handle.Get();
        if (!object || GetObjectKindOf(object) != kKindSpawnPoint || object->GetPosition().x < x) continue;
        const float d = distance(object->GetPosition());
        if (!best || d < bestDistance) {
            best = object;
            bestDistance = d;
        }
    }
    // Two units above the spawn point, to come down onto the ground.
    if (best) return {best->GetPosition().x, best->GetPosition().y + 2.0f, best->GetPosition().z};

    const TerrainComponent* candidate = nullptr;
    float candidateDistance = 0.0f;
    for (const QirGameObjectHandle& handle : m_platformObjects) {
        const QirGameObject* object = handle.Get();
        const TerrainComponent* terrain = object ? object->GetComponent<TerrainComponent>() : nullptr;
        if (!terrain) continue;
        const NuvVector3& l = terrain->m_leftPoint;
        const float d = distance(l);
        // The first platform is taken even when it lies behind x, so there is a result as long as
        // a single platform exists.
        if (!candidate) {
            candidate = terrain;
            candidateDistance = d;
            continue;
        }
        const bool candidateAhead = candidate->m_leftPoint.x >= x;
        // Once a platform ahead is held, one behind cannot replace it, however near it is.
        if (candidateAhead && l.x < x) continue;
        // The first platform ahead replaces one behind whatever the distances; between two on the
        // same side the nearer wins.
        if ((!candidateAhead && l.x > x) || d < candidateDistance) {
            candidate = terrain;
            candidateDistance = d;
        }
    }
    // Five units in from the left end keeps the respawn off the very edge, and two units up puts
    // it above the ground.
    if (candidate)
        return {candidate->m_leftPoint.x + 5.0f, candidate->m_leftPoint.y + 2.0f, candidate->m_leftPoint.z};
    return {x, y, z};
}

// Sets the parts in both directions, so a call after the flag goes off brings wings and body back.
// It reaches only fairies that exist at the time of the call.
void TerrainManager::ApplySponsorLook() {
    const bool on = QirSponsorPromotion::IsEnabled();
    for (QirGameObject* object : GetLevelObjects()) {
        if (GetObjectKindOf(object) != kKindFairy) continue;
        auto* renderable = object->GetComponent<QirDaxonRenderableComponent>();
        if (!renderable) continue;
        renderable->SetPartsVisible("wings", !on);
        renderable->SetPartsVisible("body", !on);
        renderable->SetPartsVisible("coffee", on);
    }
}

// Sets or lifts a forced hiding on the visibility components; objects without one are left alone.
void TerrainManager::SetObjectsVisible(bool visible) {
    auto apply = [&](QirGameObject* object) {
        if (auto* visibility = object->GetComponent<OnscreenVisibilityComponent>())
            visibility->SetForcedHidden(!visible);
    };
    for (const QirGameObjectHandle& handle : m_platformObjects)
        if (QirGameObject* object = handle.Get()) apply(object);
    for (QirGameObject* object : GetLevelObjects()) apply(object);
}

// ---------------------------------------------------------------- handlers

void TerrainManager::OnObjectLeftBehind(QirGameObject* object) {
    // Only platforms are handled here, and only by dropping them from the list; the object itself
    // is not destroyed.
    if (!object || !object->GetComponent<TerrainComponent>()) return;
    auto found = std::find_if(m_platformObjects.begin(), m_platformObjects.end(),
                              [&](const QirGameObjectHandle& h) { return h.object == object; });
    if (found != m_platformObjects.end()) m_platformObjects.erase(found);
}

// Props go back to their pool. Platforms have no PropComponent and are passed over.
void TerrainManager::OnGameObjectDestroyed(QirGameObject* object) {
    if (object && object->GetComponent<PropComponent>()) RecycleObject(object);
}

// Strips what SpawnObject and play have added, so that the next use starts clean of it. The
// PropComponent and the renderable from CreatePooledObject stay, which is what makes reuse cheaper
// than a new object.
void TerrainManager::RecycleObject(QirGameObject* object) {
    RemoveAndReleaseComponent<OnscreenVisibilityComponent>(object);
    RemoveAndReleaseComponent<OffscreenDestroyComponent>(object);
    RemoveAndReleaseComponent<ObstacleComponent>(object);
    RemoveAndReleaseComponent<GiantComponent>(object);
    RemoveAndReleaseComponent<EruptorComponent>(object);
    RemoveAndReleaseComponent<PickupComponent>(object);
    // Before the body, whose fixtures it takes off again.
    RemoveAndReleaseComponent<VacuumComponent>(object);
    RemoveAndReleaseComponent<OnscreenActivateComponent>(object);
    RemoveAndReleaseComponent<QirBox2DPhysicsComponent>(object);
    RemoveAndReleaseComponent<DestroyOnAnimationEndComponent>(object);
    RemoveAndReleaseComponent<BarrierComponent>(object);
    RemoveAndReleaseComponent<DistanceActivationComponent>(object);
    // The kind is still readable because the PropComponent was kept; it gives the name of the
    // group the object came from.
    const ObjectKindDefinition* definition = GetObjectKindDefinitionOf(object);
    if (definition) m_world->GetObjectGroups()->Return(NuvString(definition->name), object);
}

void TerrainManager::OnGameStarted() {
    const GameplayHost* host = Host();
    const int daily = host ? host->GetDailyLevelSeed() : 0;
    // A positive daily seed gives the same level seed for each run; otherwise one from 1 to 10000
    // is drawn. It has no effect on the course until the next LoadLevel.
    m_levelSeed = daily > 0 ? daily : std::rand() % 10000 + 1;
}

// The step reported to the hub is the object's kind number.
void TerrainManager::OnTutorialTrigger(QirGameObject* object) {
    const int kind = GetObjectKindOf(object);
    const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
    if (definition && definition->category == kKindCategoryTutorialTrigger && m_hub)
        m_hub->TutorialStep.Fire(kind);
}

// Adds the animation left out in CreatePooledObject and starts it at once, so it begins when the
// object is activated rather than when it is spawned. A kind without an animation does nothing
// here.
void TerrainManager::OnKindActivated(QirGameObject* object) {
    const int kind = GetObjectKindOf(object);
    const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
    if (!definition || !definition->animation) return;
    const std::string set = DefAnim(GetKindModelName(kind));
    auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 1);
    if (!animation) return;
    animation->LoadAnimationData(set.c_str());
    animation->PlayAnimation(set.c_str(), definition->animation, 0.0f, false);
}
