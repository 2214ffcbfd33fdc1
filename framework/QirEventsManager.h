#pragma once
// The game's event hub: the events through which gameplay, progression, the
// store, social features, advertising and the UI tell each other what
// happened. Raise an event by firing its member; react by adding a delegate
// and removing it again when the listener goes away. Six events are published
// to the menu scripts ("GameStarted", "GameExited", "GameRestarted",
// "GameEnded", "MicroGoalCompleted", "ProductPurchased"), and the platform's
// application states come out as four plain events.

#include "NuvEvent.h"
#include "NuvFramework.h"
#include "NuvObject.h"
#include "NuvString.h"

class CommunityService;
class NuvEventLuaBinder;
class NuvLuaInterpreter;
class NuvStoreProduct;
class NuvTypeRegistry;
class NuvUINode;
class NuvVariant;
class QirAchievement;
class QirGameObject;
class QirMicroGoal;

class QirEventsManager : public NuvObject, public NuvObserver<NUV_FRAMEWORK_MESSAGE> {
    NUV_RUNTIME_TYPE(QirEventsManager, NuvObject)
public:
    // Takes the script state from the application's menu script host (none
    // yet: the script binders are then absent) and observes the framework.
    QirEventsManager();
    // The same over a given interpreter (null: no script binders).
    explicit QirEventsManager(NuvLuaInterpreter* scriptState);
    ~QirEventsManager() override;
    QirEventsManager(const QirEventsManager&) = delete;
    QirEventsManager& operator=(const QirEventsManager&) = delete;

