/*
 * Runs the models that come and go over the game world: pooled effects, transition models held in
 * slots, and a coin trail between UI nodes. PrepareEffectPools fills hidden pools keyed by model
 * name, SpawnEffect takes an object out and shows it, and OnGameObjectDestroyed strips it and puts
 * it back under the same name. Transition models skip the pools: PlayTransitionModel builds one
 * per slot, and ReleaseFinishedSlots lets it go once layer 0 has ended. Both kinds are built by
 * CreateModelObject, need m_world, and take their clips from the model name plus "_defanim".
 */
#include "MainFlowNode.h"

#include <cstdlib>
#include <string>

#include "MainFlowNodeShared.h"
#include "NuvLog.h"
#include "QirAudio.h"
#include "QirUIParticleAnimation.h"
#include "DestroyOnAnimationEndComponent.h"
#include "EffectComponent.h"
#include "EffectDefinition.h"
#include "LevelObjectUtilities.h"
#include "NuvLog.h"
#include "NuvUINode.h"
#include "ModelUtilities.h"
#include "ObjectFollowComponent.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "QirObjectGroups.h"
#include "QirResourceSetLoader.h"
#include "TerrainManager.h"

namespace {
const int kScoreSparklesEffect = 40;

// The effect's model for the team (1: metal), or null when it is not used in the world.
const char* EffectName(const EffectDefinition& effect, int team, int world) {
    // World 1 is ice, 2 is lava and any other number counts as sky. For team 1 in world 2, the
    // effect needs both enabled and lavaWorld, and the model is then looked up with false as the
    // second argument; other teams pass true.
    const bool used = world == 1 ? effect.iceWorld : world == 2 ? effect.lavaWorld : effect.skyWorld;
    return effect.enabled && used ? GetEffectModelName(effect, team != 1) : nullptr;
}
}  // namespace

// Mode 1 shows the sparkle and any other mode releases it and empties the slot. A repeated call
// with mode 1 keeps the held effect, moves it to the node again and jumps to a new random time. A
// null node leaves the position and sort order as they are.
void MainFlowNode::SetUIEffectSlot(NuvUINode* node, int slot, int mode) {
    if (slot < 0 || slot >= 3) return;
    QirGameObjectHandle& held = m_uiEffects[slot];
    if (mode != 1) {
        if (QirGameObject* effect = held.Get(); effect && m_world) m_world->ReleaseObject(effect, 1);
        held = QirGameObjectHandle();
        return;
    }
    if (!held.Get()) held.Set(SpawnEffect(kScoreSparklesEffect, NuvVector3{}));
    QirGameObject* effect = held.Get();
    if (!effect) return;
    if (node) {
        effect->GetPositionForWrite() = ProjectNodeToWorld(node);
        // Drawn one render layer above the node it sparkles at.
        if (auto* renderable = effect->GetComponent<QirDaxonRenderableComponent>())
            SetModelSortOrder(renderable->GetModel(), int16_t(node->GetRenderLayer() + 1));
    }
    // A random start point keeps sparkles in different slots from playing in step.
    if (auto* animation = effect->GetComponent<QirDaxonAnimationComponent>();
        animation && animation->GetController())
        animation->SetNormalisedTime(float(std::rand()) / (float(RAND_MAX) + 1.0f));
}

// The trail object is made on the first call and reused afterwards. It is built with m_world, so
// OnExit deletes it before the world.
void MainFlowNode::StartCoinTrail(NuvUINode* from, NuvUINode* to) {
    if (!m_coinTrail)
        m_coinTrail = new QirUIParticleAnimation("coin_trail", m_world, "coin_effect_trail", 0.5f);
    m_coinTrail->Start(from, to);
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "MainFlowNode: a coin trail flies to %s",
           to ? to->GetNodeName().c_str() : "nowhere");
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(QirAudio::GetSoundEventPath(20).c_str());
}

