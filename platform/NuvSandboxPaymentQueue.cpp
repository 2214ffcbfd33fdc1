/*
 * Runs a local purchase queue whose answers arrive through the main run loop and not inside the
 * call that asked for them. Public calls load configuration, prices and ledger on first need, then
 * record work as jobs; Pump takes those jobs in order, settles transactions through Resolve or
 * Cancel, saves the ledger and hands copies to the observers. The ledger vector is the shared
 * state: it is written to disk before observers hear of a change, so a process that ends midway
 * finds the transaction again on its next start. Payments shown to the player are also listed in
 * m_pending, which exists only in memory and so tells a live confirmation from one left by an
 * earlier run.
 */
#include "NuvSandboxPaymentQueue.h"

#include <algorithm>

#include "NuvDataTree.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvPriceFormatter.h"
#include "NuvStreamMemory.h"

NuvSandboxPaymentQueue& NuvSandboxPaymentQueue::Default() {
    static NuvSandboxPaymentQueue queue;
    return queue;
}

// The run loop source goes first because its callback captures this queue. The ledger file is left
// alone, so the next EnsureLoaded brings the transactions back. Emptying m_pending matters too: a
// payment still marked as awaiting confirmation is then no longer on show, and Resolve cancels it
// as it would after a restart.
void NuvSandboxPaymentQueue::Reset() {
    NuvMainRunLoop::RemoveSource(this);
    m_loaded = false;
    m_ledger.clear();
    m_nextId = 1;
    m_observers.clear();
    m_jobs.clear();
    m_finishHook = nullptr;
    m_presenter = nullptr;
    m_pending.clear();
}

void NuvSandboxPaymentQueue::EnsureLoaded() {
    if (m_loaded) return;
    // Set whatever the loads below bring: without a readable ledger the queue starts empty, and
    // nothing is read again until Reset.
    m_loaded = true;
    m_config.Load();
    m_prices.Load();
    LoadLedger();
}

void NuvSandboxPaymentQueue::LoadLedger() {
    m_ledger.clear();
    m_nextId = 1;
    NuvDataTreeListener tree;
    // No ledger yet: the first start of the store on this device.
    if (!NuvFileSystem::FindFile(kLedgerPath) || !NuvSandboxStoreConfig::ReadDocumentAt(kLedgerPath, tree))
        return;
    // Read through an int64_t local because m_nextId is a long long, which can be a distinct type
    // and then could not bind to the same reference. Zero or a negative number is refused, leaving
    // the counter at 1.
    int64_t next = 1;
    if (tree.FindChild(NuvString("next_transaction")).GetInt64(next) && next > 0) m_nextId = next;
    const NuvDataTree& list = tree.FindChild(NuvString("transactions"));
    for (size_t i = 0; i < list.GetChildCount(); ++i) {
        const NuvDataTree& record = list.GetChild(i);
        NuvSandboxTransaction transaction;
        transaction.transactionId = record.FindChild(NuvString("transaction_id")).GetValue();
        transaction.appStoreId = record.FindChild(NuvString("app_store_id")).GetValue();
        transaction.originalTransactionId = record.FindChild(NuvString("original_transaction_id")).GetValue();
        record.FindChild(NuvString("state")).GetInt(transaction.state);
        record.FindChild(NuvString("finished")).GetBool(transaction.finished);
        record.FindChild(NuvString("awaiting_confirmation")).GetBool(transaction.awaitingConfirmation);
        record.FindChild(NuvString("error_code")).GetInt(transaction.errorCode);
        transaction.errorMessage = record.FindChild(NuvString("error_message")).GetValue();
        // Every lookup goes by transaction id, so a record without one could never be answered or
        // finished; it is dropped here and disappears from the file at the next save.
        if (transaction.transactionId.empty()) continue;
        m_ledger.push_back(transaction);
    }
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxPaymentQueue: ledger holds %d transactions",
           int(m_ledger.size()));
}

