#pragma once
// The score, distance and counts of the up to four wishes of a game, and the
// score multiplier. Points come from the hub's gameplay events (fixed values)
// and from the distance run (5 a unit, times the multiplier: the only points
// the multiplier scales). A wish's score is the integer part of its points;
// ScoreChanged fires only when that integer changes.
//
//     ScoreTracker tracker(hub);
//     tracker.Reset();
//     tracker.SetDistance(unicornX - startX);     // every frame of play
//     int shown = tracker.GetWishScore(wish);

class QirEventsManager;

class ScoreTracker {
public:
    static const int kWishes = 4;
    static const int kMaxMultiplier = 9;

    // Subscribes to the hub's gameplay events (null hub: none).
    explicit ScoreTracker(QirEventsManager* hub);
    ~ScoreTracker();
    ScoreTracker(const ScoreTracker&) = delete;
    ScoreTracker& operator=(const ScoreTracker&) = delete;

    // Every wish to zero, wish 0 current, multiplier 1 (the previous distance stays).
    void Reset();
    void ResetMultiplier();
    // Score, points and distance of the wish, and the previous distance.
    void ClearWish(int wish);
    // The current wish's distance in world units; adds the points of the change.
    void SetDistance(float distance);
    void AddPoints(float points, bool popup);

    int GetWishScore(int wish) const { return Valid(wish) ? m_score[wish] : 0; }
    // Scores of wishes 0..n-1.
    int GetTotalScore(int n) const;
    float GetWishDistance(int wish) const { return Valid(wish) ? m_distance[wish] : 0.0f; }
    // Each wish's distance truncated, summed.
    int GetTotalDistance() const;
    int GetTotalDashes() const;
    int GetTotalPremium() const;
    int GetFairies(int wish) const { return Valid(wish) ? m_fairies[wish] : 0; }
    int GetHoops(int wish) const { return Valid(wish) ? m_hoops[wish] : 0; }
    int GetGiants(int wish) const { return Valid(wish) ? m_giants[wish] : 0; }
    int GetStarDashes(int wish) const { return Valid(wish) ? m_starDashes[wish] : 0; }
    int GetPremium(int wish) const { return Valid(wish) ? m_premium[wish] : 0; }
    int GetMultiplier() const { return m_multiplier; }
    int GetCurrentWish() const { return m_currentWish; }

private:
    static bool Valid(int wish) { return wish >= 0 && wish < kWishes; }
    void Subscribe(bool add);
    void OnWishStarted(int wish);
    void OnJumpHoop();
    void OnUnicornLanded() { ResetMultiplier(); }
    void OnCollectCurrency(int) { AddPoints(10.0f, false); }
    void OnCollectPremiumCurrency(int amount);
    void OnCollectFairy();
    void OnDashStar();
    void OnDashSmallGiant() { AddGiant(250.0f); }
    void OnDashMediumGiant() { AddGiant(500.0f); }
    void OnDashLargeGiant() { AddGiant(1000.0f); }
    void OnBarrierSmashed();
    void AddGiant(float points);

    QirEventsManager* m_hub;
    int m_currentWish = 0;
    int m_score[kWishes] = {};
    float m_points[kWishes] = {};
    float m_distance[kWishes] = {};
    float m_previousDistance = 0.0f;
    int m_hoops[kWishes] = {};
    int m_giants[kWishes] = {};
    int m_fairies[kWishes] = {};
    int m_starDashes[kWishes] = {};
    int m_premium[kWishes] = {};
    int m_multiplier = 1;
};
