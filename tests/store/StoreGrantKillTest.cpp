// A paid purchase is granted exactly once whatever the moment the game dies:
// one device lives through a few hundred runs, each buying coins and premium
// through the game's store manager and killed at one of the file commits of
// that path (before or after each rename), until every commit was hit many
// times (about 200 kills, some 25 s). Each next run first checks that the
// player holds exactly what the payments in the ledger paid for.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>

#include "StoreManagerFixture.h"
#include "ZovTestSupport.h"

namespace {

// Every durable change of the grant path (ledger, grant record, player's
// record, catalogue) lands by a rename; this one stops the process at the
// chosen step: step 2n is just before the n-th rename, 2n + 1 just after it.
std::atomic<int> g_killAt{-1};
std::atomic<int> g_renames{0};
constexpr int kKilled = 9;
constexpr int kWrongGrant = 3;

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    const int armed = g_killAt.load();
    const int step = armed >= 0 ? 2 * g_renames++ : -1;
    if (step >= 0 && step == armed) _exit(kKilled);
    const int result = int(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
    if (step >= 0 && step + 1 == armed) _exit(kKilled);
    return result;
}

namespace {

using storetest::StoreManagerTest;

class GrantKillTest : public StoreManagerTest {
protected:
    // One run of the game in a child: start (unfinished payments of the last
    // run arrive and are settled), check the player's holdings against the
    // ledger, then buy with the kill armed at killAt. Exit status: kKilled,
    // kWrongGrant, or 100 + the number of steps the purchases took.
    int Run(int killAt) {
        // The server thread lives in this process: it learns the list here.
        server.Serve("/list.json", {200, storetest::FixtureCatalogue(), true});
        const pid_t child = zovtest::ForkWhenOtherThreadsWait();
        if (child < 0) return -1;
        if (child == 0) {
            Open();
            Turns(3);
            if (!HoldingsMatchLedger()) _exit(kWrongGrant);
            g_renames = 0;
            g_killAt = killAt;
            for (const char* id : {"coins_small", "gems_small", "coins_small"}) {
                manager->PurchaseProduct(NuvString(id));
                Turns(2);
            }
            g_killAt = -1;
            Turns(2);
            _exit(100 + g_renames * 2);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    bool HoldingsMatchLedger() {
        int coinPayments = 0;
        int premiumPayments = 0;
        int unfinished = 0;
        for (const NuvSandboxTransaction& t : NuvSandboxPaymentQueue::Default().GetLedger()) {
            if (t.state != NuvSandboxPaymentQueue::STATE_PURCHASED) continue;
            coinPayments += t.appStoreId == "com.t.coins" ? 1 : 0;
            premiumPayments += t.appStoreId == "gems_small" ? 1 : 0;
            unfinished += t.finished ? 0 : 1;
        }
        const bool ok =
            profile->GetCurrency() == 2000 * coinPayments &&
            profile->GetPremiumCurrency() == GameProfile::kStartingPremium + 25 * premiumPayments &&
            unfinished == 0;
        if (!ok)
            std::fprintf(stderr, "coins %d for %d payments, premium %d for %d payments, %d unfinished\n",
                         profile->GetCurrency(), coinPayments, profile->GetPremiumCurrency(), premiumPayments,
                         unfinished);
        return ok;
    }
};

TEST_F(GrantKillTest, EveryPaymentIsGrantedOnceWhereverTheGameDies) {
    // A run without a kill tells how many steps there are.
    const int whole = Run(1 << 20);
    ASSERT_GT(whole, 100);
    const int steps = whole - 100;
    ASSERT_GE(steps, 12);  // ledger, record and catalogue commits of three purchases
    int kills = 0;
    for (int round = 0; kills < 200; ++round) {
        for (int step = 0; step < steps; ++step) {
            const int result = Run(step);
            ASSERT_NE(result, kWrongGrant) << "after a kill at step " << step << " of round " << round;
            ASSERT_TRUE(result == kKilled || result >= 100) << result;
            kills += result == kKilled ? 1 : 0;
        }
    }
    EXPECT_EQ(Run(1 << 20) >= 100, true);  // the last kill settled too
}

}  // namespace
