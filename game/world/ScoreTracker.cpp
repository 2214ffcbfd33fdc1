/*
 * Turns gameplay events and the distance run into points, kept apart for each wish. The handlers
 * and SetDistance work on m_currentWish, which OnWishStarted selects, and pass their points to
 * AddPoints, the one place that raises a score and fires ScoreChanged. Reset and ClearWish write
 * the arrays directly and fire nothing.
 */
#include "ScoreTracker.h"

#include <algorithm>

#include "EventLink.h"
#include "QirEventsManager.h"

ScoreTracker::ScoreTracker(QirEventsManager* hub) : m_hub(hub) {
    Subscribe(true);
}

ScoreTracker::~ScoreTracker() {
    Subscribe(false);
}

// One list serves both adding and removing, so an event linked here is also unlinked by the
// destructor. With a null hub the tracker still works through direct calls.
void ScoreTracker::Subscribe(bool add) {
    if (!m_hub) return;
    QirEventsManager& h = *m_hub;
    // Hub names: WishEnded is the start of a wish's play, HoopJumped a hoop,
    // PickupKind7Collected a smashed barrier, GiantType3..5Dashed the small,
    // medium and large giants, RunIntroEnded a restart.
    LinkEvent(add, h.WishEnded, this, &ScoreTracker::OnWishStarted);
    LinkEvent(add, h.HoopJumped, this, &ScoreTracker::OnJumpHoop);
    LinkEvent(add, h.UnicornLanded, this, &ScoreTracker::OnUnicornLanded);
    LinkEvent(add, h.CurrencyCollected, this, &ScoreTracker::OnCollectCurrency);
    LinkEvent(add, h.PremiumCurrencyCollected, this, &ScoreTracker::OnCollectPremiumCurrency);
    LinkEvent(add, h.FairyCollected, this, &ScoreTracker::OnCollectFairy);
    LinkEvent(add, h.StarDashed, this, &ScoreTracker::OnDashStar);
    LinkEvent(add, h.GiantType3Dashed, this, &ScoreTracker::OnDashSmallGiant);
    LinkEvent(add, h.GiantType4Dashed, this, &ScoreTracker::OnDashMediumGiant);
    LinkEvent(add, h.GiantType5Dashed, this, &ScoreTracker::OnDashLargeGiant);
    LinkEvent(add, h.PickupKind7Collected, this, &ScoreTracker::OnBarrierSmashed);
    LinkEvent(add, h.RunIntroEnded, this, &ScoreTracker::Reset);
}

// m_previousDistance can stay as it is, because SetDistance overwrites it before reading it.
void ScoreTracker::Reset() {
    std::fill(std::begin(m_score), std::end(m_score), 0);
    std::fill(std::begin(m_points), std::end(m_points), 0.0f);
    std::fill(std::begin(m_distance), std::end(m_distance), 0.0f);
    std::fill(std::begin(m_hoops), std::end(m_hoops), 0);
    std::fill(std::begin(m_giants), std::end(m_giants), 0);
    std::fill(std::begin(m_fairies), std::end(m_fairies), 0);
    std::fill(std::begin(m_starDashes), std::end(m_starDashes), 0);
    std::fill(std::begin(m_premium), std::end(m_premium), 0);
    m_currentWish = 0;
    m_multiplier = 1;
}

void ScoreTracker::ResetMultiplier() {
    m_multiplier = 1;
    if (m_hub) m_hub->MultiplierChanged.Fire(1, 1, false);
}

// The counts of hoops, giants, fairies, star dashes and premium currency are kept, and the
// multiplier and current wish stay as they are.
void ScoreTracker::ClearWish(int wish) {
    if (!Valid(wish)) return;
    m_score[wish] = 0;
    m_points[wish] = 0.0f;
    m_distance[wish] = 0.0f;
    m_previousDistance = 0.0f;
}

// Fractions are carried in m_points. With multiplier 1 and steps of 0.125 units, the first step
// makes 0.625 points, score 0 and no event; the second makes 1.25 points and fires score 1 with
// old score 0.
void ScoreTracker::AddPoints(float points, bool popup) {
    const int wish = m_currentWish;
    m_points[wish] += points;
    const int score = int(m_points[wish]);
    if (score == m_score[wish]) return;
    const int old = m_score[wish];
    m_score[wish] = score;
    if (m_hub) m_hub->ScoreChanged.Fire(score, old, m_multiplier, popup);
}

// Only the change since the last call earns points: from 10 to 12 units at multiplier 3 adds 3 * 5
// * 2 = 30. A smaller distance than before takes points away.
void ScoreTracker::SetDistance(float distance) {
    m_previousDistance = m_distance[m_currentWish];
    m_distance[m_currentWish] = distance;
    AddPoints(float(m_multiplier) * 5.0f * (distance - m_previousDistance), false);
}

// An n above 4 is cut to the four wishes; zero or less gives 0.
int ScoreTracker::GetTotalScore(int n) const {
    int total = 0;
    for (int i = 0; i < std::min(n, int(kWishes)); ++i) total += m_score[i];
    return total;
}

// Truncating before adding makes 10.9 and 20.9 count as 30, not 31.
int ScoreTracker::GetTotalDistance() const {
    int total = 0;
    for (float d : m_distance) total += int(d);
    return total;
}

// Smashed barriers earn points but are not counted as dashes.
int ScoreTracker::GetTotalDashes() const {
    int total = 0;
    for (int i = 0; i < kWishes; ++i) total += m_starDashes[i] + m_giants[i];
    return total;
}

int ScoreTracker::GetTotalPremium() const {
    int total = 0;
    for (int p : m_premium) total += p;
    return total;
}

// Ignoring a bad index keeps m_currentWish in 0..3, which the handlers rely on when they index the
// arrays unchecked.
void ScoreTracker::OnWishStarted(int wish) {
    if (Valid(wish)) m_currentWish = wish;
}

// Eight hoops take the multiplier from 1 to its limit of 9; further hoops still fire, with 9 as
// both new and old value.
void ScoreTracker::OnJumpHoop() {
    ++m_hoops[m_currentWish];
    const int old = m_multiplier;
    m_multiplier = std::min(m_multiplier + 1, int(kMaxMultiplier));
    if (m_hub) m_hub->MultiplierChanged.Fire(m_multiplier, old, true);
}

// The amount goes into the premium count only; the points are 10 whatever it is.
void ScoreTracker::OnCollectPremiumCurrency(int amount) {
    m_premium[m_currentWish] += amount;
    AddPoints(10.0f, false);
}

void ScoreTracker::OnCollectFairy() {
    ++m_fairies[m_currentWish];
    AddPoints(50.0f, true);
}

void ScoreTracker::OnDashStar() {
    ++m_starDashes[m_currentWish];
    AddPoints(100.0f, true);
}

void ScoreTracker::AddGiant(float points) {
    ++m_giants[m_currentWish];
    AddPoints(points, true);
}

// The 100 points go in unscaled; the multiplier is only passed along with ScoreAwarded.
void ScoreTracker::OnBarrierSmashed() {
    AddPoints(100.0f, false);
    if (m_hub) m_hub->ScoreAwarded.Fire(100, m_multiplier);
}
