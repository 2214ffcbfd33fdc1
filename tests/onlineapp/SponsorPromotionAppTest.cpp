// The sponsor's promotion in the whole game: off while the game has not heard
// from its server (it starts offline here), switched on by the sponsor banner
// that its embedded server's inbox hands out once the game is online and
// signed in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "QirAdvertisingManager.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirVantryManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

// A namespace of its own: the unity build puts test files side by side.
namespace sponsorpromotion {

using wholeapp::WholeApp;
using Clock = std::chrono::steady_clock;

std::string Promotion() {
    QirApplication* application = QirApplication::Get();
    QirAdvertisingManager* ads = application ? application->m_advertising : nullptr;
    if (!ads) return "no ads";
    return ads->IsSponsorPromotionEnabled() ? "on" : "off";
}

TEST(SponsorPromotion, OffUntilTheServersBannerSwitchesItOn) {
    WholeApp app;
    zovtest::TempDir home("sponsorpromotion");
    Clock::time_point deadline;
    auto within = [&deadline](int seconds, std::function<bool()> done) {
        return wholeapp::Within(deadline, seconds, std::move(done));
    };
    QirLinuxReachability::OverrideMachineFlags(0);
    const int unbounded = 1 << 30;
    const std::vector<wholeapp::Step> steps = {
        {"main menu, offline", within(60, [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::Game(); }),
         [] { QirLinuxReachability::ClearMachineOverride(); }, 1, unbounded,
         [] { return "promotion " + Promotion(); }},
        {"online", within(60, [] { return Promotion() == "on"; }), nullptr, 1, unbounded,
         [] {
             QirVantryManager* online = QirVantryManager::GetInstance();
             return "promotion " + Promotion() + ", signed in " +
                    (online && online->IsAuthenticated() ? "yes" : "no");
         }},
    };
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    QirLinuxReachability::ClearMachineOverride();
    std::cout << summary;
    EXPECT_NE(summary.find("main menu, offline: promotion off"), std::string::npos) << summary;
    EXPECT_NE(summary.find("online: promotion on, signed in yes"), std::string::npos) << summary;
}

}  // namespace sponsorpromotion
