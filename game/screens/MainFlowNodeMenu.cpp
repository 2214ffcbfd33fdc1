#include "MainFlowNode.h"

#include <cmath>
#include <string>

#include "BackgroundManager.h"
#include "QirMicroGoalsManager.h"
#include "CameraProjection.h"
#include "GameCamera.h"
#include "GameMusic.h"
#include "GameProfile.h"
#include "NuvFlowControlManager.h"
#include "NuvUINode.h"
#include "ModelUtilities.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirAdvertisingManager.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirCrossPromo.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirProfileStore.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TerrainManager.h"
#include "TrailComponent.h"
#include "UnicornComponent.h"
#include "UnicornInputManager.h"
#include "WorldEnvironment.h"

void MainFlowNode::EnterMainMenu(int oldState) {
    if (m_services.profile) m_services.profile->RefundBoostCost();
    if (m_input) m_input->SetEnabled(false);
    m_resumeFreeze = 0.0f;
    StopRun();
    // The last wish's coins went into the profile at its results: none are
    // waiting to be added while the menus show (the store counts them in).
    m_coinsThisWish = 0;
    if (m_terrain) m_terrain->LoadMenuLevel();
    CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
    if (m_camera) {
        m_camera->SetAnimated(true, m_showFullIntro ? 1 : 0);
        m_camera->SetTarget(m_unicorn);
    }
    EmptySlots();
    if (const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex())) {
        const std::string logo = std::string("main_menu_logo_") + world->shortName;
        // The full intro drops the logo in once; otherwise it is there
        // already. It floats for as long as the menu stays (SettleMenuLogo).
        if (m_showFullIntro)
            PlayTransitionModel(0, logo.c_str(), true, false, {"anim", 0.0f, false});
        else
            PlayTransitionModel(0, logo.c_str(), true, false, {"setup", 0.0f, true});
    }
    CreateMenuProps();
    ShowBackgroundLayer(false);
    if (QirGameObject* logo = GetTransitionSlot(0); logo && m_unicorn)
        logo->GetPositionForWrite().x = m_unicorn->GetPosition().x;
    // The credits' mute and any run loop end here: the settings apply again.
    if (QirAudio* audio = QirAudio::Get()) {
        audio->StopCategoryEvents("sfx");
        audio->ApplyVolumeSettings();
    }
    if (GameMusic* music = GameMusic::Current()) music->PlayMenuMusic();
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(QirAudio::GetSoundEventPath(0).c_str());
    if (oldState == STATE_CREDITS) {
        if (Hub()) Hub()->CreditsEnded.Fire();
        m_timeScale = 1.0f;
        if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
            u->Idle();
    } else {
        if (m_services.windows) m_services.windows->LateUpdate();
        OpenWindow("MainMenu", false, 1);
        // The menu is hidden until it has opened: its "onwindowopened" script
        // shows it (scripts/zov_common.lua).
        QirWindow* menu = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
        if (NuvUINode* root = menu ? menu->GetRootNode() : nullptr) {
            root->SetEnabled(false);
            root->SetVisible(false);
            // The store button's notice: shown exactly while some unicorn part
            // can be bought now.
            if (NuvUINode* notice = root->GetChildByContext(NuvString("btn_store/main_icon_notification")))
                notice->SetVisible(m_services.profile && m_services.profile->CanBuyAnyUnicornPart());
        }
        // A game quit from the pause menu leaves its pause flag: the menu's
        // world runs again.
        SetFlags(0, kFrameworkFlags);
        if (m_services.profile) m_services.profile->SaveIfDirty();
    }
    UseMenuSkin(true);
    QirApplication* application = QirApplication::Get();
    // A player not signed in to the player services is asked again.
    if (application) application->InitialiseGameCenter();
    if (QirCrossPromo* promo = QirCrossPromo::Get()) promo->Pause();
    // A closed reward popup that changed the world to the first one asked for
    // a game there (QirApplication::OnKiipRewardClosed).
    const bool rewardGame = application && application->IsKiipMomentPending();
    if (rewardGame) application->ClearKiipMomentPending();
    // The first menu after the tutorial ends its pause of interstitials and
    // starts nothing; a bought "no ads" keeps the key set and is no pause, so
    // the quick start goes on.
    bool pauseEnded = false;
    if (IsTutorialViewed() && m_services.store &&
        m_services.store->GetBool(NuvString("advertising_disabled")))
        pauseEnded = QirAdvertisingManager::EndTutorialPause(*m_services.store);
    if (!pauseEnded && application && application->m_quickStart && GetWorldIndex() == 0) {
        application->m_quickStart = false;
        StartGame();
    } else if (rewardGame && GetWorldIndex() == 0) {
        StartGame();
    }
}

