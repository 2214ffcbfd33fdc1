/*
 * Builds a world's backdrop and sends sea creatures through it as the score rises. Reset replaces
 * the environment, the paired layer tiles and three idle creatures, whose objects are reused from
 * one appearance to the next. A score event starts a creature only while none is active. The end
 * of the dolphin's clip, or a swimmer's leaving the view, comes back through OnCreatureGone, which
 * makes the creature idle again. Environment and tiles are held by handles, the creatures by raw
 * pointers that OnGameObjectDestroyed clears.
 */
#include "BackgroundManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "AudioComponent.h"
#include "BGTileComponent.h"
#include "CameraFollowComponent.h"
#include "DestroyOnAnimationEndComponent.h"
#include "GameCamera.h"
#include "GameplayHost.h"
#include "GryModel.h"
#include "LevelObjectUtilities.h"
#include "LifetimeComponent.h"
#include "LinearVelocityComponent.h"
#include "ModelUtilities.h"
#include "NuvLog.h"
#include "OffscreenDestroyComponent.h"
#include "OffscreenDestroyComponent2.h"
#include "QirApplication.h"
#include "QirConsoleSettings.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "UnicornComponent.h"
#include "WorldEnvironment.h"

namespace {
const char kSfx[] = "ZOV2Audio/master/sfx/game/";
// The seahorse swims this deep, whatever its model says.
const float kSeahorseDepth = -780.0f;

std::string Join(const char* a, const char* separator, const char* b) {
    return std::string(a) + separator + b;
}

// Gives null for a null object, a missing renderable or a missing model, so callers need only one
// test.
GryModel* ModelOf(QirGameObject* object) {
    auto* renderable = object ? object->GetComponent<QirDaxonRenderableComponent>() : nullptr;
    return renderable ? renderable->GetModel().get() : nullptr;
}

void SetModelShown(QirGameObject* object, bool shown) {
    if (auto* renderable = object ? object->GetComponent<QirDaxonRenderableComponent>() : nullptr)
        renderable->m_visible = shown;
}

// Runs one update of the renderable by hand with a zero time step, so it need not wait for its
// next regular update. The object must not be null.
void UpdateModelOnce(QirGameObject* object) {
    if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>())
        QirDaxonRenderableComponent::Update(renderable, object->GetContext(), 0.0f);
}

// Translations of the model's "left_bounds" and "right_bounds" nodes.
void ReadBounds(QirGameObject* object, NuvVector3& left, NuvVector3& right) {
    // Cleared first, so a missing model or node leaves a bound at the origin instead of an old
    // value. If several nodes match, the last one wins.
    left = right = NuvVector3{};
    const GryModel* model = ModelOf(object);
    for (size_t i = 0; model && i < model->GetNodeCount(); ++i) {
        const char* name = GetModelNodeName(*model, int(i));
        if (std::strstr(name, "left_bounds")) left = GetModelNodeLocalTranslation(*model, int(i));
        if (std::strstr(name, "right_bounds")) right = GetModelNodeLocalTranslation(*model, int(i));
    }
}
}  // namespace

BackgroundManager::BackgroundManager(int worldIndex, QirGameWorld* world, GameCamera* camera)
    : m_worldIndex(worldIndex), m_world(world), m_camera(camera) {
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        settings->BindInt("background_dolphin_trigger_score", &m_dolphinTriggerScore, nullptr);
        settings->BindInt("background_whale_trigger_score", &m_whaleTriggerScore, nullptr);
        settings->BindInt("background_seahorse_trigger_score", &m_seahorseTriggerScore, nullptr);
    }
    // Kept so that the destructor unsubscribes from the same hub. Without a world there is no hub,
    // and neither scores nor destroyed objects are reported here.
    m_hub = world ? world->GetContext()->eventsManager : nullptr;
    if (m_hub) {
        m_hub->ScoreChanged.AddMethod(this, &BackgroundManager::OnScore);
        m_hub->GameObjectDestroyed.AddMethod(this, &BackgroundManager::OnGameObjectDestroyed);
    }
}

BackgroundManager::~BackgroundManager() {
    // The settings hold the addresses of the trigger fields.
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        settings->Unbind(&m_dolphinTriggerScore);
        settings->Unbind(&m_whaleTriggerScore);
        settings->Unbind(&m_seahorseTriggerScore);
    }
    // The hub calls back through this pointer, so both subscriptions have to end before the
    // manager does.
    if (m_hub) {
        m_hub->ScoreChanged.RemoveMethod(this, &BackgroundManager::OnScore);
        m_hub->GameObjectDestroyed.RemoveMethod(this, &BackgroundManager::OnGameObjectDestroyed);
    }
    ReleaseModels();
}

