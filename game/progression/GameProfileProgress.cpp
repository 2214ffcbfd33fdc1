// The operations on the record: currencies, stars and ranks, boosts and the
// rating popup.
#include <algorithm>
#include <climits>
#include <optional>

#include "CustomisationManager.h"
#include "GameProfile.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"
#include "PlatformUtilities.h"
#include "ProductCatalogue.h"
#include "QirEventsManager.h"
#include "QirServiceConfig.h"
#include "RanksResource.h"
#include "UnlockManager.h"

namespace {
// One listener is shared by the whole process, not held per profile: RankUp() calls it with the
// new rank, whichever profile moved up.
GameProfile::RankUpListener s_rankUpListener = nullptr;

NuvString Translate(const char* text) {
    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, text);
    return out;
}

// "[ID_BOOST_EQUIPPABLE_00]" filled with the names of the two boosts that
// exclude each other.
NuvString ExclusionText(const char* first, const char* second) {
    // The format is itself a translated text, so each language's version must take two strings in
    // this order: first, then second.
    const NuvString format = Translate("[ID_BOOST_EQUIPPABLE_00]");
    const NuvString a = Translate(first);
    const NuvString b = Translate(second);
    NuvString out;
    NuvString::Format(out, format.c_str(), a.c_str(), b.c_str());
    return out;
}
}  // namespace

// ---------------------------------------------------------------------------
// Products

std::optional<ProductTerms> GameProfile::FindProduct(const NuvString& productId) const {
    ProductTerms terms;
    // A missing catalogue and an unknown id give the same empty result; callers test the optional
    // and cannot tell the two apart.
    if (!m_products || !m_products->FindProduct(productId, terms)) return std::nullopt;
    return terms;
}

void GameProfile::GrantProductUnlocks(const NuvString& productId) {
    if (const std::optional<ProductTerms> product = FindProduct(productId)) GrantProductUnlocks(*product);
}

// Empty entries in the payload are passed over, so a product may fill just some of them. No coins
// move here; payment is a separate step in SpendProductCost().
void GameProfile::GrantProductUnlocks(const ProductTerms& product) {
    for (const NuvString& unlock : product.payloadUnlock) {
        if (!unlock.empty()) m_unlocks->SetUnlocked(unlock, true);
    }
}

namespace {
// The balance after a grant (sign 1) or a spend (sign -1) of a non-negative
// amount, held to [0, INT_MAX]; a negative amount leaves it as it is.
int MovedBalance(int balance, int amount, int sign, const char* what) {
    if (amount < 0) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "GameProfile: refused to %s a negative amount (%d)", what,
               amount);
        return balance;
    }
    // The sum is made in long long so that it cannot overflow before the clamp: a balance of
    // INT_MAX plus 10 stays at INT_MAX, and a balance of 30 less 50 gives -20, which is held to 0.
    const long long moved = static_cast<long long>(balance) + static_cast<long long>(sign) * amount;
    return static_cast<int>(std::clamp<long long>(moved, 0, INT_MAX));
}
}  // namespace

void GameProfile::AddCurrency(int amount) {
    m_coins = MovedBalance(m_coins, amount, 1, "add");
}

// Spending more than is held empties the balance and reports nothing, so a caller that must not
// underpay compares the price first, as SpendProductCost() does.
void GameProfile::SpendCurrency(int amount) {
    m_coins = MovedBalance(m_coins, amount, -1, "spend");
}

void GameProfile::AddPremiumCurrency(int amount) {
    m_premium = MovedBalance(m_premium, amount, 1, "add");
}

void GameProfile::SpendPremiumCurrency(int amount) {
    m_premium = MovedBalance(m_premium, amount, -1, "spend");
}

// Looks at the coin price alone: a product already owned, or one whose prerequisite is still
// locked, can pass. Use CanBuyProduct() when those matter. An unknown product gives false.
bool GameProfile::CanAffordProduct(const NuvString& productId) const {
    const std::optional<ProductTerms> product = FindProduct(productId);
    return product && m_coins >= product->costCurrency;
}

bool GameProfile::CanBuyProduct(const ProductTerms& product) const {
    if (m_coins < product.costCurrency) return false;
    const NuvString& prerequisite = product.unlockPrerequisite;
    // An empty prerequisite means that nothing has to be unlocked first.
    if (!prerequisite.empty() && !m_unlocks->IsUnlocked(prerequisite)) return false;
    // Owned as the store counts it: no first payload unlock, or that unlock held.
    const NuvString& ownership = product.payloadUnlock[0];
    return !ownership.empty() && !m_unlocks->IsUnlocked(ownership);
}