void MainFlowNode::SettleMenuLogo() {
    QirGameObject* logo = m_slots[0].object.Get();
    auto* animation = logo ? logo->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    auto* renderable = logo ? logo->GetComponent<QirDaxonRenderableComponent>() : nullptr;
    if (!animation || !renderable || !animation->GetController() || animation->GetLayerCount() < 1 ||
        !animation->IsLayerFinished(0))
        return;
    // Its drop-in has played: the logo floats on where it landed, so its
    // slot is never done while the menu shows it.
    const std::string clips = std::string(renderable->GetModelName().c_str()) + "_defanim";
    animation->PlayAnimationOnLayer(clips.c_str(), "setup", 0, 0.0f, true, false);
}

namespace {

void PlaceWorldPlanets(QirGameWorld* world, const std::vector<QirGameObjectHandle>& props, size_t first) {
    // The planets stand across the screen at fixed parts of its width,
    // whatever the window's shape or where the menu camera stands across, so
    // each is whole on screen and its marker lands at the same place each
    // time the world select opens. The scene shows at least as much across as
    // a 4:3 screen, where a planet's ring reaches up to about 0.19 of the
    // width from its centre: the outer ones keep a little more than that from
    // the edges. Only their x moves; height and depth stay the model's.
    static constexpr float kAcross[3] = {0.21f, 0.5f, 0.79f};
    const ScreenMetrics screen = GetScreenMetrics();
    GryCamera* camera = world ? world->GetMainCamera() : nullptr;
    if (!camera || screen.width <= 0.0f) return;
    for (int i = 0; i < 3; ++i) {
        const size_t slot = first + size_t(i);
        QirGameObject* prop = slot < props.size() ? props[slot].Get() : nullptr;
        auto* renderable = prop ? prop->GetComponent<QirDaxonRenderableComponent>() : nullptr;
        // A hidden planet's nodes are not brought up to date: it is placed
        // once it shows again.
        if (!renderable || !renderable->GetModel() || !renderable->m_visible) continue;
        const NuvVector3 at = GetModelNodePosition(*renderable->GetModel(), "locator");
        const float x = ProjectToScreen(*camera, at).x;
        const float perUnit = ProjectToScreen(*camera, NuvVector3{at.x + 1.0f, at.y, at.z}).x - x;
        if (std::fabs(perUnit) < 1e-3f) continue;
        const float wanted = screen.width * kAcross[i];
        prop->GetPositionForWrite().x += (wanted - x) / perUnit;
    }
}

}  // namespace

void MainFlowNode::EnterCredits() {
    StopRun();
    if (m_terrain) {
        m_terrain->LoadCreditsLevel();
        m_terrain->m_chaining = true;
    }
    ShowBackgroundLayer(true);
    CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
        u->StartRunning();
    CreateCompanion();
    if (m_camera) {
        m_camera->SetAnimated(false, 0);
        m_camera->SetTarget(m_unicorn);
    }
    EnableUnicornTrail();
    EmptySlots();
    if (GameMusic* music = GameMusic::Current())
        music->PlayMusicEvent("ZOV2Audio/master/music/credits_music");
    // The run's loops and every other effect stay silent under the credits,
    // also when the player's settings are applied again meanwhile (the game
    // coming back to the front); SetGameState lets go as they end.
    if (QirAudio* audio = QirAudio::Get()) audio->HoldCategoryMute("sfx", true);
    m_timeScale = 0.5f;
    if (TrailComponent* trail = m_unicorn ? m_unicorn->GetComponent<TrailComponent>() : nullptr)
        trail->SetEmitInterval(0.5f);
    if (Hub()) Hub()->CreditsStarted.Fire();
}

