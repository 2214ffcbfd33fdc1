/*
 * Holds the player's record and owns the managers that work on it, from unlocks and customisation
 * to goals, achievements and daily rewards. The constructor builds them in order of dependence and
 * then subscribes to the hub, whose events drive key declaration, loading, reset, merging and the
 * play counters. One key table pairs store keys with fields, so declaring, loading and saving run
 * over the same list. The fields are the working copy: a change reaches the store with Save, which
 * does nothing until the store is loaded.
 */
#include "GameProfile.h"

#include <algorithm>

#include "CustomisationManager.h"
#include "MusicTrackIds.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "NuvVariant.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirCommandLine.h"
#include "QirEventsManager.h"
#include "DailyRewards.h"
#include "GoalTypes.h"
#include "QirAchievementManager.h"
#include "QirAchievementsResource.h"
#include "QirGoalFactory.h"
#include "QirGoalsResource.h"
#include "QirMicroGoalsManager.h"
#include "QirMicroGoalsResource.h"
#include "QirProfileStore.h"
#include "RanksResource.h"
#include "UnlockManager.h"
#include "UnlockableResource.h"

// One key of the record: its field (exactly one member pointer is set), its
// default and merge policy, and whether Load and Save copy it (keys kept by
// other code are only declared here).
struct GameProfile::KeySpec {
    const char* key;
    int GameProfile::*intField;
    bool GameProfile::*boolField;
    NuvString GameProfile::*stringField;
    int64_t GameProfile::*int64Field;
    // Holds a bool's default as 0 or 1. String and 64-bit rows do not use it: RegisterProfileKeys
    // gives them the default music track and the field's current value.
    int intDefault;
    // Passed on to the store. An int row with policy 6 is also registered with MergeTeam as its
    // merge function.
    int policy;
    // False for rows without a field. Their member pointers are null, so the copy functions must
    // not be called with them.
    bool copied;
    enum Kind { INT, BOOL, STRING, INT64 } kind;
};

