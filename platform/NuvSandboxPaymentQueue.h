#pragma once
// The device's payment queue on this platform: a local sandbox that behaves
// like the platform's in-app purchase queue. Payments and restores are
// answered on the next turn of the main run loop, in request order, as the
// sandbox configuration says (NuvSandboxStoreConfig) for the products of the
// price table (NuvSandboxPriceTable).
//
// Every transaction is kept in a ledger, "storage:sandbox_payment_ledger.json"
// (transaction id, App Store id, state, finished), written through a temporary
// file and a rename at every change. A transaction stays in the queue until
// its observer finishes it; unfinished transactions of an earlier run are
// delivered again to each observer that joins. A restore delivers, as new
// restored transactions, every finished purchase of a product that is not
// consumable, once per product.
//
//     NuvSandboxPaymentQueue& queue = NuvSandboxPaymentQueue::Default();
//     queue.AddObserver(this);
//     queue.AddPayment("coins_small");       // answered on the next turn
//     ... OnTransactionsUpdated: grant, then queue.FinishTransaction(id)
//
// Main thread only.

#include <functional>

#include "NuvSandboxPriceTable.h"
#include "NuvSandboxStoreConfig.h"
#include "NuvString.h"
#include "NuvVector.h"

struct NuvSandboxTransaction {
    NuvString transactionId;
    NuvString appStoreId;
    NuvString originalTransactionId;  // restored transactions: the purchase they restore
    int state = 0;                    // NuvSandboxPaymentQueue::STATE_*
    bool finished = false;
    int errorCode = 0;  // failed transactions: NuvSandboxPaymentQueue::ERROR_*
    NuvString errorMessage;
};

class NuvSandboxPaymentObserver {
public:
    virtual ~NuvSandboxPaymentObserver() = default;
    virtual void OnTransactionsUpdated(const NuvVector<NuvSandboxTransaction>& transactions) = 0;
    // A restore ended; count is the number of transactions it delivered.
    virtual void OnRestoreFinished(int count) = 0;
    virtual void OnRestoreFailed(int errorCode, const NuvString& description, const NuvString& reason) = 0;
};

class NuvSandboxPaymentQueue {
public:
    enum {
        STATE_PURCHASING = 0,
        STATE_PURCHASED = 1,
        STATE_FAILED = 2,
        STATE_RESTORED = 3,
        STATE_DEFERRED = 4,
    };
    enum {
        ERROR_UNKNOWN = 0,
        ERROR_PAYMENT_CANCELLED = 2,
        ERROR_PAYMENT_NOT_ALLOWED = 4,
        ERROR_PRODUCT_NOT_AVAILABLE = 5,
    };

    static constexpr const char* kLedgerPath = "storage:sandbox_payment_ledger.json";

    // The process's queue.
    static NuvSandboxPaymentQueue& Default();

    // Joins the queue; the unfinished transactions of the ledger reach the
    // observer on the next turn. The observer is borrowed until removed.
    void AddObserver(NuvSandboxPaymentObserver* observer);
    void RemoveObserver(NuvSandboxPaymentObserver* observer);

    bool CanMakePayments();
    // Opens a transaction (purchasing) and answers it on the next turn.
    void AddPayment(const NuvString& appStoreId);
    void RestoreCompletedTransactions();
    // Marks the transaction finished; it leaves the queue. A transaction that
    // is still purchasing cannot be finished (logged).
    void FinishTransaction(const NuvString& transactionId);

    // Whether the ledger holds that transaction as finished.
    bool IsFinished(const NuvString& transactionId);
    // The transactions in the queue: those not finished.
    int GetTransactionCount();
    // Every transaction ever made, oldest first.
    const NuvVector<NuvSandboxTransaction>& GetLedger();

    // Forgets everything held in memory (observers, pending answers); the next
    // use reads configuration, price table and ledger again, as a new process
    // would.
    void Reset();
    // Called just before a transaction is marked finished (tests use it to
    // stop a process at that point).
    void SetFinishHook(std::function<void(const NuvSandboxTransaction&)> hook) {
        m_finishHook = std::move(hook);
    }

private:
    struct Job {
        enum Kind { PAYMENT, RESTORE, REDELIVER } kind;
        NuvString transactionId;
        NuvSandboxPaymentObserver* observer = nullptr;
    };

    void EnsureLoaded();
    void LoadLedger();
    void SaveLedger();
    void Schedule(const Job& job);
    void Pump();
    // Answers a purchasing transaction as configured; true when it changed.
    bool Resolve(NuvSandboxTransaction& transaction);
    void RunRestore();
    void Deliver(const NuvVector<NuvSandboxTransaction>& transactions, NuvSandboxPaymentObserver* only);
    NuvSandboxTransaction* Find(const NuvString& transactionId);
    NuvString NextTransactionId();
    bool IsObserver(NuvSandboxPaymentObserver* observer) const;

    bool m_loaded = false;
    NuvSandboxStoreConfig m_config;
    NuvSandboxPriceTable m_prices;
    NuvVector<NuvSandboxTransaction> m_ledger;
    long long m_nextId = 1;
    NuvVector<NuvSandboxPaymentObserver*> m_observers;
    NuvVector<Job> m_jobs;
    std::function<void(const NuvSandboxTransaction&)> m_finishHook;
};