void MainFlowNode::StartCredits() {
    if (QirMicroGoalsManager* goals =
            m_services.profile ? m_services.profile->GetMicroGoalsManager() : nullptr)
        goals->SetGoalsBlocked(true);
    SetGameState(STATE_CREDITS);
}

void MainFlowNode::EndCredits() {
    if (QirMicroGoalsManager* goals =
            m_services.profile ? m_services.profile->GetMicroGoalsManager() : nullptr)
        goals->SetGoalsBlocked(false);
    SetGameState(STATE_MAIN_MENU);
}

void MainFlowNode::ShowWorldSelect() {
    if (m_camera) m_camera->PlayMenuPanUp(false);
    // The planets show from the next step on (ShowWorldPlanets), after their
    // placement there.
    m_worldSelectPan = PAN_UP;
}

void MainFlowNode::WorldSelectFadeOut() {
    if (m_camera) m_camera->PlayMenuPanUp(true);
    m_worldSelectPan = PAN_DOWN;
    m_worldSelectPanLeft = kWorldSelectPanSeconds;
}

void MainFlowNode::ShowWorldPlanets() {
    // The planets stand above the menu, where only the world select's pan
    // brings the camera; a window narrower than 4:3 widens the menu camera's
    // view upwards, which would show them cut by the window's top edge. They
    // are drawn from the pan up until the pan back down has ended. A hidden
    // planet's nodes are not brought up to date, so a planet is shown only
    // here, after the step's placement: the world's update that follows
    // brings its nodes to where it stands before it is next placed.
    for (size_t slot = kFirstPlanetProp; slot < kFirstPlanetProp + 3 && slot < m_menuProps.size(); ++slot)
        if (QirGameObject* planet = m_menuProps[slot].Get())
            if (auto* renderable = planet->GetComponent<QirDaxonRenderableComponent>())
                renderable->m_visible = m_worldSelectPan != PAN_NONE;
}

void MainFlowNode::WorldSelectFadeIn() {
    QirWindowSystem* windows = m_services.windows;
    if (!IsCurrentWindow("WorldSelect") || !windows->GetCurrentWindow()->GetRootNode()) return;
    NuvUINode* root = windows->GetCurrentWindow()->GetRootNode();
    // Each world's button (its name, which picks the world as its card does)
    // sits over its planet: the prop's "locator" node seen by the world
    // camera, in the button's parent's space (the window spans the safe
    // zone, which a wide screen shows with room at the sides).
    const char* const tags[] = {"sky_select_button", "ice_select_button", "inferno_select_button"};
    GryCamera* camera = m_world ? m_world->GetMainCamera() : nullptr;
    for (int i = 0; i < 3; ++i) {
        NuvUINode* marker = root->GetFirstChildWithTag(NuvString(tags[i]));
        if (!marker) continue;
        const size_t slot = kFirstPlanetProp + size_t(i);
        QirGameObject* prop = slot < m_menuProps.size() ? m_menuProps[slot].Get() : nullptr;
        auto* renderable = prop ? prop->GetComponent<QirDaxonRenderableComponent>() : nullptr;
        if (camera && renderable && renderable->GetModel()) {
            const NuvVector2 at =
                ProjectToScreen(*camera, GetModelNodePosition(*renderable->GetModel(), "locator"));
            NuvVector3 anchor = marker->AnchorAtScreenPoint(at);
            anchor.z = 0.0f;
            marker->SetAnchor(anchor);
        }
        marker->SetVisible(true);
    }
    // The world carousel with its arrows and dots.
    NuvVector<NuvUINode*> shown;
    root->GetChildrenWithTag(NuvString("WorldsShown"), shown);
    for (NuvUINode* node : shown) node->SetVisible(true);
}

void MainFlowNode::PlayChangeWorldIntro() {
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    if (!world) return;
    const std::string model = std::string("change_world_") + world->shortName;
    PlayTransitionModel(1, model.c_str(), true, true, {"anim", 0.0f, true}, {"intro", 0.0f, false});
    m_phase = 0;
    // It stands at its locator from its first frame, not at the origin.
    UpdateChangeWorldProp();
}