const char* BackgroundManager::ShortName() const {
    const WorldEnvironment* world = GetWorldEnvironment(m_worldIndex);
    // An unknown world index falls back to the sky set, which gives creature names such as
    // "dolphin_sky".
    return world ? world->shortName : "sky";
}

const char* BackgroundManager::EnvironmentFolder() const {
    const WorldEnvironment* world = GetWorldEnvironment(m_worldIndex);
    if (!world) return "";
    QirApplication* application = QirApplication::Get();
    const QirConsoleSettings* console = application ? application->m_consoleSettings : nullptr;
    // High quality is also the choice when there is no application or no console settings to ask.
    const bool high = !console || console->GetQuality() == QirConsoleSettings::QUALITY_HIGH;
    return high ? world->environmentFolder : world->lowQualityEnvironmentFolder;
}

// Looked up anew at each call, never stored. Null without a world or a gameplay host, in which
// case the Start methods do nothing.
QirGameObject* BackgroundManager::Unicorn() const {
    const GameplayHost* host = m_world ? m_world->GetContext()->gameplay : nullptr;
    return host ? host->GetUnicornObject() : nullptr;
}

// ---------------------------------------------------------------- models

void BackgroundManager::PreloadModels() {
    const WorldEnvironment* world = GetWorldEnvironment(m_worldIndex);
    if (!world) return;
    // The names follow the same patterns as in CreateEnvironment, CreateLayers and CreateCreature.
    // A pattern changed there has to change here too, or the model loaded early is not the one
    // used later.
    std::vector<std::string> names;
    for (int i = 0; i < world->layerCount; ++i)
        if (world->layers[i]) names.push_back(Join(world->layers[i], "_", world->shortName));
    names.push_back(Join(EnvironmentFolder(), "/", world->environmentModel) + ".bin");
    for (const char* creature : {"dolphin", "whale", "seahorse"})
        names.push_back(Join(creature, "_", ShortName()));
    // A model that fails to load is left out without stopping the rest. The shared pointers in
    // m_preloaded keep the others in memory until ReleaseModels.
    for (const std::string& name : names)
        if (std::shared_ptr<GryModel> model = PreloadModel(name.c_str())) m_preloaded.push_back(model);
}

void BackgroundManager::ReleaseModels() {
    // Gives up only this manager's share: a model lives on while another shared pointer holds it.
    m_preloaded.clear();
}

// ---------------------------------------------------------------- building

void BackgroundManager::Reset(bool randomProps) {
    // What the last reset built goes first, so backgrounds never pile up.
    ReleaseAll();
    CreateEnvironment();
    CreateLayers(randomProps);
    // The first appearance of each kind is due at its trigger score as set now. A trigger of -1
    // turns the kind off, since OnScore skips a next score of -1.
    m_nextDolphinScore = m_dolphinTriggerScore;
    m_nextWhaleScore = m_whaleTriggerScore;
    m_nextSeahorseScore = m_seahorseTriggerScore;
    // No bounds are asked for, because StartDolphin places the dolphin by the camera's view. Its
    // clip does not loop: the end of the clip is what ends the appearance.
    m_dolphin = CreateCreature("dolphin", false, nullptr, nullptr);
    m_whale = CreateCreature("whale", true, &m_whaleLeftBound, &m_whaleRightBound);
    m_seahorse = CreateCreature("seahorse", true, &m_seahorseLeftBound, &m_seahorseRightBound);
    // Has to follow CreateCreature, which fills both bounds from the model and would overwrite
    // this depth.
    m_seahorseLeftBound.z = m_seahorseRightBound.z = kSeahorseDepth;
    // Set aside until StartSwimmer gives it a real starting position.
    if (m_seahorse) m_seahorse->GetPositionForWrite() = {-1000.0f, -1000.0f, 0.0f};
    m_dolphinActive = m_whaleActive = m_seahorseActive = false;
}

