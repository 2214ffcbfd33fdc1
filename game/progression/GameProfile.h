#pragma once
// The player's record (currencies, stars, rank, distances, scores, boosts,
// world, team and one-time flags) and the owner of the progression managers.
// Every field that survives a restart is mirrored into the profile store
// under its key and copied in and out at fixed moments: the store's
// declare, load and reset events, and Save.
//
//   GameProfile* profile = application->m_gameProfile;
//   profile->AddCurrency(120);
//   int rankUps = profile->AddStars(5);
//   profile->Save();                      // callers save after changes that must last
//
// The leaderboards and the community services live in folders above this one:
// the profile owns them through the makers those folders register at start-up
// (SetLeaderboardMaker, SetCommunityMaker) and goes without one whose maker is
// missing. The share prompt's counter (virality) is borrowed and skipped while
// absent. Product lookups go through the store's catalogue when one is set
// (SetProductCatalogue); without one every product is unknown.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "NuvString.h"
#include "ProductCatalogue.h"
#include "ProfilePart.h"

class CommunityServiceManager;
class CustomisationManager;
class CustomisationResource;
class LeaderboardManager;
class DailyRewards;
class NuvResourceBase;
class NuvVariant;
class QirAchievementManager;
class QirEventsManager;
class QirGoalFactory;
class QirMicroGoalsManager;
class QirProfileStore;
class RanksResource;
class UnlockManager;
class UnlockableResource;
struct RankDefinition;

class GameProfile {
public:
    enum { TEAM_RAINBOW = 0, TEAM_METAL = 1, TEAM_NONE = 2 };
    enum { WORLD_SKY = 0, WORLD_ICE = 1, WORLD_LAVA = 2 };
    enum {
        BOOST_AUTO_DASH_STAR = 0,
        BOOST_AUTO_DASH_GIANT,
        BOOST_EXTRA_JUMP,
        BOOST_FLIGHT_ALWAYS,
        BOOST_VACUUM,
        BOOST_SUPER_VACUUM,
        BOOST_HEAD_START,
        BOOST_SLOW_LANE,
        BOOST_FAST_LANE,
        BOOST_PAST_LIFE_TRAIL,
        BOOST_BEAM_IMMUNITY,
        BOOST_RAINBOW_SAVIOUR,
        BOOST_MEGA_DASH,
        BOOST_COUNT
    };
    static constexpr int kMaxRank = 9999;
    static constexpr int kMaxStars = 9;
    static constexpr int kBoostSlots = 3;
    static constexpr int kPreviousScores = 5;
    static constexpr int kStartingPremium = 5;
    // Product (and unlock) id of each boost, by boost id.
    static const char* const kBoostProductIds[BOOST_COUNT];

    // Hub and store: the given ones, else the application's. The rank,
    // unlockable, customisation, goal, micro-goal and achievement tables are
    // the global resources "ranks", "unlockables", "customisations", "goals",
    // "microgoals" and "achievements"; a table not loaded yet is read from the
    // bundle ("progression/*.xml"). The profile holds a reference on each
    // table while it lives, so the records its managers point into stay.
    explicit GameProfile(QirEventsManager* hub = nullptr, QirProfileStore* store = nullptr);
    ~GameProfile();
    // The application's profile over its hub and store (kept for the process).
    static GameProfile* Create();
    // Makers of the owned managers that live above progression, called once
    // per profile in its fixed creation order (leaderboards after the
    // achievements, community services after the daily rewards); the profile
    // deletes what they made. A profile made while one is unset goes without.
    using LeaderboardMaker = std::function<OwnedProfilePart<LeaderboardManager>(
        GameProfile*, QirEventsManager*, QirProfileStore*)>;
    using CommunityMaker = std::function<OwnedProfilePart<CommunityServiceManager>(
        GameProfile*, QirEventsManager*, QirProfileStore*)>;
    static void SetLeaderboardMaker(LeaderboardMaker maker);
    static void SetCommunityMaker(CommunityMaker maker);
    GameProfile(const GameProfile&) = delete;
    GameProfile& operator=(const GameProfile&) = delete;