// Rewrites the whole document from memory, not just the changed record. A failed write is only
// logged and memory keeps the newer state, so the next save that succeeds also carries the changes
// this one missed. The optional fields are written only where they mean something, to keep
// ordinary records short.
void NuvSandboxPaymentQueue::SaveLedger() {
    NuvDataTree tree;
    // The counter is stored with the records so that ids go on rising across runs instead of
    // starting over and colliding with older entries.
    tree.AddChild(NuvString("next_transaction")).SetInt64(m_nextId);
    NuvDataTree& list = tree.AddChild(NuvString("transactions"));
    list.ReserveChildren(m_ledger.size());
    for (const NuvSandboxTransaction& transaction : m_ledger) {
        NuvDataTree& record = list.AddArrayElement();
        record.AddChild(NuvString("transaction_id")).SetValue(transaction.transactionId);
        record.AddChild(NuvString("app_store_id")).SetValue(transaction.appStoreId);
        record.AddChild(NuvString("state")).SetInt(transaction.state);
        record.AddChild(NuvString("finished")).SetValue(transaction.finished ? "true" : "false");
        if (transaction.awaitingConfirmation)
            record.AddChild(NuvString("awaiting_confirmation")).SetValue("true");
        if (!transaction.originalTransactionId.empty())
            record.AddChild(NuvString("original_transaction_id")).SetValue(transaction.originalTransactionId);
        if (transaction.state == STATE_FAILED) {
            record.AddChild(NuvString("error_code")).SetInt(transaction.errorCode);
            record.AddChild(NuvString("error_message")).SetValue(transaction.errorMessage);
        }
    }
    NuvStreamMemory stream;
    if (!tree.WriteJSON(&stream) ||
        !NuvFileSystem::WriteFileAtomic(kLedgerPath, stream.GetBuffer(), stream.GetLength())) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvSandboxPaymentQueue: could not write %s", kLedgerPath);
    }
}

// Keeps at most one run loop source for the queue, however many jobs wait. A job scheduled by an
// observer while Pump runs finds the source still registered, and Pump leaves it in place because
// m_jobs is no longer empty.
void NuvSandboxPaymentQueue::Schedule(const Job& job) {
    m_jobs.push_back(job);
    if (!NuvMainRunLoop::HasSource(this)) NuvMainRunLoop::AddSource(this, [this] { Pump(); });
}

bool NuvSandboxPaymentQueue::IsObserver(NuvSandboxPaymentObserver* observer) const {
    return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

void NuvSandboxPaymentQueue::AddObserver(NuvSandboxPaymentObserver* observer) {
    EnsureLoaded();
    if (!observer || IsObserver(observer)) return;
    m_observers.push_back(observer);
    // The job holds the borrowed pointer, which may have left the queue by the time it runs; Pump
    // checks it with IsObserver before using it.
    Schedule(Job{Job::REDELIVER, NuvString(), observer});
}

void NuvSandboxPaymentQueue::RemoveObserver(NuvSandboxPaymentObserver* observer) {
    // Jobs already queued for this observer stay in m_jobs, and Pump passes over them once the
    // pointer is no longer listed.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool NuvSandboxPaymentQueue::CanMakePayments() {
    EnsureLoaded();
    return m_config.ArePaymentsAllowed();
}

NuvString NuvSandboxPaymentQueue::NextTransactionId() {
    // With m_nextId at 1 this gives 1000000000001 and leaves the counter at 2. The new counter is
    // only in memory until the caller runs SaveLedger, so each use must be followed by a save.
    return NuvString(32, "%lld", 1000000000000LL + m_nextId++);
}

// Records the payment as purchasing and saves it before anything can answer it. The presenter
// decides the route: without one a job is queued at once, with one no job exists until
// AnswerConfirmation. The product is not checked here; an id missing from the price table still
// opens a transaction, which Resolve later fails as not available.
void NuvSandboxPaymentQueue::AddPayment(const NuvString& appStoreId) {
    EnsureLoaded();
    NuvSandboxTransaction transaction;
    transaction.transactionId = NextTransactionId();
    transaction.appStoreId = appStoreId;
    transaction.state = STATE_PURCHASING;
    transaction.awaitingConfirmation = bool(m_presenter);
    m_ledger.push_back(transaction);
    SaveLedger();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxPaymentQueue: payment %s for %s",
           transaction.transactionId.c_str(), appStoreId.c_str());
    if (!transaction.awaitingConfirmation) {
        Schedule(Job{Job::PAYMENT, transaction.transactionId, nullptr});
        return;
    }
    NuvSandboxPaymentRequest request;
    request.transactionId = transaction.transactionId;
    request.appStoreId = appStoreId;
    const NuvSandboxPriceTable::Row* row = m_prices.Find(appStoreId);
    // A product without a row or title is shown by its App Store id, and the price stays empty
    // unless the row has both a price and a currency.
    request.title = row && !row->title.empty() ? row->title : appStoreId;
    if (row && row->hasPrice && !row->currencyCode.empty())
        NuvPriceFormatter::Format(request.price, row->price, row->currencyCode);
    // Listed before the presenter runs, so that a presenter which answers at once, inside the
    // call, is found by AnswerConfirmation. The presenter gets the local request and not the
    // listed element, since such an answer erases that element.
    m_pending.push_back(request);
    m_presenter(request);
}

