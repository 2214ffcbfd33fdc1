#pragma once
// Payments and restores through the device's payment queue, reported as
// engine events. Purchased and restored transactions are finished right after
// their event returns, so every reaction to the event happens first.
//
// A transaction delivered again after the process stopped between its event
// and its finish (the queue keeps unfinished transactions) fires nothing a
// second time: its id was recorded as granted when the event returned.

#include "NuvEvent.h"
#include "NuvString.h"

class NuvIAPImpl;
class NuvIAPTransaction;

class NuvIAPSystemiOS {
public:
    // Joins the payment queue; unfinished transactions of earlier runs arrive
    // on the next turn of the main loop.
    NuvIAPSystemiOS();
    ~NuvIAPSystemiOS();
    NuvIAPSystemiOS(const NuvIAPSystemiOS&) = delete;
    NuvIAPSystemiOS& operator=(const NuvIAPSystemiOS&) = delete;

    // Sends a payment for the App Store id; when payments are not allowed,
    // fires PurchaseFailedEvent at once with "[ID_NUVIAP_UNAUTHORISED_PAYMENT_METHOD]".
    void PurchaseUnlock(const NuvString& appStoreId);
    void RestorePurchases();
    bool CanMakePayments();

    NuvEvent<const NuvIAPTransaction&> PurchasedEvent;
    NuvEvent<const NuvIAPTransaction&> RestoredEvent;
    NuvEvent<int> RestoreFinishedEvent;  // count, -1 when the restore failed
    NuvEvent<> RestoreCancelledEvent;
    NuvEvent<const NuvIAPTransaction&, const NuvString&> PurchaseFailedEvent;
    NuvEvent<const NuvIAPTransaction&> PurchaseCancelledEvent;
    // The payment waits for someone's approval; it stays in the queue.
    NuvEvent<const NuvIAPTransaction&> PurchaseDeferredEvent;

private:
    NuvIAPImpl* m_impl;  // owned
};