bool GameProfile::CanBuyAnyUnicornPart() const {
    // -1 turns the part filter off, because the loop compares types only when the requested type
    // is 0 or more.
    return CanBuyAnyUnicornPartOfType(-1);
}

bool GameProfile::CanBuyAnyUnicornPartOfType(int partType) const {
    if (!m_products) return false;
    for (int i = 0; i < m_products->GetProductCount(); ++i) {
        ProductTerms product;
        if (!m_products->GetProductAt(i, product) || product.type != "UnicornPurchase") continue;
        if (partType >= 0) {
            // A part is found under the product's own id. With a type requested, a product without
            // a matching part is passed over; with no type requested, it is still considered.
            const CustomisationPart* part = m_customisation->FindPart(product.productId);
            if (!part || part->type != partType) continue;
        }
        if (CanBuyProduct(product)) return true;
    }
    return false;
}

// Takes the coins but grants nothing: the unlocks come from GrantProductUnlocks(). On false, for
// an unknown product or too few coins, the balance has not moved.
bool GameProfile::SpendProductCost(const NuvString& productId) {
    m_dirty = true;
    const std::optional<ProductTerms> product = FindProduct(productId);
    if (!product) return false;
    if (m_coins < product->costCurrency) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "GameProfile::SpendProductCost() %d coins do not cover %s (%d)",
               m_coins, productId.c_str(), product->costCurrency);
        return false;
    }
    // The price is known to be covered by now, so the hold at 0 inside SpendCurrency() cannot cut
    // the payment short.
    SpendCurrency(product->costCurrency);
    return true;
}

// The amount is the catalogue's price at the time of the refund, as the price paid is not recorded
// here. An unknown product returns nothing, and unlocks already granted stay.
void GameProfile::RefundProductCost(const NuvString& productId) {
    m_dirty = true;
    if (const std::optional<ProductTerms> product = FindProduct(productId))
        AddCurrency(product->costCurrency);
}

// ---------------------------------------------------------------------------
// Stars and ranks

const RankDefinition* GameProfile::GetRankRow(int rank) const {
    return m_ranks ? m_ranks->GetRank(rank) : nullptr;
}

// 0 stands for a rank without a row, or for no rank table at all; AddStars() raises it to 1 before
// using it.
int GameProfile::GetStarRequirementForRank(int rank) const {
    const RankDefinition* row = GetRankRow(rank);
    return row ? row->starRequirement : 0;
}

// Stars left over after a rank-up count towards the next one. With 0 stars held and requirements
// of 3 and then 5, adding 10 leaves 7, then 2, and returns 2. At kMaxRank new stars are not added.
int GameProfile::AddStars(int stars) {
    int rankUps = 0;
    if (m_rank < kMaxRank) {
        m_stars += stars;
        while (m_rank < kMaxRank) {
            // A row that asks for no stars would rank up without end: one star at least.
            const int requirement = std::max(1, GetStarRequirement());
            if (m_stars < requirement) break;
            // The stars are paid before RankUp() runs, so the listener and the hub's handlers see
            // the remaining count, not the one that earned the rank.
            m_stars -= requirement;
            RankUp();
            // The hub event belongs to this loop: a direct call of RankUp() reaches the listener
            // but does not fire it.
            if (m_hub) m_hub->RankUp.Fire();
            ++rankUps;
        }
    }
    // The cap comes after the loop so that a large grant pays for its rank-ups first; capping
    // earlier could lose some of them.
    m_stars = std::min(m_stars, kMaxStars);
    return rankUps;
}

// Replaces the previous listener; nullptr turns the notice off.
void GameProfile::SetRankUpListener(RankUpListener listener) {
    s_rankUpListener = listener;
}

// The reward is the row of the rank being left, so it must be read before m_rank moves: going from
// 4 to 5 pays row 4. A missing row still lets the rank rise, without a reward.
bool GameProfile::RankUp() {
    if (m_rank > kMaxRank - 1) return false;
    if (const RankDefinition* row = GetRankRow(m_rank)) {
        m_coins += row->currency;
        GrantRankUnlocks(*row);
    }
    ++m_rank;
    // Called after the increment, so the listener gets the new rank with its coins and unlocks
    // already in place.
    if (s_rankUpListener) s_rankUpListener(m_rank);
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "GameProfile::RankUp() rank=%d", m_rank);
    return true;
}