void NuvSandboxPaymentQueue::AnswerConfirmation(const NuvString& transactionId, bool confirmed) {
    EnsureLoaded();
    auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](const NuvSandboxPaymentRequest& r) {
        return r.transactionId == transactionId;
    });
    NuvSandboxTransaction* transaction = Find(transactionId);
    // All three must hold: the request is on show, the ledger knows it, and it still waits. A
    // second answer to the same payment fails the first test, because the first answer removed the
    // request.
    if (pending == m_pending.end() || !transaction || !transaction->awaitingConfirmation) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvSandboxPaymentQueue: no payment %s waits for an answer",
               transactionId.c_str());
        return;
    }
    m_pending.erase(pending);
    // Must be cleared along with the m_pending entry. If the flag stayed set, Resolve would see a
    // waiting payment that is not on show, take it for one from an earlier run and cancel it even
    // though the player confirmed.
    transaction->awaitingConfirmation = false;
    SaveLedger();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxPaymentQueue: payment %s %s", transactionId.c_str(),
           confirmed ? "confirmed" : "cancelled");
    Schedule(Job{Job::PAYMENT, transactionId, nullptr, !confirmed});
}

void NuvSandboxPaymentQueue::RestoreCompletedTransactions() {
    EnsureLoaded();
    Schedule(Job{Job::RESTORE, NuvString(), nullptr});
}

// Linear search that returns a pointer into m_ledger. Treat it as valid only until the ledger next
// grows or is cleared; copy the transaction before calling out to observers.
NuvSandboxTransaction* NuvSandboxPaymentQueue::Find(const NuvString& transactionId) {
    for (NuvSandboxTransaction& transaction : m_ledger)
        if (transaction.transactionId == transactionId) return &transaction;
    return nullptr;
}

void NuvSandboxPaymentQueue::FinishTransaction(const NuvString& transactionId) {
    EnsureLoaded();
    NuvSandboxTransaction* transaction = Find(transactionId);
    // Finishing twice, or finishing an unknown id, does nothing, so the hook runs once per
    // transaction at most.
    if (!transaction || transaction->finished) return;
    if (transaction->state == STATE_PURCHASING) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvSandboxPaymentQueue: transaction %s is still purchasing and cannot be finished",
               transactionId.c_str());
        return;
    }
    // Runs while the transaction is still unfinished both in memory and on disk, so a process
    // stopped inside the hook delivers it again on the next start.
    if (m_finishHook) m_finishHook(*transaction);
    transaction->finished = true;
    SaveLedger();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxPaymentQueue: transaction %s finished",
           transactionId.c_str());
}

bool NuvSandboxPaymentQueue::IsFinished(const NuvString& transactionId) {
    EnsureLoaded();
    const NuvSandboxTransaction* transaction = Find(transactionId);
    return transaction && transaction->finished;
}

int NuvSandboxPaymentQueue::GetTransactionCount() {
    EnsureLoaded();
    int count = 0;
    for (const NuvSandboxTransaction& transaction : m_ledger) count += transaction.finished ? 0 : 1;
    return count;
}

