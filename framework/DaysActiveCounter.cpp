/*
 * Keeps day-based counters in a profile store by comparing today's date text with the recorded
 * one. Initialise subscribes to the event hub, whose key declaration event makes the keys known to
 * the store. The start, resign and become-active handlers then read and update them.
 */
#include "DaysActiveCounter.h"

#include <cstdio>

#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"

namespace {
const char kDaysActive[] = "days_active";
const char kLastShutdownDay[] = "last_shutdown_day";
const char kVideosWatchedToday[] = "vids_watched_today";

// Shared by all counters, as the setter is static.
DaysActiveCounter::TimeFunction g_timeFunction = nullptr;
}  // namespace

DaysActiveCounter::DaysActiveCounter() = default;

DaysActiveCounter::DaysActiveCounter(QirProfileStore* store, QirEventsManager* events)
    : m_store(store), m_events(events) {}

DaysActiveCounter::~DaysActiveCounter() {
    Shutdown();
}

void DaysActiveCounter::SetTimeFunction(TimeFunction function) {
    g_timeFunction = function;
}

QirProfileStore* DaysActiveCounter::GetStore() const {
    if (m_store) return m_store;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_profileStore : nullptr;
}

QirEventsManager* DaysActiveCounter::GetEventsManager() const {
    if (m_events) return m_events;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_eventsManager : nullptr;
}

void DaysActiveCounter::Initialise() {
    if (m_subscribed) return;
    // The hub is remembered so that Shutdown removes the handler from the same one. If there is
    // none yet, a later Initialise can try again.
    m_subscribed = GetEventsManager();
    if (m_subscribed) m_subscribed->ProfileDeclareKeys.AddMethod(this, &DaysActiveCounter::OnDeclareKeys);
}

void DaysActiveCounter::Shutdown() {
    if (m_subscribed) m_subscribed->ProfileDeclareKeys.RemoveMethod(this, &DaysActiveCounter::OnDeclareKeys);
    m_subscribed = nullptr;
}

void DaysActiveCounter::OnDeclareKeys() {
    if (QirProfileStore* store = GetStore()) {
        store->RegisterInt(kDaysActive, 1, 4, nullptr);
        store->RegisterString(kLastShutdownDay, NuvString(), 4, nullptr);
    }
}

void DaysActiveCounter::OnStart() {
    UpdateDay(false);
}

void DaysActiveCounter::OnResignActive() {
    UpdateDay(true);
}

void DaysActiveCounter::UpdateDay(bool newDayCounts) {
    QirProfileStore* store = GetStore();
    if (!store) return;
    const NuvString last = store->GetString(kLastShutdownDay);
    const NuvString today = GetTodayString();
    // The first day is only recorded: the declared default of 1 already counts it.
    if (last.empty())
        store->SetString(kLastShutdownDay, today);
    else if (newDayCounts && last.view() != today.view()) {
        // The texts are compared for equality alone, so coming back after three days still adds 1,
        // not 3.
        store->SetInt(kDaysActive, store->GetInt(kDaysActive) + 1);
        store->SetString(kLastShutdownDay, today);
    }
}

void DaysActiveCounter::OnBecomeActive() {
    QirProfileStore* store = GetStore();
    if (!store) return;
    const NuvString last = store->GetString(kLastShutdownDay);
    // The recorded day is left alone, so the next OnResignActive still sees the change and counts
    // it.
    if (!last.empty() && last.view() != GetTodayString().view()) store->SetInt(kVideosWatchedToday, 0);
}

NuvString DaysActiveCounter::GetTodayString() const {
    const time_t now = g_timeFunction ? g_timeFunction() : time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 100 and 0 print as 2000 and 01. The fixed time
    // part gives one text for the whole day.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d 00:00:00", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return NuvString(text);
}