namespace {
using Spec = GameProfile;  // member pointers below are spelled through it

const char* const kTeamKey = "team";
const char* const kGrantedTransactionsKey = "iap_granted_transactions";
// The lasting products whose coins the record was paid: this first line, then
// one product id a line. A record saved before the marks were kept holds no
// text, or, once it was paid something since, an empty first line.
const char* const kPaidProductsKey = "iap_paid_products";
// Counts as the header only on the first line of the text. On a later line the same word would be
// read as a product id.
const char* const kPaidMarksHeader = "paid";

struct PaidMarks {
    bool complete = false;  // kept from the record's start
    NuvVector<NuvString> ids;
};

// "paid\ntrail_a\n" gives complete with one id, and "\ntrail_a\n" gives the same id but not
// complete. Empty lines are dropped, so the text's final newline adds no id.
PaidMarks ReadPaidMarks(const NuvString& text) {
    PaidMarks marks;
    NuvVector<NuvString> lines;
    NuvString::Split(lines, text.c_str(), '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 0 && lines[i] == kPaidMarksHeader)
            marks.complete = true;
        else if (!lines[i].empty())
            marks.ids.push_back(lines[i]);
    }
    return marks;
}

// The ids of a granted-transactions text, with those of more appended (each
// once), the oldest dropped beyond the cap.
NuvString JoinTransactionIds(const NuvString& ids, const NuvString& more, size_t cap) {
    NuvVector<NuvString> lines;
    NuvVector<NuvString> extra;
    NuvString::Split(lines, ids.c_str(), '\n');
    NuvString::Split(extra, more.c_str(), '\n');
    NuvVector<NuvString> kept;
    // An id already kept is not moved when it comes again, so its age is that of its first
    // appearance.
    for (const NuvVector<NuvString>* list : {&lines, &extra})
        for (const NuvString& id : *list)
            if (!id.empty() && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    // The comparison comes before the subtraction because the sizes are unsigned and would wrap
    // below zero. With "a", "b" joined to "b", "c" and a cap of 2, kept is a, b, c, first is 1 and
    // the text becomes "b\nc\n".
    const size_t first = kept.size() > cap ? kept.size() - cap : 0;
    NuvString text;
    for (size_t i = first; i < kept.size(); ++i) {
        text += kept[i];
        text += '\n';
    }
    return text;
}
const char* const kRankKey = "rank";
}  // namespace

// The table is built on the first call and shared from then on, so pointers to its rows stay
// valid. A row with a field is enough to have a key declared, loaded and saved, but
// ResetToDefaults sets its fields by hand and needs its own line for a new one.
const std::vector<GameProfile::KeySpec>& GameProfile::GetKeyTable() {
    using K = KeySpec;
    auto i = [](const char* key, int GameProfile::*field, int value, int policy) {
        return K{key, field, nullptr, nullptr, nullptr, value, policy, true, K::INT};
    };
    auto b = [](const char* key, bool GameProfile::*field, bool value, int policy) {
        return K{key, nullptr, field, nullptr, nullptr, value ? 1 : 0, policy, true, K::BOOL};
    };
    // Declares a key that has no field here. Code that needs its value goes to the store directly,
    // as SetTutorialViewed and IsTutorialViewed do.
    auto declaredBool = [](const char* key, bool value, int policy) {
        return K{key, nullptr, nullptr, nullptr, nullptr, value ? 1 : 0, policy, false, K::BOOL};
    };
    static const std::vector<KeySpec> table = {
        i("currency", &Spec::m_coins, 0, 0),
        i("premium_currency", &Spec::m_premium, kStartingPremium, 0),
        K{"bg_music", nullptr, nullptr, &Spec::m_music, nullptr, 0, 4, true, K::STRING},
        declaredBool("tutorial_viewed", false, 2),
        declaredBool("first_boot", true, 3),
        declaredBool("input_scheme_regular", true, 4),
        declaredBool("onscreen_controls", true, 4),
        declaredBool("show_world_new_icon", true, 3),
        i("stars", &Spec::m_stars, 0, 0),
        i(kRankKey, &Spec::m_rank, 0, 0),
        i("career_distance", &Spec::m_careerDistance, 0, 0),
        b("daily_standings_tooltip_viewed", &Spec::m_dailyStandingsTooltipViewed, false, 2),
        b("store_callout_tooltip_viewed", &Spec::m_storeCalloutTooltipViewed, false, 2),
        b("music_store_popup_viewed", &Spec::m_musicStorePopupViewed, false, 2),
        b("has_purchased_product", &Spec::m_hasPurchasedProduct, false, 2),
        b("premium_currency_initially_awarded", &Spec::m_premiumInitiallyAwarded, false, 2),
        i("games_played", &Spec::m_gamesPlayed, 0, 0),
        i("new_high_scores_count", &Spec::m_newHighScoresCount, 0, 0),
        b("coin_doubler", &Spec::m_coinDoubler, false, 2),
        i("rate_popup_counter", &Spec::m_ratePopupCounter, 10, 4),
        b("rate_popup_hide", &Spec::m_ratePopupHide, false, 4),
        b("facebook_reward_cashed", &Spec::m_facebookRewardCashed, false, 2),
        b("store_viewed", &Spec::m_storeViewed, false, 2),
        b("music_store_viewed", &Spec::m_musicStoreViewed, false, 2),
        i(kTeamKey, &Spec::m_team, TEAM_NONE, 6),
        i("world", &Spec::m_world, WORLD_SKY, 4),
        i("boost_cost", &Spec::m_boostCost, 0, 4),
        K{"facebook_cache_time", nullptr, nullptr, nullptr, &Spec::m_facebookCacheTime, 0, 4, true, K::INT64},
        b("facebook_invited", &Spec::m_facebookInvited, false, 2),
        b("facebook_liked", &Spec::m_facebookLiked, false, 2),
        b("twitter_liked", &Spec::m_twitterLiked, false, 2),
        b("quenlo_facebook_liked", &Spec::m_makerFacebookLiked, false, 2),
        b("quenlo_twitter_liked", &Spec::m_makerTwitterLiked, false, 2),
        b("quenlo_vantry_fb_authed", &Spec::m_onlineFacebookAuthed, false, 2),
        i("quenlo_games_since_upsell", &Spec::m_gamesSinceUpsell, 0, 4),
        i("quenlo_upsell_game_delay", &Spec::m_upsellGameDelay, 3, 4),
        K{"day_video_watched", nullptr, nullptr, nullptr, nullptr, 0, 4, false, K::INT64},
    };
    return table;
}

const char* const GameProfile::kBoostProductIds[BOOST_COUNT] = {
    "boost_auto_dash_star", "boost_auto_dash_giant", "boost_extra_jump",    "boost_flight_always",
    "boost_vacuum",         "boost_super_vacuum",    "boost_head_start",    "boost_slow_lane",
    "boost_fast_lane",      "boost_past_life_trail", "boost_beam_immunity", "boost_rainbow_saviour",
    "boost_mega_dash"};

namespace {
// The format must hold exactly one %d: "boost_%d" with 2 gives "boost_2".
NuvString IndexedKey(const char* format, int index) {
    NuvString key;
    NuvString::Format(key, format, index);
    return key;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction

namespace {
// The slot is created on first use, so a maker can be set at any point before a profile is built.
// It is empty until then, and the constructor tests for that.
GameProfile::LeaderboardMaker& LeaderboardMakerSlot() {
    static GameProfile::LeaderboardMaker s_maker;
    return s_maker;
}

GameProfile::CommunityMaker& CommunityMakerSlot() {
    static GameProfile::CommunityMaker s_maker;
    return s_maker;
}
}  // namespace

template <class R>
R* GameProfile::FindOrLoadResource(const char* name, const char* path) {
    // A table already in the global set is shared if it has the expected type; otherwise a new one
    // is made from the path. Either way the profile holds one reference.
    if (R* found = NuvCast<R>(NuvResourceSet::FindGlobal(name))) {
        found->AddReference();
        // The false in the held entry tells the destructor to give back the reference but leave
        // the object to its owner.
        m_heldResources.push_back({found, false});
        return found;
    }
    R* resource = new R(0, name, path);
    // The load's result is not kept by the resource: an unreadable file
    // leaves an empty table.
    resource->AddReference();
    // An empty table is logged and still returned, so callers get a usable pointer and the
    // managers run with no records.
    if (resource->GetCount() == 0)
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "GameProfile: required table '%s' (%s) is empty or unreadable",
               name, path);
    m_heldResources.push_back({resource, true});
    return resource;
}

// Services passed in come first, and the application's fill in for those left null. Both may still
// be null afterwards, which is why the methods below test m_hub and m_store.
GameProfile::GameProfile(QirEventsManager* hub, QirProfileStore* store) : m_hub(hub), m_store(store) {
    QirApplication* application = QirApplication::Get();
    if (!m_hub && application) m_hub = application->m_eventsManager;
    if (!m_store && application) m_store = application->m_profileStore;

    UnlockableResource* unlockables =
        FindOrLoadResource<UnlockableResource>("unlockables", "progression/unlockables.xml");
    m_unlocks = new UnlockManager(unlockables, m_hub, m_store);
    CustomisationResource* customisations =
        FindOrLoadResource<CustomisationResource>("customisations", "progression/customisations.xml");
    m_customisation = new CustomisationManager(m_hub, customisations, m_store);
    // The callback holds this, which is sound because the destructor deletes the customisation
    // manager while the profile still exists.
    m_customisation->SetProductGrant([this](const NuvString& productId) { GrantProductUnlocks(productId); });
    m_ranks = FindOrLoadResource<RanksResource>("ranks", "progression/ranks.xml");

    // The factory gets its instancers and its profile before the micro goals and achievements are
    // set up, since both managers are handed it and RefillSlots and CreateAchievements follow at
    // once.
    m_goalFactory = new QirGoalFactory();
    RegisterGoalInstancers(*m_goalFactory);
    m_goalFactory->SetProfile(this);
    QirGoalsResource* goals = FindOrLoadResource<QirGoalsResource>("goals", "progression/goals.xml");
    QirMicroGoalsResource* microGoals =
        FindOrLoadResource<QirMicroGoalsResource>("microgoals", "progression/microgoals.xml");
    m_microGoals = new QirMicroGoalsManager(m_hub, m_goalFactory, goals, microGoals, this);
    m_microGoals->RefillSlots();
    QirAchievementsResource* achievements =
        FindOrLoadResource<QirAchievementsResource>("achievements", "progression/achievements.xml");
    m_achievements = new QirAchievementManager(4, m_hub, m_goalFactory, achievements, goals, m_store);
    m_achievements->CreateAchievements();
    // Without a maker the part stays null, and the calls on it elsewhere are skipped.
    if (LeaderboardMaker& maker = LeaderboardMakerSlot()) m_leaderboards = maker(this, m_hub, m_store);
    m_dailyRewards = new DailyRewards(this, m_hub, m_store);
    // The community maker also wires the daily level's status and the daily
    // goal's slot to the services it made.
    if (CommunityMaker& maker = CommunityMakerSlot()) m_communityServices = maker(this, m_hub, m_store);
    // Comes last because the handlers use the managers unchecked: RegisterProfileKeys, for one,
    // calls m_dailyRewards without a null test.
    Subscribe(true);
}

// The caller owns the returned profile and must delete it.
GameProfile* GameProfile::Create() {
    return new GameProfile();
}

// Takes effect for profiles built afterwards. One that already exists keeps the leaderboards it
// was made with.
void GameProfile::SetLeaderboardMaker(LeaderboardMaker maker) {
    LeaderboardMakerSlot() = std::move(maker);
}

// As with the leaderboards, it must be set before the profile is constructed.
void GameProfile::SetCommunityMaker(CommunityMaker maker) {
    CommunityMakerSlot() = std::move(maker);
}

// Unsubscribing first keeps a hub event from reaching a manager that is already deleted.
GameProfile::~GameProfile() {
    Subscribe(false);
    // The goals go before their factory and the tables they point into.
    delete m_dailyRewards;
    delete m_communityServices.part;
    delete m_leaderboards.part;
    delete m_achievements;
    delete m_microGoals;
    delete m_goalFactory;
    // Customisation and unlocks go after the goals and before the tables, which they were given as
    // plain pointers.
    delete m_customisation;
    delete m_unlocks;
    // Each entry gives back the reference taken in FindOrLoadResource, and only a resource created
    // there is deleted as well.
    for (const HeldResource& held : m_heldResources) {
        if (!NuvResourceIsLive(held.resource)) continue;  // the global set went first
        held.resource->RemoveReference();
        if (held.created) held.resource->DeleteSelf();
    }
}

// The two lists must mirror each other, because a handler left out of the second would stay in the
// hub after the profile is gone. Without a hub nothing is subscribed, and the owner has to call
// the handlers itself.
void GameProfile::Subscribe(bool add) {
    if (!m_hub) return;
    if (add) {
        m_hub->ProfileReset.AddMethod(this, &GameProfile::ResetToDefaults);
        m_hub->ProfileLoaded.AddMethod(this, &GameProfile::OnProfileLoaded);
        m_hub->ProfileValueMerged.AddMethod(this, &GameProfile::MergeRank);
        m_hub->ProfileDeclareKeys.AddMethod(this, &GameProfile::RegisterProfileKeys);
        m_hub->RunStarted.AddMethod(this, &GameProfile::OnGameStarted);
        m_hub->ApplicationDidBecomeActive.AddMethod(this, &GameProfile::OnAppActivated);
        m_hub->ApplicationWillEnterForeground.AddMethod(this, &GameProfile::OnAppActivated);
        m_hub->DistanceHigh.AddMethod(this, &GameProfile::OnLaneDistance);
        m_hub->DistanceMiddle.AddMethod(this, &GameProfile::OnLaneDistance);
        m_hub->DistanceLow.AddMethod(this, &GameProfile::OnLaneDistance);
    } else {
        m_hub->ProfileReset.RemoveMethod(this, &GameProfile::ResetToDefaults);
        m_hub->ProfileLoaded.RemoveMethod(this, &GameProfile::OnProfileLoaded);
        m_hub->ProfileValueMerged.RemoveMethod(this, &GameProfile::MergeRank);
        m_hub->ProfileDeclareKeys.RemoveMethod(this, &GameProfile::RegisterProfileKeys);
        m_hub->RunStarted.RemoveMethod(this, &GameProfile::OnGameStarted);
        m_hub->ApplicationDidBecomeActive.RemoveMethod(this, &GameProfile::OnAppActivated);
        m_hub->ApplicationWillEnterForeground.RemoveMethod(this, &GameProfile::OnAppActivated);
        m_hub->DistanceHigh.RemoveMethod(this, &GameProfile::OnLaneDistance);
        m_hub->DistanceMiddle.RemoveMethod(this, &GameProfile::OnLaneDistance);
        m_hub->DistanceLow.RemoveMethod(this, &GameProfile::OnLaneDistance);
    }
}

// ---------------------------------------------------------------------------
// Keys, load, reset, save

void GameProfile::RegisterProfileKeys() {
    if (!m_store) return;
    for (const KeySpec& spec : GetKeyTable()) {
        switch (spec.kind) {
            case KeySpec::INT:
                // The table marks the team by policy 6 alone, so a second int key with that policy
                // would be merged by MergeTeam too.
                m_store->RegisterInt(spec.key, spec.intDefault, spec.policy,
                                     spec.policy == 6 ? &GameProfile::MergeTeam : nullptr);
                break;
            case KeySpec::BOOL:
                m_store->RegisterBool(spec.key, spec.intDefault != 0, spec.policy);
                break;
            case KeySpec::STRING:
                // The default is always the default music track, which fits because "bg_music" is
                // the only string row.
                m_store->RegisterString(spec.key, kMusicTrackIds[kDefaultMusicRow], spec.policy);
                break;
            case KeySpec::INT64:
                // A row without a field, such as "day_video_watched", starts at 0.
                m_store->RegisterInt64(spec.key, spec.int64Field ? this->*spec.int64Field : 0, spec.policy);
                break;
        }
    }
    for (int i = 0; i < kPreviousScores; ++i) m_store->RegisterInt(IndexedKey("previous_score_%d", i), 0, 4);
    for (int i = 0; i < kBoostSlots; ++i) m_store->RegisterInt(IndexedKey("boost_%d", i), -1, 4);
    // These two texts are kept out of the table because each needs its own merge function, which a
    // row cannot name.
    m_store->RegisterString(kGrantedTransactionsKey, NuvString(), 6, &GameProfile::MergeGrantedTransactions);
    m_store->RegisterString(kPaidProductsKey, NuvString(), 6, &GameProfile::MergePaidProducts);
    m_dailyRewards->RegisterProfileKeys();

    // Then the owned managers, in their fixed order (daily rewards and
    // virality join here when they exist).
    if (m_leaderboards.part) m_leaderboards.part->DeclareProfileValues();
    if (m_virality) m_virality->DeclareProfileValues();
    m_customisation->RegisterProfileKeys();
    m_unlocks->RegisterProfileKeys();
    m_microGoals->RegisterProfileKeys();
    m_achievements->RegisterProfileKeys();
}

void GameProfile::OnProfileLoaded() {
    if (!m_store) return;
    // The profile's own fields are filled before the managers load, and the corrections further
    // down run after both.
    for (const KeySpec& spec : GetKeyTable())
        if (spec.copied) CopyFromStore(spec);
    for (int i = 0; i < kPreviousScores; ++i)
        m_previousScores[i] = m_store->GetInt(IndexedKey("previous_score_%d", i));
    for (int i = 0; i < kBoostSlots; ++i) m_boostSlots[i] = m_store->GetInt(IndexedKey("boost_%d", i));
    m_grantedTransactions = m_store->GetString(kGrantedTransactionsKey);
    m_paidProducts = m_store->GetString(kPaidProductsKey);
    m_dailyRewards->LoadClaims();
    // Cuts a stored rank that is too high, before the rank unlocks are applied from it.
    m_rank = std::min(m_rank, kMaxRank);
    if (QirCommandLine* commandLine = QirCommandLine::Get()) {
        // The command line overrides the stored world, and the Save at the end writes the override
        // back.
        if (commandLine->HasOption("environment_2")) m_world = WORLD_ICE;
    }

    if (m_leaderboards.part) m_leaderboards.part->LoadFromProfile();
    if (m_virality) m_virality->LoadFromProfile();
    m_customisation->Load();
    m_unlocks->Load();
    m_microGoals->Load();
    m_achievements->Load();

    // MergeRank raised this flag while two copies were merged. It has to wait until here, because
    // the refill must follow the micro goals' own Load, which would otherwise put the stored slots
    // back.
    if (m_rankConflict) {
        // The micro-goal slots' eligibility follows the rank: deal them again.
        m_rankConflict = false;
        m_microGoals->RefillSlots();
    }
    if (!m_premiumInitiallyAwarded) {
        // The first-run grant: never below the starting amount, and never
        // lowering a balance that was already stored.
        m_premiumInitiallyAwarded = true;
        m_premium = std::max(m_premium, kStartingPremium);
    }
    // Needs the corrected rank and the loaded unlocks, so it comes after both. The Save then keeps
    // the grant, the rank limit and the unlocks together.
    ApplyRankUnlocks();
    Save();
}

void GameProfile::ResetToDefaults() {
    m_coins = 0;
    m_premium = kStartingPremium;
    m_music = kMusicTrackIds[kDefaultMusicRow];
    m_boostCost = 0;
    m_stars = 0;
    m_rank = 0;
    m_careerDistance = 0;
    m_gamesPlayed = 0;
    m_coinDoubler = false;
    m_world = WORLD_SKY;
    m_dailyStandingsTooltipViewed = false;
    m_storeCalloutTooltipViewed = false;
    m_storeViewed = false;
    m_facebookRewardCashed = false;
    m_musicStorePopupViewed = false;
    m_hasPurchasedProduct = false;
    // Set to true because the starting amount was already given above, so the next load does not
    // apply the first-run grant.
    m_premiumInitiallyAwarded = true;
    m_ratePopupCounter = 10;
    m_ratePopupHide = false;
    m_selectedBoost = -1;
    m_boostsCharged = false;
    m_newHighScoresCount = 0;
    m_team = TEAM_NONE;
    m_facebookCacheTime = 0;
    m_facebookLiked = false;
    m_facebookInvited = false;
    m_twitterLiked = false;
    m_onlineFacebookAuthed = false;
    m_makerFacebookLiked = false;
    m_makerTwitterLiked = false;
    m_gamesSinceUpsell = 0;
    m_upsellGameDelay = 3;
    // A new record keeps its paid marks from the start; the store holds that
    // at once (the save below comes before the store is loaded).
    m_paidProducts = NuvString(kPaidMarksHeader) + "\n";
    // Written directly because Save returns early while the store is not loaded. HasKey limits
    // this to a store that already knows the key.
    if (m_store && m_store->HasKey(kPaidProductsKey)) m_store->SetString(kPaidProductsKey, m_paidProducts);

    // The managers are reset after the fields, so they start from the new record's values.
    m_customisation->ResetToDefaults();
    m_unlocks->ResetToDefaults();
    m_microGoals->RefillSlots();
    // The unicorn wears the "camp" parts from the start although m_team is TEAM_NONE. It follows
    // the customisation reset so that these parts are the ones left on.
    m_customisation->EquipTeamParts("camp");
    Save();
}

void GameProfile::MergeRank(const NuvString& key, const NuvVariant& local, const NuvVariant& remote,
                            const NuvVariant&) {
    // Runs for each merged key and reacts to the rank only. It does not choose a value, but notes
    // that the copies differ so that OnProfileLoaded deals the goals again.
    if (key != kRankKey) return;
    NuvVariant a = local, b = remote;
    if (a.GetInt() != b.GetInt()) m_rankConflict = true;
}

void GameProfile::MergeTeam(const NuvString&, NuvVariant& result, const NuvVariant& local,
                            const NuvVariant& remote) {
    NuvVariant a = local, b = remote;
    const int localTeam = a.GetInt();
    const int remoteTeam = b.GetInt();
    // Of two differing values the local one wins only when the remote copy has no team. If both
    // name a team, the remote one is taken.
    if (localTeam == remoteTeam)
        result = NuvVariant(int(TEAM_NONE));
    else
        result = NuvVariant(localTeam != TEAM_NONE && remoteTeam == TEAM_NONE ? localTeam : remoteTeam);
}

// Null for keys outside the table, such as "boost_0", and for declared ones such as
// "tutorial_viewed", which have no field to copy.
const GameProfile::KeySpec* GameProfile::FindCopiedKey(const NuvString& key) {
    for (const KeySpec& spec : GetKeyTable())
        if (spec.copied && key == spec.key) return &spec;
    return nullptr;
}

// Expects a store and a row with a field; the callers check both. The kind decides which member
// pointer is read, so it must agree with the one that is set.
void GameProfile::CopyToStore(const KeySpec& spec, bool quiet) {
    switch (spec.kind) {
        case KeySpec::INT:
            m_store->SetInt(spec.key, this->*spec.intField, quiet);
            break;
        case KeySpec::BOOL:
            m_store->SetBool(spec.key, this->*spec.boolField, quiet);
            break;
        case KeySpec::STRING:
            m_store->SetString(spec.key, this->*spec.stringField, quiet);
            break;
        case KeySpec::INT64:
            m_store->SetInt64(spec.key, this->*spec.int64Field, quiet);
            break;
    }
}

// The reverse of CopyToStore, under the same conditions. It overwrites the field without checking
// the value.
void GameProfile::CopyFromStore(const KeySpec& spec) {
    switch (spec.kind) {
        case KeySpec::INT:
            this->*spec.intField = m_store->GetInt(spec.key);
            break;
        case KeySpec::BOOL:
            this->*spec.boolField = m_store->GetBool(spec.key);
            break;
        case KeySpec::STRING:
            this->*spec.stringField = m_store->GetString(spec.key);
            break;
        case KeySpec::INT64:
            this->*spec.int64Field = m_store->GetInt64(spec.key);
            break;
    }
}

// Brings one key in the store up to date without a full Save. False means that nothing was copied:
// the key has no field here or there is no store.
bool GameProfile::ExportKey(const NuvString& key) {
    const KeySpec* spec = FindCopiedKey(key);
    if (!spec || !m_store) return false;
    CopyToStore(*spec, true);
    return true;
}

// Takes one value as stored. The corrections of OnProfileLoaded, such as the upper limit on the
// rank, are not applied.
bool GameProfile::ImportKey(const NuvString& key) {
    const KeySpec* spec = FindCopiedKey(key);
    if (!spec || !m_store) return false;
    CopyFromStore(*spec);
    return true;
}

void GameProfile::Save() {
    // Before the store is loaded the fields hold defaults, and writing them would replace the
    // player's stored values.
    if (!m_store || !m_store->IsLoaded()) return;
    for (const KeySpec& spec : GetKeyTable())
        if (spec.copied) CopyToStore(spec, false);
    for (int i = 0; i < kPreviousScores; ++i)
        m_store->SetInt(IndexedKey("previous_score_%d", i), m_previousScores[i]);
    for (int i = 0; i < kBoostSlots; ++i) m_store->SetInt(IndexedKey("boost_%d", i), m_boostSlots[i]);
    m_store->SetString(kGrantedTransactionsKey, m_grantedTransactions);
    m_store->SetString(kPaidProductsKey, m_paidProducts);
    m_dailyRewards->SaveClaims();
    if (m_leaderboards.part) m_leaderboards.part->SaveToProfile();
    if (m_virality) m_virality->SaveToProfile();
    if (m_communityServices.part) m_communityServices.part->SaveToProfile();
    m_customisation->Save();
    m_unlocks->Save();
    m_microGoals->Save();
    m_achievements->Save();
    // Last, so that the values the managers have just put in the store are part of what is saved.
    m_store->Save();
}

// An empty id is never granted, even though splitting the text can yield an empty piece after its
// last newline.
bool GameProfile::IsTransactionGranted(const NuvString& transactionId) const {
    NuvVector<NuvString> ids;
    NuvString::Split(ids, m_grantedTransactions.c_str(), '\n');
    return !transactionId.empty() && std::find(ids.begin(), ids.end(), transactionId) != ids.end();
}

// Changes the field only, so a Save must follow for the id to be kept. Adding a known id leaves
// the list as it was, and beyond the cap the oldest id is forgotten.
void GameProfile::AddGrantedTransaction(const NuvString& transactionId) {
    m_grantedTransactions = JoinTransactionIds(m_grantedTransactions, transactionId, kMaxGrantedTransactions);
}

void GameProfile::MergeGrantedTransactions(const NuvString&, NuvVariant& result, const NuvVariant& local,
                                           const NuvVariant& remote) {
    // The remote ids go first and so count as older. With a cap of 3, remote r1, r2 and local r2,
    // l1, l2 join to r1, r2, l1, l2, and r1 is dropped.
    result =
        NuvVariant(JoinTransactionIds(remote.GetAsString(), local.GetAsString(), kMaxGrantedTransactions));
}

// Tells how to read an absent mark. When true, no mark means not paid; when false, the product may
// have been paid before marks were kept.
bool GameProfile::KeepsPaidMarks() const {
    return ReadPaidMarks(m_paidProducts).complete;
}

// Compares with the ids only, so the header line never counts as a product.
bool GameProfile::IsProductPaid(const NuvString& productId) const {
    const PaidMarks marks = ReadPaidMarks(m_paidProducts);
    return std::find(marks.ids.begin(), marks.ids.end(), productId) != marks.ids.end();
}

void GameProfile::MarkProductPaid(const NuvString& productId) {
    if (productId.empty() || IsProductPaid(productId)) return;
    // A record kept before the marks gains the mark, not the first line: it
    // still cannot tell what it was paid before.
    if (m_paidProducts.empty()) m_paidProducts = "\n";
    m_paidProducts += productId;
    m_paidProducts += '\n';
}

void GameProfile::MergePaidProducts(const NuvString&, NuvVariant& result, const NuvVariant& local,
                                    const NuvVariant& remote) {
    // The marks of both copies; kept from the start only when both were.
    const PaidMarks a = ReadPaidMarks(local.GetAsString()), b = ReadPaidMarks(remote.GetAsString());
    // Local "paid\na\n" and remote "\nb\n" merge to "\na\nb\n": both marks are kept, but the
    // header is lost, because the remote copy cannot vouch for its earlier payments.
    NuvString text = a.complete && b.complete ? NuvString(kPaidMarksHeader) : NuvString();
    text += '\n';
    NuvVector<NuvString> kept;
    for (const PaidMarks* copy : {&a, &b})
        for (const NuvString& id : copy->ids) {
            // An id marked in both copies is written once, at its place in the local list.
            if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
            kept.push_back(id);
            text += id;
            text += '\n';
        }
    result = NuvVariant(text);
}

// For callers that may have nothing to write. Save itself leaves m_dirty alone, so after a direct
// Save the next call here writes once more.
void GameProfile::SaveIfDirty() {
    if (!m_dirty) return;
    Save();
    m_dirty = false;
}

// Narrower than ResetToDefaults: the profile's own fields, coins and rank among them, are not
// touched here, and it does not call Save.
void GameProfile::ResetProgress() {
    m_customisation->DisplayChosenParts();
    m_unlocks->Reset();
    m_microGoals->RefillSlots();
}

void GameProfile::SetFirstBoot(bool firstBoot) {
    // Goes directly to the store because the key has no field, so a later Save does not overwrite
    // it.
    if (m_store) m_store->SetBool("first_boot", firstBoot);
}

void GameProfile::SetTutorialViewed(bool viewed) {
    if (m_store) m_store->SetBool("tutorial_viewed", viewed);
}

// The command-line option wins over the stored value. Without a store the tutorial counts as not
// viewed, and DailyRewards then records no days.
bool GameProfile::IsTutorialViewed() const {
    if (QirCommandLine* commandLine = QirCommandLine::Get()) {
        if (commandLine->HasOption("skip_tutorial")) return true;
    }
    return m_store && m_store->GetBool("tutorial_viewed");
}

// ---------------------------------------------------------------------------
// Hub handlers

void GameProfile::OnGameStarted() {
    // Counts games begun, finished or not. The field reaches the store with the next Save.
    ++m_gamesPlayed;
}

void GameProfile::OnAppActivated() {
    QirApplication* application = QirApplication::Get();
    // Subscribed to both the foreground and the active event, so it can run twice on one return to
    // the game. It only applies the settings again.
    if (application && application->m_audio) application->m_audio->ApplyVolumeSettings();
}

void GameProfile::OnLaneDistance(int distance) {
    // The three lane events share this handler and each amount is added, so 120 from the high lane
    // and 30 from the low one raise the career distance by 150.
    m_careerDistance += distance;
}