    // Hub handlers.
    void RegisterProfileKeys();
    void OnProfileLoaded();
    void ResetToDefaults();
    void MergeRank(const NuvString& key, const NuvVariant& local, const NuvVariant& remote,
                   const NuvVariant& merged);
    // Merge callback of "team": a chosen local team beats a remote "none".
    static void MergeTeam(const NuvString& key, NuvVariant& result, const NuvVariant& local,
                          const NuvVariant& remote);

    // Writes the record and the managers and saves the store; nothing before
    // the store has finished loading.
    void Save();
    // The keys this record keeps a copy of ("currency", "team",
    // "rate_popup_counter", ...) are the record's between loads and saves:
    // whoever reads or writes them in the store directly (the scripts) goes
    // through these. Export writes the record's value into the store (not
    // marked changed); Import takes the store's value into the record. Both
    // answer false, doing nothing, for a key the record does not keep.
    bool ExportKey(const NuvString& key);
    bool ImportKey(const NuvString& key);
    void SaveIfDirty();
    void ResetProgress();
    void SetFirstBoot(bool firstBoot);
    void SetTutorialViewed(bool viewed);
    bool IsTutorialViewed() const;

    // --- Currencies
    // A grant stops at the largest int; a negative grant or spend is refused
    // (logged); a spend never takes the balance below 0.
    void AddCurrency(int amount);
    void SpendCurrency(int amount);
    bool CanAfford(int amount) const { return m_coins >= amount; }
    void AddPremiumCurrency(int amount);
    void SpendPremiumCurrency(int amount);
    bool CanAffordProduct(const NuvString& productId) const;
    bool CanAffordProductNamed(const char* productId) const { return CanAffordProduct(NuvString(productId)); }
    // Unlocks every non-empty payload unlock of the product (a purchase, a
    // restore, a part granted at a team choice).
    void GrantProductUnlocks(const ProductTerms& product);
    bool CanBuyAnyUnicornPart() const;
    bool CanBuyAnyUnicornPartOfType(int partType) const;
    // Coins -= the product's cost; refused (false, coins kept) when the
    // product is unknown or the coins do not cover it. Marks dirty.
    bool SpendProductCost(const NuvString& productId);
    void RefundProductCost(const NuvString& productId);

    // --- Payments granted (by transaction id), saved with what they granted
    // so that a payment reported again after a stop is not granted twice.
    bool IsTransactionGranted(const NuvString& transactionId) const;
    // Records the id (the caller saves); only the latest kMaxGrantedTransactions are kept.
    void AddGrantedTransaction(const NuvString& transactionId);
    static constexpr int kMaxGrantedTransactions = 64;
    // Merge callback of "iap_granted_transactions": the ids of both copies.
    static void MergeGrantedTransactions(const NuvString& key, NuvVariant& result, const NuvVariant& local,
                                         const NuvVariant& remote);

    // --- Lasting products whose coins this record was paid ("iap_paid_products"),
    // so that a restore pays them once to a record that never had them.
    bool IsProductPaid(const NuvString& productId) const;
    // Marks the product paid (the caller saves).
    void MarkProductPaid(const NuvString& productId);
    // True for a record that has kept the marks since it was made; false for
    // one saved before the marks were kept, which cannot tell what it was
    // paid then.
    bool KeepsPaidMarks() const;
    // Merge callback of "iap_paid_products": the marks of both copies, kept
    // from the start only when both were.
    static void MergePaidProducts(const NuvString& key, NuvVariant& result, const NuvVariant& local,
                                  const NuvVariant& remote);