void GameProfile::GrantRankUnlocks(const RankDefinition& row) {
    for (const NuvString& unlock : row.unlocks) {
        if (!unlock.empty()) m_unlocks->SetUnlocked(unlock, true);
    }
}

// Grants unlocks again from the rank alone and pays no coins, so it does not repeat that part of
// the reward. At rank 4 it goes through rows 1, 2 and 3; the current rank's row is left out
// because RankUp() grants it on leaving that rank.
void GameProfile::ApplyRankUnlocks() {
    for (int i = 1; i < m_rank; ++i) {
        if (const RankDefinition* row = GetRankRow(i)) GrantRankUnlocks(*row);
    }
}

NuvString GameProfile::GetRankTitle() const {
    NuvString title;
    const int count = m_ranks ? m_ranks->GetCount() : 0;
    NuvString name;
    // Names repeat once the rank passes the table's end, while the number goes on: with 10 rows,
    // rank 12 shows "13." and the name of row 2. The count test also keeps the modulo from
    // dividing by zero; without rows the name stays empty.
    if (count > 0)
        name = Translate(NuvTranslationManager::MakeKey(m_ranks->GetRank(m_rank % count)->stringId).c_str());
    NuvString::Format(title, "%d. %s", m_rank + 1, name.c_str());
    return title;
}

// Levels run from 1 to 3 and map to indices 0 to 2. -1 means that there is no price, so test for
// it before charging the result.
int GameProfile::GetGoalSkipCost(int level) const {
    if (level < 1 || level > 3) return -1;
    const RankDefinition* row = GetRankRow(m_rank);
    return row ? row->goalSkipCosts[level - 1] : -1;
}

// ---------------------------------------------------------------------------
// Boosts

int GameProfile::FindBoostSlot(int boostId) const {
    // As -1 marks an empty slot, searching for -1 gives the first free slot. A result of -1 means
    // that no slot matched.
    for (int i = 0; i < kBoostSlots; ++i) {
        if (m_boostSlots[i] == boostId) return i;
    }
    return -1;
}

int GameProfile::GetEquippedBoostCount() const {
    return int(
        std::count_if(std::begin(m_boostSlots), std::end(m_boostSlots), [](int id) { return id != -1; }));
}

int GameProfile::GetEquippedBoostsCost() const {
    int cost = 0;
    for (int id : m_boostSlots) {
        // Keeps empty slots and ids outside the table from indexing kBoostProductIds. Such an id
        // other than -1 still counts in GetEquippedBoostCount().
        if (id < 0 || id >= BOOST_COUNT) continue;
        if (const std::optional<ProductTerms> product = FindProduct(kBoostProductIds[id]))
            cost += product->costCurrency;
    }
    return cost;
}

// -1 means that the result is not known, which differs from TEAM_NONE, a known result without a
// winning team. Callers test for a negative value first.
int GameProfile::GetYesterdaysWinner() const {
    int winner = TEAM_NONE;
    if (!m_dailyLevelStatus || !m_dailyLevelStatus(winner)) return -1;
    return winner;
}

bool GameProfile::IsBoostCompatible(int boostId) const {
    switch (boostId) {
        case BOOST_FLIGHT_ALWAYS:
            return m_customisation->HasWings();
        case BOOST_VACUUM:
            // The vacuum pair and the lane pair each exclude one another, so both directions must
            // be kept in step when one changes.
            return !IsBoostEquipped(BOOST_SUPER_VACUUM);
        case BOOST_SUPER_VACUUM:
            return !IsBoostEquipped(BOOST_VACUUM);
        case BOOST_SLOW_LANE:
            return !IsBoostEquipped(BOOST_FAST_LANE);
        case BOOST_FAST_LANE:
            return !IsBoostEquipped(BOOST_SLOW_LANE);
        case BOOST_MEGA_DASH: {
            const int winner = GetYesterdaysWinner();
            // A tie counts as a different winner here.
            return m_customisation->HasWings() && winner >= 0 &&
                   (m_team == TEAM_RAINBOW || m_team == TEAM_METAL) && m_team != winner;
        }
        default:
            return true;
    }
}

