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
// Like the platform's own purchase sheet, a payment is first shown to the
// player with the product's title and price: with a confirmation presenter
// set (the game's sheet), the transaction waits, purchasing, until the
// player's answer (AnswerConfirmation); confirmed, it is answered as
// configured; refused, it fails as cancelled. A payment left unanswered when
// the process ended is cancelled on the next start. Without a presenter
// (nothing on screen to ask with) payments are answered as configured.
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
    bool awaitingConfirmation = false;  // on show to the player, not answered yet
    int errorCode = 0;                  // failed transactions: NuvSandboxPaymentQueue::ERROR_*
    NuvString errorMessage;
};

// A payment waiting for the player's answer.
struct NuvSandboxPaymentRequest {
    NuvString transactionId;
    NuvString appStoreId;
    NuvString title;  // the price table's title, else the App Store id
    NuvString price;  // formatted in the price's currency; empty without one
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

    // Shows payments to the player before they are answered (null: none).
    using ConfirmationPresenter = std::function<void(const NuvSandboxPaymentRequest&)>;
    void SetConfirmationPresenter(ConfirmationPresenter presenter) { m_presenter = std::move(presenter); }
    // The player's answer to a payment on show; answered on the next turn.
    // An unknown or answered transaction is ignored (logged).
    void AnswerConfirmation(const NuvString& transactionId, bool confirmed);
    // The payments on show, oldest first.
    const NuvVector<NuvSandboxPaymentRequest>& GetPendingConfirmations() const { return m_pending; }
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
    // Called just before a transaction is marked finished. A test seam (a
    // test stops a process at that point): the game never sets one.
    void SetFinishHook(std::function<void(const NuvSandboxTransaction&)> hook) {
        m_finishHook = std::move(hook);
    }

private:
    struct Job {
        enum Kind { PAYMENT, RESTORE, REDELIVER } kind;
        NuvString transactionId;
        NuvSandboxPaymentObserver* observer = nullptr;
        bool cancelled = false;  // a payment the player refused
    };

    void EnsureLoaded();
    void LoadLedger();
    void SaveLedger();
    void Schedule(const Job& job);
    void Pump();
    // Fails the transaction as cancelled by the player.
    static void Cancel(NuvSandboxTransaction& transaction);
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
    ConfirmationPresenter m_presenter;
    NuvVector<NuvSandboxPaymentRequest> m_pending;
};
