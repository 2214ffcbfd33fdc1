/*
 * Turns game events into goal progress for the types that need more than one event or a rule of
 * their own, and ties type names to classes. Subscribe() runs the base class's part and then hooks
 * handlers to the shared events hub; from then on each firing reaches a handler, which adds to the
 * count or sets it. Unsubscribe() undoes the same hooks, so the two must be changed together. The
 * factory has to be filled by RegisterGoalInstancers() before it can make goals from these names.
 */
#include "GoalTypes.h"

#include "GameProfile.h"
#include "GoalDefinition.h"
#include "ProductCatalogue.h"
#include "QirGoalFactory.h"
#include "NuvTranslationManager.h"
#include "TranslatedFormat.h"

// ---------------------------------------------------------------------------
// BuyBoost

void GoalBuyBoost::Subscribe() {
    // The base class has its own subscriptions, such as the scope reset, so an override that left
    // this call out would lose them.
    QirMicroGoal::Subscribe();
    if (m_hub) m_hub->BoostBought.AddMethod(this, &GoalBuyBoost::OnBoostBought);
}

void GoalBuyBoost::Unsubscribe() {
    QirMicroGoal::Unsubscribe();
    // Must name the same event and method as Subscribe(); a hook left behind would keep the hub
    // pointing at this goal after it stops listening.
    if (m_hub) m_hub->BoostBought.RemoveMethod(this, &GoalBuyBoost::OnBoostBought);
}

void GoalBuyBoost::OnBoostBought(int boostIndex) {
    // The index is checked before it is used on the product id table, and a goal without a
    // definition has no boost to match.
    if (boostIndex < 0 || boostIndex >= GameProfile::BOOST_COUNT || !m_definition) return;
    if (m_definition->typeModifier == GameProfile::kBoostProductIds[boostIndex]) AddProgress(1);
}

NuvString GoalBuyBoost::FillProductName(const char* suffix) const {
    const NuvString modifier = m_definition ? m_definition->typeModifier : NuvString();
    const ProductCatalogue* products = m_profile ? m_profile->GetProductCatalogue() : nullptr;
    ProductTerms product;
    const bool found = products && products->FindProduct(modifier, product);
    // The name goes in as a key, not as translated text. If the lookup fails, the modifier itself
    // makes the key: "boost_a" gives "[ID_BOOST_A]".
    const NuvString name =
        NuvTranslationManager::MakeKey(found ? product.nameString : NuvString::ToUpperKeepMarkup(modifier));
    return FormatTranslatedText(TranslateKey(suffix), {name});
}

NuvString GoalBuyBoost::GetTitle() const {
    return FillProductName("_TITLE");
}

NuvString GoalBuyBoost::GetShortTitle() const {
    return FillProductName("_SHORT");
}

// ---------------------------------------------------------------------------
// CompleteTutorial

namespace {
const int kTutorialCompleteKind = 9;
}

void GoalCompleteTutorial::Subscribe() {
    QirMicroGoal::Subscribe();
    if (!m_hub) return;
    m_hub->TutorialStep.AddMethod(this, &GoalCompleteTutorial::OnTutorialStep);
    m_hub->RunStarted.AddMethod(this, &GoalCompleteTutorial::OnGameStarted);
}

void GoalCompleteTutorial::Unsubscribe() {
    QirMicroGoal::Unsubscribe();
    if (!m_hub) return;
    m_hub->TutorialStep.RemoveMethod(this, &GoalCompleteTutorial::OnTutorialStep);
    m_hub->RunStarted.RemoveMethod(this, &GoalCompleteTutorial::OnGameStarted);
}

void GoalCompleteTutorial::OnTutorialStep(int kind) {
    if (kind == kTutorialCompleteKind) AddProgress(1);
}

void GoalCompleteTutorial::OnGameStarted() {
    // Covers a tutorial viewed before this goal was listening. The count is set, not added to, so
    // it stays at 1 however many games start.
    if (m_profile && m_profile->IsTutorialViewed()) SetProgress(1, true);
}

// ---------------------------------------------------------------------------
// Score, Multiplier, RunDistance

void GoalScore::Subscribe() {
    QirMicroGoal::Subscribe();
    if (!m_hub) return;
    // The two events work as a pair: changes build the count up, and a retried wish takes its
    // score out again. Hooking just the first would count a retried score twice.
    m_hub->ScoreChanged.AddMethod(this, &GoalScore::OnScoreChanged);
    m_hub->WishRetried.AddMethod(this, &GoalScore::OnScoreWithdrawn);
}

void GoalScore::Unsubscribe() {
    QirMicroGoal::Unsubscribe();
    if (!m_hub) return;
    m_hub->ScoreChanged.RemoveMethod(this, &GoalScore::OnScoreChanged);
    m_hub->WishRetried.RemoveMethod(this, &GoalScore::OnScoreWithdrawn);
}

