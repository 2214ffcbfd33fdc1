#pragma once
// Counts the days on which the game was used: "days_active" goes up by one
// when the game resigns active on a later day than the one recorded in
// "last_shutdown_day" (the day text "YYYY-MM-DD 00:00:00", local time).
// Becoming active on a later day also resets "vids_watched_today" (a key of
// the advertising manager). The counter never saves: its values reach storage
// with the profile store's next Save.

#include <ctime>

#include "NuvString.h"

class QirEventsManager;
class QirProfileStore;

class DaysActiveCounter {
public:
    // Works on the application's profile store and event hub.
    DaysActiveCounter();
    // Works on the given store and hub.
    DaysActiveCounter(QirProfileStore* store, QirEventsManager* events);
    ~DaysActiveCounter();
    DaysActiveCounter(const DaysActiveCounter&) = delete;
    DaysActiveCounter& operator=(const DaysActiveCounter&) = delete;

    // Adds / removes the key declaration handler on ProfileDeclareKeys.
    void Initialise();
    void Shutdown();
    // Declares "days_active" (int, 1, policy 4) and "last_shutdown_day"
    // (string, "", policy 4).
    void OnDeclareKeys();

    // After the first load: records today when no day is recorded yet.
    void OnStart();
    // Resigning active: a later day counts as a new active day.
    void OnResignActive();
    // Becoming active on a later day: "vids_watched_today" back to 0.
    void OnBecomeActive();
    void UpdateDay(bool newDayCounts);

    // Today's date text in local time.
    NuvString GetTodayString() const;

    // Clock of the day texts; null: the system clock.
    typedef time_t (*TimeFunction)();
    static void SetTimeFunction(TimeFunction function);

private:
    QirProfileStore* GetStore() const;
    QirEventsManager* GetEventsManager() const;

    QirProfileStore* m_store = nullptr;
    QirEventsManager* m_events = nullptr;
    QirEventsManager* m_subscribed = nullptr;
};
