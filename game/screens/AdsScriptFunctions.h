#pragma once
// The menu scripts' advertising functions of the "GA" group:
//
//     GAPreloadInterstitial("game_end_interstitial", 0)
//     if GAShowInterstitial("game_end_interstitial", 0) then ... end
//     -- the ad's end calls ResultsCommunity.OnIntersitialFinished(root, values)
//     GAMolloSwarmActive()   GAGetVideoText()
//     GAAdPageClose()  GAAdPageTap()  GAAdPageOffer()  -- the ad page's buttons (ui/ad_page.xml)
//
// Every function does nothing (false, "") without the advertising manager.

#include <cstdint>

#include "NuvString.h"

void RegisterAdsScriptFunctions();

void GAPreloadInterstitial(const char* placement, int flags);
bool GAShowInterstitial(const char* placement, int flags);
bool GAMolloSwarmActive();
NuvString GAGetVideoText();
void GAAdPageClose();
void GAAdPageTap();
// The page's offer button: its reward, product or swarm taken.
void GAAdPageOffer();

// The ad end callback of GAShowInterstitial (exposed for tests).
void OnScriptInterstitialFinished();