void MainFlowNode::PlayChangeWorldOutro() {
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    QirGameObject* object = GetTransitionSlot(1);
    auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (!world || !animation) return;
    const std::string set = std::string("change_world_") + world->shortName + "_defanim";
    animation->PlayAnimationOnLayer(set.c_str(), "outro", 1, 0.0f, false, false);
    m_phase = -1;
}

void MainFlowNode::UpdateChangeWorldProp() {
    PlaceWorldPlanets(m_world, m_menuProps, kFirstPlanetProp);
    if (m_worldSelectPan == PAN_DOWN) {
        m_worldSelectPanLeft -= kStep;
        if (m_worldSelectPanLeft <= 0.0f) m_worldSelectPan = PAN_NONE;
    }
    ShowWorldPlanets();
    QirGameObject* prop = GetTransitionSlot(1);
    if (!prop) return;
    auto* animation = prop->GetComponent<QirDaxonAnimationComponent>();
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    const bool layerDone = animation && animation->GetController() && animation->GetLayerCount() > 1 &&
                           animation->IsLayerFinished(1);
    if (m_phase == 0 && layerDone && world) {
        // The intro has played: the planet settles into its looping set-up.
        const std::string set = std::string("change_world_") + world->shortName + "_defanim";
        animation->PlayAnimationOnLayer(set.c_str(), "setup", 1, 0.0f, true, false);
        m_phase = 1;
    } else if (m_phase == -1 && layerDone) {
        if (auto* renderable = prop->GetComponent<QirDaxonRenderableComponent>())
            renderable->m_visible = false;
        m_phase = 1;
    }
    if (NuvUINode* root = CurrentRoot())
        if (NuvUINode* locator = root->GetFirstChildWithTag(NuvString("ChangeLevelModelLocator")))
            prop->GetPositionForWrite() = ProjectNodeToWorld(locator);
}

void MainFlowNode::ShowCommonBackground() {
    // The results' models and effects (the death shards, the score's
    // lightning and sparkles) go with the results: none of them draws over
    // the screen that follows.
    EmptySlots();
    for (int slot = 0; slot < 3; ++slot) SetUIEffectSlot(nullptr, slot, 0);
    // Drawn with the UI camera, as behind the boosts screen and the store.
    PlayTransitionModel(1, "tron_background", false, true, {"anim", 0.0f, true});
    // The common background stands alone: the world's scenery and course go.
    if (m_background) m_background->ReleaseAll();
    if (m_terrain) m_terrain->ClearObjects();
}

void MainFlowNode::ChangeLevel(int world) {
    if (GameProfile* profile = m_services.profile) {
        profile->SetWorld(world);
        profile->Save();
    }
    if (QirApplication* application = QirApplication::Get())
        if (application->m_flowControlManager)
            application->m_flowControlManager->SetActiveNode("MainLoadingFlowNode");
}

void MainFlowNode::CreateMenuProps() {
    DestroyMenuProps();
    m_worldSelectPan = PAN_NONE;
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    if (!m_world || !world) return;
    struct Prop {
        std::string model;
        const char* clip;
        float fade;
    };
    const Prop props[] = {{"starry_sky", "stary_sky_idle", 0.0f},
                          {std::string("transition_") + world->shortName, nullptr, 0.0f},
                          {"change_world_sky", "planet_sky_anim", 0.5f},
                          {"change_world_ice", "ice_world_anim", 0.5f},
                          {"change_world_lava", "lava_lava_world_anim", 0.5f}};
    for (const Prop& prop : props) {
        // A prop whose model is missing keeps its place (empty).
        QirGameObject* object = CreateModelObject(prop.model.c_str(), false, prop.clip != nullptr);
        m_menuProps.push_back(QirGameObjectHandle(object));
        if (!object) continue;
        auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
        if (prop.clip && animation && animation->GetController())
            animation->PlayAnimationOnLayer((prop.model + "_defanim").c_str(), prop.clip, 0, prop.fade, true,
                                            false);
    }
    // The planets start hidden: one placed before its nodes were first
    // brought up to date would be sent far off the screen.
    ShowWorldPlanets();
}

void MainFlowNode::DestroyMenuProps() {
    for (QirGameObjectHandle& prop : m_menuProps)
        if (QirGameObject* object = prop.Get(); object && m_world) m_world->ReleaseObject(object, 1);
    m_menuProps.clear();
}
