#pragma once
// The payment-queue observer of NuvIAPSystemiOS: sends payments and restores
// to the device's queue and turns its reports into the system's events.
//
// Granted transactions: after the purchased (or restored) event of a
// transaction returned, its id is written to "storage:iap_granted_transactions.txt"
// before the transaction is finished, and taken out again once it is. A
// transaction that arrives while its id is listed was granted by a run that
// stopped before finishing it: it is only finished. So is a transaction that
// the queue reports again after it was finished. A purchase that no product
// took (the catalogue does not know it) is left unfinished: the queue gives it
// again at the next start.

#include "NuvSandboxPaymentQueue.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvIAPSystemiOS;

class NuvIAPImpl : public NuvSandboxPaymentObserver {
public:
    static constexpr const char* kGrantedPath = "storage:iap_granted_transactions.txt";

    explicit NuvIAPImpl(NuvIAPSystemiOS* system);
    ~NuvIAPImpl() override;
    NuvIAPImpl(const NuvIAPImpl&) = delete;
    NuvIAPImpl& operator=(const NuvIAPImpl&) = delete;

    void MakePayment(const NuvString& productIdentifier);
    void StartRestoreTransactions();

    void OnTransactionsUpdated(const NuvVector<NuvSandboxTransaction>& transactions) override;
    void OnRestoreFinished(int count) override;
    void OnRestoreFailed(int errorCode, const NuvString& description, const NuvString& reason) override;

private:
    void Finish(const NuvSandboxTransaction& transaction);
    void LoadGranted();
    void SaveGranted();
    bool IsGranted(const NuvString& transactionId) const;

    NuvIAPSystemiOS* m_system;
    NuvVector<NuvString> m_granted;
};