const NuvVector<NuvSandboxTransaction>& NuvSandboxPaymentQueue::GetLedger() {
    EnsureLoaded();
    return m_ledger;
}

// Changes memory only; the caller saves and delivers.
void NuvSandboxPaymentQueue::Cancel(NuvSandboxTransaction& transaction) {
    transaction.awaitingConfirmation = false;
    transaction.state = STATE_FAILED;
    transaction.errorCode = ERROR_PAYMENT_CANCELLED;
    transaction.errorMessage = "Cancelled";
}

bool NuvSandboxPaymentQueue::Resolve(NuvSandboxTransaction& transaction) {
    // Only purchasing transactions can be answered, so one that is already settled is never
    // answered twice. A deferred one has left this state as well: it is not asked about again, but
    // it stays in the queue and is redelivered until finished.
    if (transaction.state != STATE_PURCHASING) return false;
    if (transaction.awaitingConfirmation) {
        // Still on show in this run: it waits. Left from an earlier run: the
        // sheet went with that process and nothing was paid.
        const bool onShow = std::any_of(
            m_pending.begin(), m_pending.end(),
            [&](const NuvSandboxPaymentRequest& r) { return r.transactionId == transaction.transactionId; });
        if (onShow) return false;
        Cancel(transaction);
        return true;
    }
    // Checked before the configuration is asked, so an approving configuration cannot sell a
    // product the price table lacks.
    if (!m_prices.Find(transaction.appStoreId)) {
        transaction.state = STATE_FAILED;
        transaction.errorCode = ERROR_PRODUCT_NOT_AVAILABLE;
        transaction.errorMessage = "This product is not available.";
        return true;
    }
    const NuvSandboxStoreConfig::Answer answer = m_config.GetPaymentAnswer(transaction.appStoreId);
    switch (answer.outcome) {
        case NuvSandboxStoreConfig::OUTCOME_APPROVE:
            transaction.state = STATE_PURCHASED;
            break;
        case NuvSandboxStoreConfig::OUTCOME_FAIL:
            transaction.state = STATE_FAILED;
            transaction.errorCode = ERROR_UNKNOWN;
            transaction.errorMessage = answer.message;
            break;
        case NuvSandboxStoreConfig::OUTCOME_CANCEL:
            Cancel(transaction);
            break;
        case NuvSandboxStoreConfig::OUTCOME_DEFER:
            transaction.state = STATE_DEFERRED;
            break;
        case NuvSandboxStoreConfig::OUTCOME_NOT_ALLOWED:
            transaction.state = STATE_FAILED;
            transaction.errorCode = ERROR_PAYMENT_NOT_ALLOWED;
            transaction.errorMessage =
                answer.message.empty() ? NuvString("Payments are not allowed.") : answer.message;
            break;
    }
    return true;
}

// Sends to every observer, or to one when only is set. The loop runs over a copy of the list and
// checks membership again before each call, so an observer that joins during the update is not
// included; its own redelivery job brings it the unfinished transactions.
void NuvSandboxPaymentQueue::Deliver(const NuvVector<NuvSandboxTransaction>& transactions,
                                     NuvSandboxPaymentObserver* only) {
    if (transactions.empty()) return;
    // An observer may leave the queue while another one handles the update.
    const NuvVector<NuvSandboxPaymentObserver*> observers = m_observers;
    for (NuvSandboxPaymentObserver* observer : observers) {
        if (only && observer != only) continue;
        if (IsObserver(observer)) observer->OnTransactionsUpdated(transactions);
    }
}

