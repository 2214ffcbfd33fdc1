#include "QirIGLuaLibrary.h"

#include <cstdint>

#include "IQirInGameServices.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUIAnimationManager.h"
#include "QirAudio.h"
#include "QirUILuaLibrary.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

const char* const kSettingsSound = "ZOV2Audio/master/sfx/screen_transitions/pause_menu_transition";

// Plays the named animation forwards on the current menu window's root.
void PlayOnCurrentWindow(const char* animation) {
    QirWindowSystem* ui = QirWindowSystem::Get();
    QirWindow* window = ui ? ui->GetCurrentWindow() : nullptr;
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (root && ui->GetAnimationManager()) ui->GetAnimationManager()->PlayAnimation(root, animation, true);
}

// The game's own script function of that name, when the game registered it.
void CallGameFunction(const char* name) {
    if (NuvLuaTypeDatabase::Function* function = NuvLuaTypeDatabase::FindFunction(name))
        function->Invoke(0, nullptr, nullptr, 0, nullptr);
}

// The game's word (its GAIsOffered) on whether what a menu does is offered
// now. A game that registered no such function is not asked: the menus do
// as they are told (said once in the log).
bool GameOffers(const char* what) {
    NuvLuaTypeDatabase::Function* function = NuvLuaTypeDatabase::FindFunction("GAIsOffered");
    if (!function) {
        static bool s_said = false;
        if (!s_said)
            NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO,
                   "In-game menus: the game answers no GAIsOffered, nothing is refused");
        s_said = true;
        return true;
    }
    void* arguments[] = {&what};
    uint8_t offered = 0;
    function->Invoke(int(sizeof(offered)), &offered, nullptr, 1, arguments);
    return offered != 0;
}

// Both act only while the game offers it (a run in play with its window
// current, a paused run), so a stale call changes no window; a game that
// answers no GAIsOffered is not asked (GameOffers) and both act at once.
void IGRaisePauseMenu() {
    if (!GameOffers("pause_menu")) return;
    SetCurrentMenuWindow("GamePause");
    PlayOnCurrentWindow("GamePause_anim");
    CallGameFunction("GAPauseGame");
}

void IGDismissPauseMenu() {
    if (!GameOffers("resume")) return;
    SetCurrentMenuWindow("GameWindow");
    CallGameFunction("GAResumeGame");
}

bool CanUseGameCenter(IQirInGameServices* services) {
    return services && services->HasGameCenter() && services->IsGameCenterAvailable() &&
           services->IsLocalPlayerAuthenticated();
}

}  // namespace

bool IGIsGameCenterAuthenticated() {
    IQirInGameServices* services = IQirInGameServices::Get();
    return services && services->IsNetworkReachable() && CanUseGameCenter(services);
}

namespace {

void IGShowLeaderboard(const char* category) {
    IQirInGameServices* services = IQirInGameServices::Get();
    if (!services || !services->HasGameCenter()) return;
    if (CanUseGameCenter(services))
        services->ShowLeaderboard(category ? category : "");
    else
        services->ShowGameCenterAlert();
}

void IGShowAchievements() {
    IQirInGameServices* services = IQirInGameServices::Get();
    if (!services || !services->HasGameCenter()) return;
    if (CanUseGameCenter(services))
        services->ShowAchievements();
    else
        services->ShowGameCenterAlert();
}

// Both only over a paused run (the back key's dismiss included).
void IGRaiseSettingsMenu() {
    if (!GameOffers("settings")) return;
    PlayOnCurrentWindow("GamePause_to_settings");
    SetCurrentMenuWindow("GameSettings");
    PlayOnCurrentWindow("GameSettings_in");
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(kSettingsSound);
}

void IGDismissSettingsMenu() {
    if (!GameOffers("settings")) return;
    PlayOnCurrentWindow("GameSettings_out");
    SetCurrentMenuWindow("GamePause");
    PlayOnCurrentWindow("GameSettings_in");
}

}  // namespace

void RegisterIGLuaFunctions() {
    NuvLuaRegisterFunction("IGRaisePauseMenu", "void", "void", &IGRaisePauseMenu);
    NuvLuaRegisterFunction("IGDismissPauseMenu", "void", "void", &IGDismissPauseMenu);
    NuvLuaRegisterFunction("IGIsGameCenterAuthenticated", "bool", "void", &IGIsGameCenterAuthenticated);
    NuvLuaRegisterFunction("IGShowLeaderboard", "void", "const char*", &IGShowLeaderboard);
    NuvLuaRegisterFunction("IGShowAchievements", "void", "void", &IGShowAchievements);
    NuvLuaRegisterFunction("IGRaiseSettingsMenu", "void", "", &IGRaiseSettingsMenu);
    NuvLuaRegisterFunction("IGDismissSettingsMenu", "void", "", &IGDismissSettingsMenu);
}
