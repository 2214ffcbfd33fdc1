// The shared reachability observer: false without an observer, the first
// status at creation, a hub event for each status, and the same machine state
// as the online client's network state and the in-game scripts' answer.

#include <gtest/gtest.h>

#include "InGameServices.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"
#include "VantryNetworkStateService.h"

namespace {

// These tests set the machine's network flags through an override and check how the shared
// observer turns them into a yes or no and into hub events. The observer takes in the flags when
// it is created and when it is polled, so the order is to override, then create or poll, then ask.
// Two tests compare its answer with the online network state and with InGameServices.
class ReachabilityObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub.NetworkReachabilityChanged.AddMethod(this, &ReachabilityObserverTest::OnChanged);
    }
    void TearDown() override {
        // The observer was given the address of this fixture's hub, so it is released while the
        // hub still exists. Observer and override are shared by the whole process and must not
        // reach the next test.
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
    }
    void OnChanged() { ++events; }

    QirEventsManager hub{nullptr};
    int events = 0;
};

TEST_F(ReachabilityObserverTest, StatusFromCreationToRelease) {
    constexpr uint32_t kWifi = QirLinuxReachability::kReachable;
    constexpr uint32_t kCellular = QirLinuxReachability::kReachable | QirLinuxReachability::kIsWWAN;
    QirLinuxReachability::OverrideMachineFlags(kWifi);
    EXPECT_FALSE(QirIsNetworkReachable()) << "no observer yet";

    QirCreateReachabilityObserver(&hub);
    EXPECT_TRUE(QirIsNetworkReachable()) << "the first status is taken at creation";
    EXPECT_EQ(events, 1);
    QirPollReachabilityObserver();
    EXPECT_EQ(events, 1) << "no change, no event";

    // From Wi-Fi to cellular the answer stays true, yet an event is due: events follow changes of
    // the status, not of the yes or no.
    QirLinuxReachability::OverrideMachineFlags(kCellular);
    QirPollReachabilityObserver();
    EXPECT_TRUE(QirIsNetworkReachable()) << "cellular is reachable too";
    EXPECT_EQ(events, 2);

    // The reachable bit is set here as well, so looking at that bit alone would give the wrong
    // answer.
    QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable |
                                               QirLinuxReachability::kConnectionRequired);
    QirPollReachabilityObserver();
    EXPECT_FALSE(QirIsNetworkReachable()) << "a connection would have to be made first";
    EXPECT_EQ(events, 3);

    QirLinuxReachability::OverrideMachineFlags(kWifi);
    QirPollReachabilityObserver();
    EXPECT_TRUE(QirIsNetworkReachable());
    // The override still says Wi-Fi, so the false that follows comes from the missing observer.
    QirReleaseReachabilityObserver();
    EXPECT_FALSE(QirIsNetworkReachable()) << "released";
}

TEST_F(ReachabilityObserverTest, OnlineNetworkStateReadsTheSameSource) {
    QirLinuxReachability::OverrideMachineFlags(0);
    QirCreateReachabilityObserver(&hub);
    VantryNetworkStateService network;
    int onlineState = -1;
    // The unary plus turns the lambda into a plain function pointer.
    network.NetworkStateChanged.AddFunction(+[](VantryNetworkStateService::NetworkState) {});
    network.Poll();
    EXPECT_FALSE(QirIsNetworkReachable());
    EXPECT_EQ(network.GetLastState(), VantryNetworkStateService::NOT_REACHABLE);

    QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
    // The service and the observer are polled separately; each sees the new flags only after its
    // own poll.
    network.Poll();
    QirPollReachabilityObserver();
    onlineState = network.GetLastState();
    EXPECT_TRUE(QirIsNetworkReachable());
    EXPECT_EQ(onlineState, VantryNetworkStateService::REACHABLE);
}

}  // namespace

// The in-game scripts (IGIsGameCenterAuthenticated) ask the shared observer,
// not the machine's routes: no observer, or an observer that saw no network,
// is no network whatever the machine says.
TEST_F(ReachabilityObserverTest, InGameScriptsAskTheSharedObserver) {
    InGameServices services(nullptr);
    struct Case {
        const char* name;
        bool observer;
        uint32_t flags;
        bool reachable;
    };
    const Case cases[] = {
        {"no observer", false, QirLinuxReachability::kReachable, false},
        {"observer, reachable", true, QirLinuxReachability::kReachable, true},
        {"observer, no route", true, 0, false},
        {"observer, connection required", true,
         QirLinuxReachability::kReachable | QirLinuxReachability::kConnectionRequired, false},
    };
    for (const Case& c : cases) {
        // Released first, so the row without an observer really has none, and a new observer takes
        // its first status from this row's flags.
        QirReleaseReachabilityObserver();
        QirLinuxReachability::OverrideMachineFlags(c.flags);
        if (c.observer) QirCreateReachabilityObserver(&hub);
        EXPECT_EQ(services.IsNetworkReachable(), c.reachable) << c.name;
    }
}