    // Type 1 messages fire the plain application-state events; others nothing.
    virtual int OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                                   const NUV_FRAMEWORK_MESSAGE& message);
    void OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                  const NUV_FRAMEWORK_MESSAGE& message) override {
        OnFrameworkMessage(sender, message);
    }

    // "QirEventsManager" (base "NuvObject") with its six binder attributes.
    static void RegisterClass(NuvTypeRegistry* registry);
    // Makes the script binder of "ProductPurchased": the product class lies
    // with the store, which hands it over at start-up. Without one (or before
    // it) the binder stays null.
    using ProductBinderFactory = NuvEventLuaBinder* (*)(NuvLuaInterpreter*,
                                                        NuvEvent<const NuvStoreProduct*>*);
    static void SetProductBinderFactory(ProductBinderFactory factory);

    NuvEvent<> ApplicationWillResignActive;
    NuvEvent<> ApplicationDidBecomeActive;
    NuvEvent<> ApplicationDidEnterBackground;
    NuvEvent<> ApplicationWillEnterForeground;
    NuvEvent<> NetworkReachabilityChanged;
    NuvEvent<const NuvUINode*> CurrentWindowChanged;
    NuvEvent<const NuvUINode*> ForegroundWindowChanged;
    NuvEvent<const NuvUINode*> NotificationWindowChanged;
    NuvEvent<const NuvUINode*, const NuvString&> UIScriptEvent;
    NuvEvent<> GameStarted;
    NuvEvent<> GameExited;
    NuvEvent<> GameRestarted;
    NuvEvent<int, int> GameEnded;
    NuvEvent<int> MicroGoalCompleted;
    NuvEvent<const NuvString&> PurchaseStarted;
    NuvEvent<const NuvStoreProduct*> ProductPurchased;
    NuvEvent<const NuvStoreProduct*> PurchaseFailed;
    NuvEvent<const NuvStoreProduct*> PurchaseCancelled;
    NuvEvent<> ProfileReset;
    NuvEvent<> ProfileLoaded;
    NuvEvent<> ProfileDeclareKeys;
    NuvEvent<const NuvString&, const NuvVariant&, const NuvVariant&, const NuvVariant&> ProfileValueMerged;
    NuvEvent<CommunityService*> CommunityRequestStarted;
    NuvEvent<CommunityService*, const NuvString&> CommunityRequestFailed;
    NuvEvent<CommunityService*> CommunityRequestCompleted;
    NuvEvent<int> ParticipationRewardCollected;
    NuvEvent<> RunStarted;
    NuvEvent<int> RunScore;
    NuvEvent<int> RunDistance;
    NuvEvent<int> RunCommunityScore;
    NuvEvent<> RunIntroEnded;
    NuvEvent<> RunResumed;
    NuvEvent<int, int> TeamChanged;
    NuvEvent<QirGameObject*> GameObjectDestroyed;
    NuvEvent<QirGameObject*> GameObjectOffScreen;
    NuvEvent<> UnicornDashed;
    NuvEvent<> UnicornDashStarted;
    NuvEvent<> UnicornDied;
    NuvEvent<> UnicornJumped;
    NuvEvent<QirGameObject*> ObjectCollected;
    NuvEvent<> StarDashed;
    NuvEvent<> HangingStarDashed;
    NuvEvent<> CaveEntranceDashed;
    NuvEvent<> EruptorDashed;
    NuvEvent<int> DistanceHigh;
    NuvEvent<int> DistanceMiddle;
    NuvEvent<int> DistanceLow;
    NuvEvent<int> AirTime;
    NuvEvent<> GiantDashed;
    NuvEvent<> GiantType3Dashed;
    NuvEvent<> GiantType4Dashed;
    NuvEvent<> GiantType5Dashed;
    NuvEvent<> FairyCollected;
    NuvEvent<> HoopJumped;
    NuvEvent<int> CurrencyCollected;
    NuvEvent<int> PremiumCurrencyCollected;
    NuvEvent<> UnicornLanded;
    NuvEvent<> PickupKind7Collected;
    NuvEvent<int, bool> MultiplierShown;
    NuvEvent<QirGameObject*> GiantWarning;
    NuvEvent<QirGameObject*> GiantRemoved;
    NuvEvent<> WishEndedOnPlatform;
    NuvEvent<> WishEndedByFall;
    NuvEvent<> WishEndedOnStar;
    NuvEvent<> WishEndedByGiant;
    NuvEvent<> WishEndedByGiantLaser;
    NuvEvent<int> TutorialStep;
    NuvEvent<> RunPlayStarted;
    NuvEvent<int> WishEnded;
    NuvEvent<int> WishLost;
    NuvEvent<int, int> ScoreAwarded;
    NuvEvent<int> WishRetried;
    NuvEvent<int, int, int, bool> ScoreChanged;
    NuvEvent<int, int, bool> MultiplierChanged;
    NuvEvent<int, int> NewHighScore;
    NuvEvent<int> RunCurrencyChanged;
    NuvEvent<int> RunPremiumCurrencyChanged;
    NuvEvent<> ResultsShown;
    NuvEvent<> RankUp;
    NuvEvent<const QirMicroGoal*> GoalCompleted;
    NuvEvent<const QirMicroGoal*> GoalSkipped;
    NuvEvent<NuvUINode*> RankSkipped;
    NuvEvent<> CurrencyBarRefresh;
    NuvEvent<QirAchievement*> AchievementCompleted;
    NuvEvent<> PartBought;
    NuvEvent<int> BoostBought;
    NuvEvent<int> CoinsAwarded;
    NuvEvent<const NuvString&> Unlocked;
    NuvEvent<> InputSchemeRefreshed;
    NuvEvent<> LeaderboardUpdated;
    NuvEvent<> LeaderboardUpdateFailed;
    NuvEvent<int> WishResultsShown;
    NuvEvent<> CreditsStarted;
    NuvEvent<> CreditsEnded;
    NuvEvent<> TwitterScoreShared;

    // The menu script host's interpreter (null when there is none).
    NuvLuaInterpreter* m_scriptState = nullptr;
    // Script binders, null without a script state. The "ProductPurchased"
    // binder needs the store's product class (SetProductBinderFactory).
    NuvEventLuaBinder* m_gameStartedBinder = nullptr;
    NuvEventLuaBinder* m_gameExitedBinder = nullptr;
    NuvEventLuaBinder* m_gameRestartedBinder = nullptr;
    NuvEventLuaBinder* m_gameEndedBinder = nullptr;
    NuvEventLuaBinder* m_microGoalCompletedBinder = nullptr;
    NuvEventLuaBinder* m_productPurchasedBinder = nullptr;

private:
    void CreateBinders();
};