    // --- Stars and ranks
    // Adds stars and ranks up while they cover the requirement; returns the
    // number of rank-ups; at most 9 stars remain.
    int AddStars(int stars);
    bool RankUp();
    // Told of every rank reached (the new rank): the advertising manager
    // listens while it lives. Null stops it.
    typedef void (*RankUpListener)(int rank);
    static void SetRankUpListener(RankUpListener listener);
    bool IsMaxRank() const { return m_rank > kMaxRank - 1; }
    int GetStarRequirement() const { return GetStarRequirementForRank(m_rank); }
    int GetStarRequirementForRank(int rank) const;
    NuvString GetRankTitle() const;
    int GetGoalSkipCost(int level) const;
    void ApplyRankUnlocks();

    // --- Boosts
    int GetBoostSlot(int slot) const { return m_boostSlots[slot]; }
    void SetBoostSlot(int slot, int boostId) { m_boostSlots[slot] = boostId; }
    void ClearBoostSlot(int slot) { m_boostSlots[slot] = -1; }
    bool IsBoostEquipped(int boostId) const { return FindBoostSlot(boostId) >= 0; }
    int FindBoostSlot(int boostId) const;
    int GetEquippedBoostCount() const;
    int FindFreeBoostSlot() const { return FindBoostSlot(-1); }
    int GetEquippedBoostsCost() const;
    int GetSelectedBoost() const { return m_selectedBoost; }
    void SetSelectedBoost(int boostId) { m_selectedBoost = boostId; }
    bool IsBoostCompatible(int boostId) const;
    bool IsBoostAvailable(int boostId) const;
    NuvString GetBoostDescription(int boostId) const;
    void AddBoostCost(const NuvString& productId);
    void RemoveBoostCost(const NuvString& productId);
    void ClearBoostCost();
    void RefundBoostCost();
    int GetBoostCost() const { return m_boostCost; }
    // Whether the equipped boosts were paid for the game being started or
    // played (not saved): a new game starts unpaid, a refund undoes the charge.
    bool AreBoostsCharged() const { return m_boostsCharged; }
    void SetBoostsCharged(bool charged) { m_boostsCharged = charged; }

    // --- Rating popup
    // True on every 4th qualifying new high score until the player answered.
    bool ShouldShowRatePopup();
    void PostponeRatePopup();
    // True when the player accepted and the rating page really opened.
    bool AnswerRatePopup(bool accepted);

    // --- Seams to services that join later
    // The store's products (borrowed; null: none).
    void SetProductCatalogue(const ProductCatalogue* products) { m_products = products; }
    const ProductCatalogue* GetProductCatalogue() const { return m_products; }
    // Answers whether the daily level has its data and, if so, yesterday's
    // winner (0 rainbow, 1 metal, 2 tie). None: no data.
    void SetDailyLevelStatus(std::function<bool(int& yesterdaysWinner)> status) {
        m_dailyLevelStatus = std::move(status);
    }
    // Yesterday's winner when the daily level has its data; -1 otherwise.
    int GetYesterdaysWinner() const;
    // Answers whether the game that just ended qualifies for the rating
    // popup (at least 3 wishes made and a new high score of every board).
    // None: no game qualifies.
    void SetRatePopupQualifier(std::function<bool()> qualifier) {
        m_ratePopupQualifier = std::move(qualifier);
    }