void BackgroundManager::CreateEnvironment() {
    const WorldEnvironment* world = GetWorldEnvironment(m_worldIndex);
    QirGameObject* environment = world && m_world ? QirCreateObject(m_world->GetContext()) : nullptr;
    if (!environment) return;
    const std::string folder = EnvironmentFolder();
    const std::string model = folder + "/" + world->environmentModel + ".bin";
    QirCreateComponent<QirDaxonRenderableComponent>(environment, model.c_str(), NuvVector3{}, 1);
    // Set before the prop is chosen, because ShowRandomEnvironmentProp finds the model through
    // this handle.
    m_environment.Set(environment);
    ShowRandomEnvironmentProp();
    if (world->environmentAnimated) {
        const std::string data = folder + "/" + world->environmentModel + "_defanim.bin";
        if (auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(environment, 1)) {
            animation->LoadAnimationData(data.c_str());
            animation->PlayAnimation(data.c_str(), "anim", 0.0f, world->environmentAnimationLoops);
        }
    }
    QirCreateComponent<CameraFollowComponent>(environment, NuvVector3{}, NuvVector3{1.0f, 1.0f, 1.0f},
                                              NuvVector3{});
    // The list is what ReleaseAll and the visibility methods walk, so an object left out of it
    // would escape them.
    m_objects.push_back(QirGameObjectHandle(environment));
}

void BackgroundManager::ShowRandomEnvironmentProp() {
    GryModel* model = ModelOf(m_environment.Get());
    if (!model) return;
    std::vector<int> props;
    for (size_t i = 0; i < model->GetNodeCount(); ++i)
        if (std::strstr(GetModelNodeName(*model, int(i)), "prop_")) props.push_back(int(i));
    // Leaves a model without props as it is, and keeps the modulo below from dividing by zero.
    if (props.empty()) return;
    const int chosen = std::rand() % (int)props.size();
    for (int i = 0; i < (int)props.size(); ++i)
        SetNodeVisibleRecursive(*model, props[size_t(i)], i == chosen);
}

void BackgroundManager::CreateLayers(bool randomProps) {
    const WorldEnvironment* world = GetWorldEnvironment(m_worldIndex);
    if (!world || !m_world) return;
    for (int layer = 0; layer < WorldEnvironment::kMaxLayers && layer < world->layerCount; ++layer) {
        // An empty slot is skipped and does not end the list, so later layers are still built.
        if (!world->layers[layer]) continue;
        const std::string model = Join(world->layers[layer], "_", world->shortName);
        NuvVector3 base, parallax;
        if (world->layerVerticalParallax[layer]) {
            // The tile's height becomes this base plus the factor below times the camera's look-at
            // height. With parallaxBase 10 and parallaxTop 50 the base is -60 and the factor 0.4,
            // so a look-at height of 0 gives -60 and one of 100 gives -20.
            base = {0.0f, -50.0f - world->parallaxBase, 0.0f};
            parallax = {0.0f, (world->parallaxTop - world->parallaxBase) / 100.0f, 0.0f};
        }
        for (int tile = 0; tile < 2; ++tile) {
            QirGameObject* object = QirCreateObject(m_world->GetContext());
            if (!object) return;
            object->GetPositionForWrite() = {world->tileStartX, 0.0f, 0.0f};
            // Has to exist before the BGTileComponent, whose constructor reads the bounds and
            // props from this model.
            QirCreateComponent<QirDaxonRenderableComponent>(object, model.c_str(), NuvVector3{}, 1);
            if (world->layerAnimated[layer]) {
                const std::string data = model + "_defanim";
                if (auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 1)) {
                    animation->LoadAnimationData(data.c_str());
                    animation->PlayAnimation(data.c_str(), "anim", 0.0f, world->layerAnimationsLoop);
                }
            }
            auto* component = QirCreateComponent<BGTileComponent>(object, base, parallax, randomProps);
            // Both tiles start at tileStartX, and the second moves one width to the right. With a
            // start of -300 and a width of 600 they stand at -300 and 300, edge to edge.
            if (component && tile == 1) component->Shift(1);
            m_objects.push_back(QirGameObjectHandle(object));
        }
    }
}

