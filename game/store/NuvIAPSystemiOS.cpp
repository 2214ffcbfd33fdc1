/*
 * Passes purchases and restores on to NuvIAPImpl and answers a purchase itself only when payments
 * are not allowed.
 */
#include "NuvIAPSystemiOS.h"

#include "NuvIAPImpl.h"
#include "NuvIAPTransaction.h"
#include "NuvLog.h"
#include "NuvSandboxPaymentQueue.h"

NuvIAPSystemiOS::NuvIAPSystemiOS() : m_impl(new NuvIAPImpl(this)) {}

NuvIAPSystemiOS::~NuvIAPSystemiOS() {
    // NuvIAPImpl was given this object, so it goes before the events are cleared.
    delete m_impl;
    PurchasedEvent.Clear();
    RestoredEvent.Clear();
    RestoreFinishedEvent.Clear();
    RestoreCancelledEvent.Clear();
    PurchaseFailedEvent.Clear();
    PurchaseCancelledEvent.Clear();
}

void NuvIAPSystemiOS::PurchaseUnlock(const NuvString& appStoreId) {
    if (CanMakePayments()) {
        NuvLogPrintf("NuvIAPSystem::PurchaseUnlock %s", appStoreId.c_str());
        m_impl->MakePayment(appStoreId);
        return;
    }
    NuvLogPrintf("NuvIAPSystem::PurchaseUnlock failed %s", appStoreId.c_str());
    // Lives on the stack, so a handler may use it only during the call; Clone gives null for this
    // type.
    NuvIAPTransactionNull transaction(appStoreId);
    PurchaseFailedEvent.Fire(transaction, NuvString("[ID_NUVIAP_UNAUTHORISED_PAYMENT_METHOD]"));
}

void NuvIAPSystemiOS::RestorePurchases() {
    m_impl->StartRestoreTransactions();
}

bool NuvIAPSystemiOS::CanMakePayments() {
    return NuvSandboxPaymentQueue::Default().CanMakePayments();
}