    // --- Plain accessors (setters change the field only; the caller saves)
    int GetCurrency() const { return m_coins; }
    int GetPremiumCurrency() const { return m_premium; }
    const NuvString& GetMusic() const { return m_music; }
    void SetMusic(const NuvString& id) { m_music = id; }
    int GetStars() const { return m_stars; }
    int GetRank() const { return m_rank; }
    int GetCareerDistance() const { return m_careerDistance; }
    int GetGamesPlayed() const { return m_gamesPlayed; }
    int GetPreviousScore(int index) const { return m_previousScores[index]; }
    void SetPreviousScore(int index, int score) { m_previousScores[index] = score; }
    bool HasCoinDoubler() const { return m_coinDoubler; }
    void SetCoinDoubler(bool owned) { m_coinDoubler = owned; }
    int GetWorld() const { return m_world; }
    void SetWorld(int world) { m_world = world; }
    int GetTeam() const { return m_team; }
    void SetTeam(int team) { m_team = team; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }
    int GetNewHighScoresCount() const { return m_newHighScoresCount; }
    int GetRatePopupCounter() const { return m_ratePopupCounter; }
    bool IsRatePopupHidden() const { return m_ratePopupHide; }
    bool IsPremiumInitiallyAwarded() const { return m_premiumInitiallyAwarded; }
    bool IsDailyStandingsTooltipViewed() const { return m_dailyStandingsTooltipViewed; }
    void SetDailyStandingsTooltipViewed(bool viewed) { m_dailyStandingsTooltipViewed = viewed; }
    bool IsStoreCalloutTooltipViewed() const { return m_storeCalloutTooltipViewed; }
    void SetStoreCalloutTooltipViewed(bool viewed) { m_storeCalloutTooltipViewed = viewed; }
    bool IsStoreViewed() const { return m_storeViewed; }
    void SetStoreViewed(bool viewed) { m_storeViewed = viewed; }
    bool IsMusicStoreViewed() const { return m_musicStoreViewed; }
    void SetMusicStoreViewed(bool viewed) { m_musicStoreViewed = viewed; }
    bool IsMusicStorePopupViewed() const { return m_musicStorePopupViewed; }
    void SetMusicStorePopupViewed(bool viewed) { m_musicStorePopupViewed = viewed; }
    bool IsFacebookRewardCashed() const { return m_facebookRewardCashed; }
    void SetFacebookRewardCashed(bool cashed) { m_facebookRewardCashed = cashed; }
    bool HasPurchasedProduct() const { return m_hasPurchasedProduct; }
    void SetHasPurchasedProduct(bool purchased) { m_hasPurchasedProduct = purchased; }
    int64_t GetFacebookCacheTime() const { return m_facebookCacheTime; }
    void SetFacebookCacheTime(int64_t time) { m_facebookCacheTime = time; }
    bool IsFacebookLiked() const { return m_facebookLiked; }
    void SetFacebookLiked(bool liked) { m_facebookLiked = liked; }
    bool IsFacebookInvited() const { return m_facebookInvited; }
    void SetFacebookInvited(bool invited) { m_facebookInvited = invited; }
    bool IsTwitterLiked() const { return m_twitterLiked; }
    void SetTwitterLiked(bool liked) { m_twitterLiked = liked; }
    bool IsMakerFacebookLiked() const { return m_makerFacebookLiked; }
    void SetMakerFacebookLiked(bool liked) { m_makerFacebookLiked = liked; }
    bool IsMakerTwitterLiked() const { return m_makerTwitterLiked; }
    void SetMakerTwitterLiked(bool liked) { m_makerTwitterLiked = liked; }
    bool IsOnlineFacebookAuthed() const { return m_onlineFacebookAuthed; }
    void SetOnlineFacebookAuthed(bool authed) { m_onlineFacebookAuthed = authed; }
    int GetGamesSinceUpsell() const { return m_gamesSinceUpsell; }
    void SetGamesSinceUpsell(int games) { m_gamesSinceUpsell = games; }
    int GetUpsellGameDelay() const { return m_upsellGameDelay; }
    void SetUpsellGameDelay(int games) { m_upsellGameDelay = games; }

    CustomisationManager* GetCustomisationManager() const { return m_customisation; }
    UnlockManager* GetUnlockManager() const { return m_unlocks; }
    RanksResource* GetRanks() const { return m_ranks; }
    QirProfileStore* GetProfileStore() const { return m_store; }
    QirGoalFactory* GetGoalFactory() const { return m_goalFactory; }
    QirMicroGoalsManager* GetMicroGoalsManager() const { return m_microGoals; }
    QirAchievementManager* GetAchievementManager() const { return m_achievements; }
    LeaderboardManager* GetLeaderboardManager() const { return m_leaderboards.manager; }
    DailyRewards* GetDailyRewards() const { return m_dailyRewards; }
    // The share prompt's play counter joins the profile's keys (borrowed; null: none).
    void SetVirality(ProfilePart* virality) { m_virality = virality; }
    CommunityServiceManager* GetCommunityServices() const { return m_communityServices.manager; }

private:
    // Hub handlers of the game.
    void OnGameStarted();
    void OnAppActivated();
    void OnLaneDistance(int distance);