// PrepareEffectPools reads GetPlayerTeam() and not newTeam, so the player's team must already be
// switched when this is called, or the pools are filled for the old one. Teams 2 and 0 both use
// the camp set, so going from 2 to 0 keeps what is loaded.
void MainFlowNode::SwitchTeamEffects(int oldTeam, int newTeam) {
    if (oldTeam == newTeam || (oldTeam == 2 && newTeam == 0) || !m_world) return;
    // The pooled effects go with their set; the destroyed handler is not to
    // hand them back while they go.
    Subscribe(false);
    // The pools must be empty before the refill below, because PrepareEffectPools skips a model
    // name that still has entries.
    m_world->GetObjectGroups()->DestroyAll();
    Subscribe(true);
    if (QirResourceSetLoader* loader = m_services.loader) {
        loader->UnloadIfReferenced(oldTeam == 1 ? "QirEffectsMetalResourceSet" : "QirEffectsCampResourceSet");
        loader->Load(
            0, 2, newTeam == 1 ? "resourcesets/qireffects_metal.xml" : "resourcesets/qireffects_camp.xml", 1);
    }
    PrepareEffectPools();
    if (m_terrain) m_terrain->PrewarmObjects();
}

// Clears the pointers this node keeps to the object first, whatever it is. Only a kept object with
// an EffectComponent, whose effect has a model for the current team and world, goes on to the
// pool.
void MainFlowNode::OnGameObjectDestroyed(QirGameObject* object) {
    if (!object) return;
    if (object == m_unicorn) m_unicorn = nullptr;
    for (QirGameObjectHandle& effect : m_uiEffects)
        if (effect.object == object) effect = QirGameObjectHandle();
    // An effect goes back to its pool, ready for the next spawn.
    const auto* effect = object->GetComponent<EffectComponent>();
    if (!effect || !m_world || !object->m_keep) return;
    const char* name = EffectName(GetEffectDefinition(effect->m_effectId), GetPlayerTeam(), GetWorldIndex());
    if (!name) return;
    // SpawnEffect adds these two components anew on each use, so leaving them on would give the
    // next spawn a stale follow target or a second end-of-animation component.
    RemoveAndReleaseComponent<DestroyOnAnimationEndComponent>(object);
    RemoveAndReleaseComponent<ObjectFollowComponent>(object);
    if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>()) renderable->m_visible = false;
    m_world->GetObjectGroups()->Return(NuvString(name), object);
}

// Returns null without a world or when the model file is missing, so callers must check. A missing
// clip file is no failure: the object is returned without an animation component. For "game_intro"
// the clips are looked for in "game_intro_defanim".
QirGameObject* MainFlowNode::CreateModelObject(const char* model, bool uiCamera, bool animated) {
    if (!m_world || !ModelExists(model)) return nullptr;
    QirGameObject* object = QirCreateObject(m_world->GetContext(), kWorldHeap);
    if (!object) return nullptr;
    auto* renderable = QirCreateComponent<QirDaxonRenderableComponent>(object, model, NuvVector3{}, 1);
    if (renderable && uiCamera && m_world->GetUICamera()) renderable->SetCamera(m_world->GetUICamera());
    const std::string clips = std::string(model) + "_defanim";
    if (animated && ModelExists(clips.c_str())) {
        // Two layers, so that clips play by layer.
        auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 2);
        if (animation && animation->GetController()) animation->LoadAnimationData(clips.c_str());
    }
    return object;
}

// The slot is emptied first, so it stays empty if the new model can't be made. The slot number is
// not checked here and must lie from 0 to kSlotCount - 1.
void MainFlowNode::PlayTransitionModel(int slot, const char* model, bool autoRelease, bool uiCamera,
                                       Clip layer0, Clip layer1) {
    ReleaseSlot(slot);
    QirGameObject* object = CreateModelObject(model, uiCamera, true);
    if (!object) return;
    m_slots[slot].object.Set(object);
    m_slots[slot].autoRelease = autoRelease;
    auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
    if (!animation || !animation->GetController()) return;
    const std::string clips = std::string(model) + "_defanim";
    int layer = 0;
    for (const Clip& clip : {layer0, layer1}) {
        if (clip.name)
            animation->PlayAnimationOnLayer(clips.c_str(), clip.name, layer, clip.fade, clip.loop, false);
        // The layer advances even when a clip has no name, so layer1 stays on layer 1 when layer0
        // is left out.
        ++layer;
    }
}

void MainFlowNode::PreloadModels() {
    // The transitions, the boosts screen's background and the results'
    // lightning come and go all through a game: their files stay loaded.
    static const char* const kModels[] = {"tron_background", "game_intro", "death_transitions_in",
                                          "death_transitions_out", "score_lightning"};
    // The shared pointers in this list are what hold the files; OnExit clears it. A model that
    // fails to load is left out, so the list can be shorter than kModels.
    m_preloadedModels.clear();
    for (const char* name : kModels)
        if (std::shared_ptr<GryModel> model = PreloadModel(name)) m_preloadedModels.push_back(model);
}