void GoalScore::OnScoreChanged(int newScore, int oldScore, int, bool) {
    // The event carries totals, so the difference is what counts: going from 100 to 250 adds 150.
    AddProgress(newScore - oldScore);
}

void GoalScore::OnScoreWithdrawn(int score) {
    // A count of 400 with 150 withdrawn becomes 250; a count of 100 becomes -50, and later scores
    // must first make up for it.
    SetProgress(m_progress - score, false);
}

void GoalMultiplier::Subscribe() {
    QirMicroGoal::Subscribe();
    if (m_hub) m_hub->MultiplierChanged.AddMethod(this, &GoalMultiplier::OnMultiplier);
}

void GoalMultiplier::Unsubscribe() {
    QirMicroGoal::Unsubscribe();
    if (m_hub) m_hub->MultiplierChanged.RemoveMethod(this, &GoalMultiplier::OnMultiplier);
}

void GoalMultiplier::OnMultiplier(int newValue, int, bool) {
    // Values of 2, 5 and 3 leave the count at 5. The test is needed because the event also reports
    // drops, which would otherwise lower the count.
    if (newValue > m_progress) SetProgress(newValue, false);
}

void AchievementRunDistance::Subscribe() {
    QirAchievement::Subscribe();
    if (!m_hub) return;
    // One handler serves the three lanes, so their distances add up: 100, 50 and 30 make 180. A
    // lane missing here would not count towards the total.
    m_hub->DistanceHigh.AddMethod(this, &AchievementRunDistance::OnDistance);
    m_hub->DistanceMiddle.AddMethod(this, &AchievementRunDistance::OnDistance);
    m_hub->DistanceLow.AddMethod(this, &AchievementRunDistance::OnDistance);
}

void AchievementRunDistance::Unsubscribe() {
    QirAchievement::Unsubscribe();
    if (!m_hub) return;
    m_hub->DistanceHigh.RemoveMethod(this, &AchievementRunDistance::OnDistance);
    m_hub->DistanceMiddle.RemoveMethod(this, &AchievementRunDistance::OnDistance);
    m_hub->DistanceLow.RemoveMethod(this, &AchievementRunDistance::OnDistance);
}

void AchievementRunDistance::OnDistance(int distance) {
    AddProgress(distance);
}

// ---------------------------------------------------------------------------

void RegisterGoalInstancers(QirGoalFactory& factory) {
    // The strings are the keys that goal data gives as its type, so they must match it exactly;
    // renaming one cuts off the definitions that use it.
    factory.Register<GoalPlayGame>("PlayGame");
    factory.Register<GoalEnterScreen>("EnterScreen");
    factory.Register<GoalDash>("Dash");
    factory.Register<GoalDashStars>("DashStars");
    factory.Register<GoalAirTime>("AirTime");
    factory.Register<GoalDashGiants>("DashGiants");
    factory.Register<GoalCollectCurrency>("CollectCurrency");
    // The key is plural where the class name is not, as with "JumpHoops" below; the data depends
    // on the key.
    factory.Register<GoalCollectFairy>("CollectFairies");
    factory.Register<GoalJumpHoop>("JumpHoops");
    factory.Register<GoalStayTop>("StayTop");
    factory.Register<GoalStayMiddle>("StayMiddle");
    factory.Register<GoalStayBottom>("StayBottom");
    factory.Register<GoalBuyPart>("BuyPart");
    factory.Register<GoalBuyBoost>("BuyBoost");
    factory.Register<GoalCompleteTutorial>("CompleteTutorial");
    factory.Register<GoalScore>("Score");
    factory.Register<GoalMultiplier>("Multiplier");
    factory.Register<GoalDashHangingStars>("DashHangingStars");
    factory.Register<GoalDashEruptor>("DashEruptor");
    factory.Register<GoalDashCaveEntrance>("DashCaveEntrance");
    // Achievements share the factory with the micro goals, so the prefix keeps keys such as
    // "AirTime" and "AchievementAirTime" apart.
    factory.Register<AchievementMakeWishes>("AchievementMakeWishes");
    factory.Register<AchievementAirTime>("AchievementAirTime");
    factory.Register<AchievementCollectCurrency>("AchievementCollectCurrency");
    factory.Register<AchievementCollectFairies>("AchievementCollectFairies");
    factory.Register<AchievementDashGiants>("AchievementDashGiants");
    factory.Register<AchievementDashStars>("AchievementDashStars");
    factory.Register<AchievementJumpHoops>("AchievementJumpHoops");
    factory.Register<AchievementRunDistance>("AchievementRunDistance");
}