// Builds an idle creature: model hidden, animation data loaded, nothing playing. A Start method
// later adds the components that move it, and OnCreatureGone takes them off again. The bounds are
// filled only when both pointers are given. Null without a world or when no object can be created.
QirGameObject* BackgroundManager::CreateCreature(const char* kind, bool loop, NuvVector3* leftBound,
                                                 NuvVector3* rightBound) {
    QirGameObject* creature = m_world ? QirCreateObject(m_world->GetContext()) : nullptr;
    if (!creature) return nullptr;
    const std::string model = Join(kind, "_", ShortName());
    const std::string data = model + "_defanim";
    const std::string clip = std::string(kind) + "_swim01";
    QirCreateComponent<QirDaxonRenderableComponent>(creature, model.c_str(), NuvVector3{}, 1);
    SetModelShown(creature, false);
    if (leftBound && rightBound) ReadBounds(creature, *leftBound, *rightBound);
    if (auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(creature, 1)) {
        animation->LoadAnimationData(data.c_str());
        animation->PlayAnimation(data.c_str(), clip.c_str(), 0.0f, loop);
        animation->StopAnimations();
    }
    if (loop) {
        // The swimmers are drawn once off screen so their first appearance
        // does not stall a frame.
        UpdateModelOnce(creature);
        m_world->QueueForWarmUp(creature);
    }
    return creature;
}

// Needs m_world, which ReleaseAll has checked. The loop runs over the addresses of the fields so
// that the fields themselves are cleared, which also holds if OnGameObjectDestroyed has already
// cleared one during the release.
void BackgroundManager::ReleaseCreatures() {
    for (QirGameObject** creature : {&m_dolphin, &m_whale, &m_seahorse}) {
        if (*creature) m_world->ReleaseObject(*creature, 1);
        *creature = nullptr;
    }
}

void BackgroundManager::ReleaseAll() {
    if (!m_world) return;
    ReleaseCreatures();
    // A handle whose object has already gone gives null and is skipped, so nothing is released
    // twice.
    for (const QirGameObjectHandle& handle : m_objects)
        if (QirGameObject* object = handle.Get()) m_world->ReleaseObject(object, 1);
    m_objects.clear();
    m_environment.Reset();
    m_dolphinActive = m_whaleActive = m_seahorseActive = false;
}

// ---------------------------------------------------------------- creatures

void BackgroundManager::OnScore(int score, int, int, bool) {
    // One creature at a time: while one is active, scores are ignored and the next scores stay
    // where they are.
    if (m_dolphinActive || m_whaleActive || m_seahorseActive) return;
    // When several kinds are due, the seahorse goes before the whale and the whale before the
    // dolphin. The others stay due and get their turn at a later score event, once this one has
    // gone.
    if (m_nextSeahorseScore != -1 && score >= m_nextSeahorseScore) {
        StartSeahorse();
        // Moves on by one step, not past the current score. With a trigger of 500, a score of 1700
        // starts the first appearance and sets the next to 1000, which is already reached, so
        // another follows at the first score event after this creature has gone.
        m_nextSeahorseScore += m_seahorseTriggerScore;
    } else if (m_nextWhaleScore != -1 && score >= m_nextWhaleScore) {
        StartWhale();
        m_nextWhaleScore += m_whaleTriggerScore;
    } else if (m_nextDolphinScore != -1 && score >= m_nextDolphinScore) {
        StartDolphin();
        m_nextDolphinScore += m_dolphinTriggerScore;
    }
}

void BackgroundManager::StartDolphin() {
    QirGameObject* unicorn = Unicorn();
    QirGameObject* dolphin = m_dolphin;
    if (!unicorn || !dolphin || !m_camera) return;
    const float(&extents)[4] = m_camera->GetExtents();
    // The middle of the view in x, at the height the camera looks at.
    dolphin->GetPositionForWrite() = {(extents[0] + extents[1]) * 0.5f, m_camera->GetTarget().y, 0.0f};
    const std::string data = Join("dolphin", "_", ShortName()) + "_defanim";
    // Played once without looping, so that it comes to an end and OnCreatureGone is called.
    if (auto* animation = dolphin->GetComponent<QirDaxonAnimationComponent>())
        animation->PlayAnimation(data.c_str(), "dolphin_swim01", 0.0f, false);
    UpdateModelOnce(dolphin);
    if (auto* ended = QirCreateComponent<DestroyOnAnimationEndComponent>(dolphin, -1))
        ended->m_endedEvent.AddMethod(this, &BackgroundManager::OnCreatureGone);
    // The dolphin takes the unicorn's horizontal speed as it is at this moment, or stands still if
    // the unicorn has no UnicornComponent.
    const UnicornComponent* runner = unicorn->GetComponent<UnicornComponent>();
    QirCreateComponent<LinearVelocityComponent>(
        dolphin, NuvVector3{runner ? runner->GetVelocity().x : 0.0f, 0.0f, 0.0f});
    QirCreateComponent<CameraFollowComponent>(dolphin, NuvVector3{0.0f, 0.0f, -m_camera->GetBaseEyeZ()},
                                              NuvVector3{0.0f, 1.0f, 1.0f}, NuvVector3{});
    QirCreateComponent<AudioComponent>(dolphin, (std::string(kSfx) + "dolphin_appear").c_str(), false);
    // The model is still hidden here. The first Update brings the countdown to 1, the second to 0
    // and shows it.
    m_dolphinShowCountdown = 2;
    m_dolphinActive = true;
}