void NuvSandboxPaymentQueue::RunRestore() {
    const NuvSandboxStoreConfig::Answer& answer = m_config.GetRestoreAnswer();
    const NuvVector<NuvSandboxPaymentObserver*> observers = m_observers;
    if (answer.outcome == NuvSandboxStoreConfig::OUTCOME_CANCEL ||
        answer.outcome == NuvSandboxStoreConfig::OUTCOME_FAIL) {
        const bool cancelled = answer.outcome == NuvSandboxStoreConfig::OUTCOME_CANCEL;
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxPaymentQueue: restore %s",
               cancelled ? "cancelled" : "failed");
        for (NuvSandboxPaymentObserver* observer : observers) {
            if (!IsObserver(observer)) continue;
            if (cancelled)
                observer->OnRestoreFailed(ERROR_PAYMENT_CANCELLED, NuvString("Cancelled"), NuvString());
            else
                observer->OnRestoreFailed(ERROR_UNKNOWN, answer.message,
                                          NuvString("The purchases could not be restored."));
        }
        return;
    }
    NuvVector<NuvSandboxTransaction> restored;
    // Fixes the range before the loop appends to the same ledger, so only entries that existed
    // when the restore began are examined.
    const size_t existing = m_ledger.size();
    for (size_t i = 0; i < existing; ++i) {
        // A copy, because the push_back below may move the ledger's elements while this purchase
        // is still in use.
        const NuvSandboxTransaction purchase = m_ledger[i];
        if (!purchase.finished || purchase.state != STATE_PURCHASED) continue;
        const NuvSandboxPriceTable::Row* row = m_prices.Find(purchase.appStoreId);
        if (!row || row->consumable) continue;
        bool seen = false;
        for (const NuvSandboxTransaction& t : restored) seen = seen || t.appStoreId == purchase.appStoreId;
        if (seen) continue;
        NuvSandboxTransaction transaction;
        // Suppose the ledger holds two finished purchases of one non-consumable, 1000000000001 and
        // 1000000000003, and m_nextId is 4. The first yields restored transaction 1000000000004
        // with 1000000000001 as its original; the second is skipped as seen. The new entry starts
        // unfinished, so the observer has to finish it like a purchase.
        transaction.transactionId = NextTransactionId();
        transaction.appStoreId = purchase.appStoreId;
        transaction.originalTransactionId = purchase.transactionId;
        transaction.state = STATE_RESTORED;
        restored.push_back(transaction);
        m_ledger.push_back(transaction);
    }
    SaveLedger();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxPaymentQueue: restore delivers %d transactions",
           int(restored.size()));
    // The transactions go out before the end of the restore is announced. With nothing to restore
    // Deliver returns at once, but observers still get OnRestoreFinished with 0.
    Deliver(restored, nullptr);
    for (NuvSandboxPaymentObserver* observer : observers)
        if (IsObserver(observer)) observer->OnRestoreFinished(int(restored.size()));
}

void NuvSandboxPaymentQueue::Pump() {
    // Answers what was asked before this turn; what the answers ask waits for
    // the next one.
    NuvVector<Job> jobs;
    std::swap(jobs, m_jobs);
    for (const Job& job : jobs) {
        if (job.kind == Job::PAYMENT) {
            NuvSandboxTransaction* transaction = Find(job.transactionId);
            // A refusal skips the configuration and fails the payment directly. Anything else goes
            // to Resolve, and when that changes nothing, the job ends without a save or a
            // delivery.
            if (transaction && job.cancelled && transaction->state == STATE_PURCHASING)
                Cancel(*transaction);
            else if (!transaction || !Resolve(*transaction))
                continue;
            SaveLedger();
            // Observers get a copy, so they may finish this transaction or add payments from
            // inside the callback without disturbing what they are reading.
            NuvVector<NuvSandboxTransaction> update;
            update.push_back(*transaction);
            Deliver(update, nullptr);
        } else if (job.kind == Job::RESTORE) {
            RunRestore();
        } else if (IsObserver(job.observer)) {
            // Jobs are not saved, so a payment left purchasing by an earlier run has none to
            // answer it; an observer joining is what settles it. The result goes to that observer
            // alone, together with everything else unfinished, including payments still on show.
            bool changed = false;
            for (NuvSandboxTransaction& transaction : m_ledger)
                if (!transaction.finished) changed = Resolve(transaction) || changed;
            if (changed) SaveLedger();
            NuvVector<NuvSandboxTransaction> pending;
            for (const NuvSandboxTransaction& transaction : m_ledger)
                if (!transaction.finished) pending.push_back(transaction);
            Deliver(pending, job.observer);
        }
    }
    // Jobs added by observers during this turn keep the source alive for the next one.
    if (m_jobs.empty()) NuvMainRunLoop::RemoveSource(this);
}