bool GameProfile::IsBoostAvailable(int boostId) const {
    if (boostId == BOOST_RAINBOW_SAVIOUR) return false;
    if (boostId >= 0 && boostId < BOOST_COUNT) {
        // A boost the catalogue does not know has no prerequisite to fail and goes on to the
        // checks below.
        const std::optional<ProductTerms> product = FindProduct(kBoostProductIds[boostId]);
        if (product && !product->unlockPrerequisite.empty() &&
            !m_unlocks->IsUnlocked(product->unlockPrerequisite))
            return false;
    }
    // Stricter than IsBoostCompatible() on a tie: TEAM_NONE as the winner makes the boost
    // unavailable here but passes there.
    if (boostId == BOOST_MEGA_DASH) {
        const int winner = GetYesterdaysWinner();
        return winner >= 0 && m_customisation->HasWings() &&
               (m_team == TEAM_RAINBOW || m_team == TEAM_METAL) && winner != TEAM_NONE && winner != m_team;
    }
    if (boostId == BOOST_FLIGHT_ALWAYS) return m_customisation->HasWings();
    return true;
}

// The text is chosen by boost id and does not show that the boost is blocked now; the mega dash
// case alone looks at the team, the winner and the wings.
NuvString GameProfile::GetBoostDescription(int boostId) const {
    switch (boostId) {
        case BOOST_FLIGHT_ALWAYS:
            return Translate("[ID_BOOST_EQUIPPABLE_01]");
        case BOOST_SLOW_LANE:
        case BOOST_FAST_LANE:
            return ExclusionText("[ID_CONSUMABLE_SLOW_LANE_NAME]", "[ID_CONSUMABLE_FAST_LANE_NAME]");
        case BOOST_VACUUM:
        case BOOST_SUPER_VACUUM:
            return ExclusionText("[ID_CONSUMABLE_VACUUM_NAME]", "[ID_CONSUMABLE_SUPER_VACUUM_NAME]");
        case BOOST_MEGA_DASH: {
            int winner = GetYesterdaysWinner();
            // An unknown result is treated as a tie, so a player without a team gets the same text
            // for both.
            if (winner < 0) winner = TEAM_NONE;
            if (m_team == -1 || m_team == TEAM_NONE || m_team == winner)
                return Translate(winner != TEAM_RAINBOW ? "[ID_CONSUMABLE_MEGA_DASH_DESCRIPTION_RAINBOW]"
                                                        : "[ID_CONSUMABLE_MEGA_DASH_DESCRIPTION_INFERNO]");
            return m_customisation->HasWings() ? NuvString() : Translate("[ID_BOOST_EQUIPPABLE_02]");
        }
        default:
            return NuvString();
    }
}

// Keeps a running total of boost prices and moves no coins. The total is saved at once; an unknown
// product changes and saves nothing.
void GameProfile::AddBoostCost(const NuvString& productId) {
    const std::optional<ProductTerms> product = FindProduct(productId);
    if (!product) return;
    m_boostCost += product->costCurrency;
    Save();
}

void GameProfile::RemoveBoostCost(const NuvString& productId) {
    const std::optional<ProductTerms> product = FindProduct(productId);
    if (!product) return;
    m_boostCost -= product->costCurrency;
    Save();
}

void GameProfile::ClearBoostCost() {
    // With nothing to clear, the save is skipped.
    if (m_boostCost == 0) return;
    m_boostCost = 0;
    Save();
}

void GameProfile::RefundBoostCost() {
    m_boostsCharged = false;
    // Coins are returned and the total cleared before the one Save(), so a second call finds 0 and
    // cannot pay again. A negative total is dropped without taking coins.
    if (m_boostCost > 0) m_coins += m_boostCost;
    if (m_boostCost == 0) return;
    m_boostCost = 0;
    Save();
}

// ---------------------------------------------------------------------------
// Rating popup

bool GameProfile::ShouldShowRatePopup() {
    if (!m_ratePopupQualifier || !m_ratePopupQualifier()) return false;
    // Asking counts: each qualified call moves the counter, so call this once per occasion. Counts
    // 4, 8 and 12 can show the popup, 5 to 7 cannot. The hide flag is tested after the increment,
    // so counting goes on while the popup is hidden.
    ++m_newHighScoresCount;
    return m_newHighScoresCount % 4 == 0 && !m_ratePopupHide;
}

void GameProfile::PostponeRatePopup() {
    m_ratePopupCounter += 10;
    m_dirty = true;
}

bool GameProfile::AnswerRatePopup(bool accepted) {
    // The address is opened only on acceptance. Either answer sets the hide flag, even if opening
    // fails; the return value tells whether it opened.
    const bool opened = accepted && OpenURL(QIR_RATE_GAME_ADDRESS);
    m_ratePopupHide = true;
    m_dirty = true;
    return opened;
}