// Shared start of whale and seahorse, which cross the view from left to right. The callers have
// already checked the creature and m_camera, and both are used here without a test.
void BackgroundManager::StartSwimmer(QirGameObject* creature, const NuvVector3& leftBound,
                                     const NuvVector3& rightBound, float depth, float speed, float margin,
                                     float marginDepth, const char* clip, const char* sound) {
    float left, right;
    // The view's edges are taken at the creature's own depth, as they differ from one depth to
    // another. With a left edge of -500 and a right bound of 120 the creature starts at -620, so
    // its right bound lies exactly on the edge.
    m_camera->GetExtentsAtZ(depth, left, right);
    // Just out of view on the left.
    creature->GetPositionForWrite() = {left - rightBound.x, 0.0f, 0.0f};
    (void)leftBound;
    // The pointer decides the name: whatever is not the whale counts as the seahorse. A third
    // swimmer would need its own case here.
    const std::string data =
        std::string(creature == m_whale ? "whale" : "seahorse") + "_" + ShortName() + "_defanim";
    if (auto* animation = creature->GetComponent<QirDaxonAnimationComponent>())
        animation->PlayAnimation(data.c_str(), clip, 0.0f, true);
    // Shown at once, just out of view: it swims in from the left.
    SetModelShown(creature, true);
    // Comes after the position, clip and visibility are set, so that this update works with the
    // new values.
    UpdateModelOnce(creature);
    // A fixed speed of the creature's own, unlike the dolphin's, which is taken from the unicorn.
    QirCreateComponent<LinearVelocityComponent>(creature, NuvVector3{speed, 0.0f, 0.0f});
    // This event is what ends a swimmer's appearance; its looping clip has no end to wait for.
    if (auto* gone = QirCreateComponent<OffscreenDestroyComponent2>(creature, margin, marginDepth))
        gone->m_offscreenEvent.AddMethod(this, &BackgroundManager::OnCreatureGone);
    // The joined path is a temporary, which is enough because AudioComponent keeps its own copy.
    QirCreateComponent<AudioComponent>(creature, (std::string(kSfx) + sound).c_str(), false);
}

void BackgroundManager::StartWhale() {
    if (!Unicorn() || !m_whale || !m_camera) return;
    StartSwimmer(m_whale, m_whaleLeftBound, m_whaleRightBound, m_whaleLeftBound.z, 100.0f, m_whaleLeftBound.x,
                 m_whaleLeftBound.z, "whale_swim01", "whale_appear");
    m_whaleShowCountdown = 2;
    // Holds back every other creature until OnCreatureGone clears it. It stays unset when the
    // checks above return early.
    m_whaleActive = true;
}

void BackgroundManager::StartSeahorse() {
    if (!Unicorn() || !m_seahorse || !m_camera) return;
    // Either bound would give the same depth, as Reset sets the z of both to kSeahorseDepth.
    StartSwimmer(m_seahorse, m_seahorseLeftBound, m_seahorseRightBound, m_seahorseRightBound.z, 75.0f,
                 m_seahorseLeftBound.x, m_seahorseRightBound.z, "seahorse_swim01", "sea_horse_appear");
    m_seahorseShowCountdown = 2;
    m_seahorseActive = true;
}

void BackgroundManager::Update() {
    struct Creature {
        bool active;
        // A reference, so counting down in the loop's copy changes the manager's own field.
        int& countdown;
        QirGameObject* object;
    };
    for (Creature c : {Creature{m_dolphinActive, m_dolphinShowCountdown, m_dolphin},
                       Creature{m_whaleActive, m_whaleShowCountdown, m_whale},
                       Creature{m_seahorseActive, m_seahorseShowCountdown, m_seahorse}}) {
        // A countdown runs only while its creature is active and stops at 0, so the model is shown
        // once per appearance and not again at each call. It counts calls, not time.
        if (!c.active || c.countdown <= 0) continue;
        if (--c.countdown == 0) SetModelShown(c.object, true);
    }
}