// Harmless on an empty slot. Without a world the object is not released, but the slot is still
// reset.
void MainFlowNode::ReleaseSlot(int slot) {
    TransitionSlot& s = m_slots[slot];
    if (QirGameObject* object = s.object.Get(); object && m_world) m_world->ReleaseObject(object, 1);
    s.object = QirGameObjectHandle();
    s.autoRelease = false;
}

void MainFlowNode::EmptySlots() {
    for (int slot = 0; slot < kSlotCount; ++slot) ReleaseSlot(slot);
}

// An empty slot, or a model without a working animation, counts as done, so nobody waits for an
// end that can't come. Otherwise layer 0 alone decides, even if layer 1 is still playing.
bool MainFlowNode::IsSlotDone(int slot) const {
    QirGameObject* object = m_slots[slot].object.Get();
    const auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (!animation || !animation->GetController() || animation->GetLayerCount() < 1) return true;
    return animation->IsLayerFinished(0);
}

// A slot whose object has already gone is reset to its defaults. One played without autoRelease
// stays after its clip ends, until it is replaced or released.
void MainFlowNode::ReleaseFinishedSlots() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!m_slots[slot].object.Get())
            m_slots[slot] = TransitionSlot{};
        else if (m_slots[slot].autoRelease && IsSlotDone(slot))
            ReleaseSlot(slot);
    }
}

// Can be called again at any time, since a name that already has entries is skipped. Two effect
// ids that share a model therefore share one pool, sized by the id that fills it first.
void MainFlowNode::PrepareEffectPools() {
    if (!m_world) return;
    QirObjectGroups* groups = m_world->GetObjectGroups();
    for (int id = 0; id < kEffectCount; ++id) {
        const EffectDefinition& effect = GetEffectDefinition(id);
        const char* name = EffectName(effect, GetPlayerTeam(), GetWorldIndex());
        // An effect whose model is missing keeps no pool and never shows.
        if (!name || !ModelExists(name) || groups->GetEntryCount(NuvString(name)) > 0) continue;
        for (int i = 0; i < effect.instanceCount; ++i) {
            QirGameObject* object = CreateModelObject(name, effect.uiCamera, true);
            if (!object) break;
            QirCreateComponent<EffectComponent>(object, id);
            if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>())
                renderable->m_visible = false;
            groups->Add(NuvString(name), object);
        }
    }
}

// Returns null for an id out of range, an effect not used by this team and world, or when the pool
// hands out nothing; no new object is built to make up for it.
QirGameObject* MainFlowNode::SpawnEffect(int effectId, const NuvVector3& position, int followArg,
                                         const NuvVector3& offset) {
    if (!m_world || effectId < 0 || effectId >= kEffectCount) return nullptr;
    const EffectDefinition& effect = GetEffectDefinition(effectId);
    const char* name = EffectName(effect, GetPlayerTeam(), GetWorldIndex());
    QirGameObject* object = name ? m_world->GetObjectGroups()->Acquire(NuvString(name)) : nullptr;
    if (!object) return nullptr;
    object->GetPositionForWrite() = position;
    if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>()) {
        renderable->CreateParticleEmitters();
        renderable->m_offset = offset;
        renderable->m_visible = true;
    }
    auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
    if (animation && animation->GetController()) {
        const std::string clips = std::string(name) + "_defanim";
        // An effect that destroys itself plays once and gets the component below to end it. The
        // others loop until their holder releases them, as SetUIEffectSlot does.
        animation->PlayAnimationOnLayer(clips.c_str(), "anim", 0, 0.0f, !effect.destroysItself, false);
    }
    if (effect.destroysItself) QirCreateComponent<DestroyOnAnimationEndComponent>(object, 0);
    if (effect.followsUnicorn && m_unicorn)
        QirCreateComponent<ObjectFollowComponent>(object, m_unicorn, NuvVector3{}, followArg);
    return object;
}

QirGameObject* MainFlowNode::SpawnEffect(int effectId, const NuvVector3& position) {
    return SpawnEffect(effectId, position, -1, NuvVector3{});
}

void MainFlowNode::SpawnEffect(int effectId, const NuvVector3& position, const NuvVector3& offset) {
    SpawnEffect(effectId, position, -1, offset);
}
