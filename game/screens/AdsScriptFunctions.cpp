/*
 * Connects menu script calls to the advertising manager and the ad page window. A show stores its
 * placement and flags in file-level state and, if the ad will report its end, hooks a callback.
 * That callback unhooks itself, preloads the stored placement and then either leaves a paused game
 * or calls the results script. The manager and the page are fetched anew on each call, so either
 * may be absent.
 */
#include "AdsScriptFunctions.h"

#include "GameScriptFunctions.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "QirAdPageWindow.h"
#include "QirAdvertisingManager.h"
#include "QirMenuLua.h"
#include "QirMolloInterstitialProvider.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"

namespace {
// The last GAShowInterstitial's placement and flags: preloaded again when its
// ad ends.
NuvString g_lastPlacement;
int g_lastFlags = 0;

// Whether an ad shown for the placement ends on InterstitialFinishedEvent. A
// reward popup does not (its end is no interstitial's): a delegate waiting
// for it would run at the next interstitial's end instead, on another screen
// (taking the player to the goals screen, or out of a paused game).
bool EndsOnFinishedEvent(QirAdvertisingManager& ads, const NuvString& placement) {
    // One provider other than the moment provider is enough; a placement without providers gives
    // false.
    for (NuvInterstitialProvider* provider : NuvAdvertising::GetPlacementProviders(placement))
        if (provider != ads.GetMomentProvider()) return true;
    return false;
}
}  // namespace

void GAPreloadInterstitial(const char* placement, int flags) {
    if (QirAdvertisingManager* ads = QirAdvertisingManager::Get())
        ads->PreloadInterstitial(NuvString(placement ? placement : ""), uint32_t(flags));
}

bool GAShowInterstitial(const char* placement, int flags) {
    // Overwritten by each show, even one that then fails, so the end callback preloads the
    // placement asked for last.
    g_lastPlacement = placement ? placement : "";
    g_lastFlags = flags;
    QirAdvertisingManager* ads = QirAdvertisingManager::Get();
    if (!ads) return false;
    const bool shown = ads->ShowInterstitial(g_lastPlacement, uint32_t(flags));
    // Hooked only after a successful show, so a refused ad leaves no callback behind to run at a
    // later ad's end.
    if (shown && EndsOnFinishedEvent(*ads, g_lastPlacement))
        ads->InterstitialFinishedEvent.AddFunction(&OnScriptInterstitialFinished);
    return shown;
}

void OnScriptInterstitialFinished() {
    QirAdvertisingManager* ads = QirAdvertisingManager::Get();
    if (!ads) return;
    // Removed first so that the callback does not also run for later ads; the next successful show
    // hooks it again.
    ads->InterstitialFinishedEvent.RemoveFunction(&OnScriptInterstitialFinished);
    ads->PreloadInterstitial(g_lastPlacement, uint32_t(g_lastFlags));
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* current = windows ? windows->GetCurrentWindow() : nullptr;
    NuvUINode* root = current ? current->GetRootNode() : nullptr;
    // The pause screen is known by its root node's name. There the ad's end leaves the game, and
    // the results handler below is not called.
    if (root && root->GetNodeName() == "GamePause") {
        GAExitGame();
        return;
    }
    if (windows && windows->GetMenuLua()) {
        NuvNamedValueList values;
        // The handler is named as text, so this spelling has to match the menu script's. The root
        // passed along is null when there is no current window.
        windows->GetMenuLua()->CallHandler("ResultsCommunity.OnIntersitialFinished", root, &values);
    }
}

bool GAMolloSwarmActive() {
    QirAdvertisingManager* ads = QirAdvertisingManager::Get();
    return ads && ads->GetMomentProvider() && ads->GetMomentProvider()->IsSwarmPending();
}

NuvString GAGetVideoText() {
    QirAdvertisingManager* ads = QirAdvertisingManager::Get();
    if (!ads) return NuvString();
    NuvString format;
    NuvTranslationManager::Translate(format, nullptr, "[ID_NO_VIDEO_TEXT]");
    // The limit fills the first number conversion: with a limit of 5, a text "%d videos" becomes
    // "5 videos".
    return FormatTranslatedText(format, {ads->GetVideoLimit()});
}

void GAAdPageClose() {
    if (QirAdPageWindow* page = QirAdPageWindow::Get()) page->CloseByPlayer(false);
}

void GAAdPageTap() {
    if (QirAdPageWindow* page = QirAdPageWindow::Get()) page->CloseByPlayer(true);
}

void GAAdPageOffer() {
    if (QirAdPageWindow* page = QirAdPageWindow::Get()) page->TakeOffer();
}

void RegisterAdsScriptFunctions() {
    // Return and parameter types are given as text beside each function, so a changed signature
    // has to be changed here too.
    NuvLuaRegisterFunction("GAPreloadInterstitial", "void", "const char*,int", &GAPreloadInterstitial);
    NuvLuaRegisterFunction("GAShowInterstitial", "bool", "const char*,int", &GAShowInterstitial);
    NuvLuaRegisterFunction("GAMolloSwarmActive", "bool", "void", &GAMolloSwarmActive);
    NuvLuaRegisterFunction("GAGetVideoText", "string", "void", &GAGetVideoText);
    NuvLuaRegisterFunction("GAAdPageClose", "void", "void", &GAAdPageClose);
    NuvLuaRegisterFunction("GAAdPageTap", "void", "void", &GAAdPageTap);
    NuvLuaRegisterFunction("GAAdPageOffer", "void", "void", &GAAdPageOffer);
}