    std::optional<ProductTerms> FindProduct(const NuvString& productId) const;
    bool CanBuyProduct(const ProductTerms& product) const;
    const RankDefinition* GetRankRow(int rank) const;
    // Unlocks every non-empty unlock of the row.
    void GrantRankUnlocks(const RankDefinition& row);
    // The product's payload unlocks (a part granted at a team choice).
    void GrantProductUnlocks(const NuvString& productId);
    void Subscribe(bool add);
    template <class R>
    R* FindOrLoadResource(const char* name, const char* path);
    // The keys this record declares itself, in declaration order.
    struct KeySpec;
    static const std::vector<KeySpec>& GetKeyTable();
    static const KeySpec* FindCopiedKey(const NuvString& key);
    void CopyToStore(const KeySpec& spec, bool quiet);
    void CopyFromStore(const KeySpec& spec);

    QirEventsManager* m_hub;
    QirProfileStore* m_store;
    CustomisationManager* m_customisation = nullptr;
    UnlockManager* m_unlocks = nullptr;
    RanksResource* m_ranks = nullptr;
    QirGoalFactory* m_goalFactory = nullptr;
    QirMicroGoalsManager* m_microGoals = nullptr;
    QirAchievementManager* m_achievements = nullptr;
    OwnedProfilePart<LeaderboardManager> m_leaderboards;
    DailyRewards* m_dailyRewards = nullptr;
    ProfilePart* m_virality = nullptr;
    OwnedProfilePart<CommunityServiceManager> m_communityServices;
    // Tables the profile holds (released with it; deleted when it made them).
    struct HeldResource {
        NuvResourceBase* resource;
        bool created;
    };
    std::vector<HeldResource> m_heldResources;
    const ProductCatalogue* m_products = nullptr;
    std::function<bool(int&)> m_dailyLevelStatus;
    std::function<bool()> m_ratePopupQualifier;

    int m_coins = 0;
    int m_premium = kStartingPremium;
    NuvString m_music;
    NuvString m_grantedTransactions;  // one id per line, oldest first
    NuvString m_paidProducts;         // "paid" (a record that kept them from its start), then one id per line
    int m_boostCost = 0;
    int m_stars = 0;
    int m_rank = 0;
    int m_careerDistance = 0;
    int m_gamesPlayed = 0;
    int m_previousScores[kPreviousScores] = {};
    bool m_coinDoubler = false;
    int m_boostSlots[kBoostSlots] = {-1, -1, -1};
    int m_world = -1;
    bool m_dirty = false;
    bool m_dailyStandingsTooltipViewed = false;
    bool m_storeCalloutTooltipViewed = false;
    bool m_storeViewed = false;
    bool m_musicStoreViewed = false;
    bool m_facebookRewardCashed = false;
    bool m_musicStorePopupViewed = false;
    bool m_hasPurchasedProduct = false;
    bool m_premiumInitiallyAwarded = false;
    int m_ratePopupCounter = 0;
    bool m_ratePopupHide = false;
    int m_selectedBoost = -1;
    bool m_boostsCharged = false;
    int m_newHighScoresCount = 0;
    int m_team = -1;
    int64_t m_facebookCacheTime = 0;
    bool m_facebookLiked = false;
    bool m_facebookInvited = false;
    bool m_twitterLiked = false;
    bool m_onlineFacebookAuthed = false;
    bool m_makerFacebookLiked = false;
    bool m_makerTwitterLiked = false;
    int m_gamesSinceUpsell = 0;
    int m_upsellGameDelay = 3;
    bool m_rankConflict = false;
};