// Called when an appearance ends, with the creature it belongs to. Clearing the active flag lets
// OnScore start the next one; any object other than the three creatures is ignored.
void BackgroundManager::OnCreatureGone(QirGameObject* object) {
    if (!object) return;
    if (object == m_dolphin)
        m_dolphinActive = false;
    else if (object == m_whale)
        m_whaleActive = false;
    else if (object == m_seahorse)
        m_seahorseActive = false;
    else
        return;
    // Back to the state in which CreateCreature left it: hidden, with nothing playing.
    SetModelShown(object, false);
    if (auto* animation = object->GetComponent<QirDaxonAnimationComponent>()) animation->StopAnimations();
    // The creature stays for its next appearance, without its journey.
    RemoveAndReleaseComponent<DestroyOnAnimationEndComponent>(object);
    // No creature carries all of these: the dolphin has no OffscreenDestroyComponent2 and the
    // swimmers have no CameraFollowComponent. All are taken off the same way, so that the next
    // start does not add a second set to the same object.
    RemoveAndReleaseComponent<LifetimeComponent>(object);
    RemoveAndReleaseComponent<OffscreenDestroyComponent>(object);
    RemoveAndReleaseComponent<OffscreenDestroyComponent2>(object);
    RemoveAndReleaseComponent<LinearVelocityComponent>(object);
    RemoveAndReleaseComponent<CameraFollowComponent>(object);
    // Releasing it stops the appearance sound if that is still held.
    RemoveAndReleaseComponent<AudioComponent>(object);
}

// The creature fields are plain pointers and would otherwise point at a destroyed object. The
// Start methods check for null before they use them.
void BackgroundManager::OnGameObjectDestroyed(QirGameObject* object) {
    if (!object) return;
    if (object == m_dolphin) m_dolphin = nullptr;
    if (object == m_whale) m_whale = nullptr;
    if (object == m_seahorse) m_seahorse = nullptr;
}

// ---------------------------------------------------------------- visibility

std::vector<QirGameObject*> BackgroundManager::GetObjects() const {
    // Covers the environment and the layer tiles that still exist; the creatures are not in
    // m_objects.
    std::vector<QirGameObject*> live;
    for (const QirGameObjectHandle& handle : m_objects)
        if (QirGameObject* object = handle.Get()) live.push_back(object);
    return live;
}

void BackgroundManager::SetVisible(bool visible) {
    // Collects the handles that still have an object, so the list drops dead ones as it is walked.
    std::vector<QirGameObjectHandle> kept;
    for (const QirGameObjectHandle& handle : m_objects) {
        QirGameObject* object = handle.Get();
        if (!object) continue;
        kept.push_back(handle);
        // Sets every node of the model, props included, so the choice of a single prop is lost
        // here.
        if (GryModel* model = ModelOf(object))
            for (size_t i = 0; i < model->GetNodeCount(); ++i) model->SetNodeVisible(int(i), visible);
        if (auto* tile = object->GetComponent<BGTileComponent>()) {
            // A hidden tile goes on scrolling and picks a prop at each leap. With this off the
            // pick is -1, so no prop turns up in a hidden background.
            tile->m_randomProps = visible;
            tile->SetPropsVisible(visible);
        }
    }
    m_objects.swap(kept);
    // Has to come after the loop, which has just shown all of the environment's props; this brings
    // them back to one.
    if (visible) ShowRandomEnvironmentProp();
}

void BackgroundManager::SetNodeVisible(const char* nodeName, bool visible) {
    std::vector<QirGameObjectHandle> kept;
    for (const QirGameObjectHandle& handle : m_objects) {
        QirGameObject* object = handle.Get();
        if (!object) continue;
        kept.push_back(handle);
        GryModel* model = ModelOf(object);
        // -1 stands for no model or no name given, and the test below also passes over models
        // without such a node. The change reaches the node's children as well.
        const int node = model && nodeName ? model->FindNode(nodeName) : -1;
        if (node >= 0) SetNodeVisibleRecursive(*model, node, visible);
    }
    m_objects.swap(kept);
}
