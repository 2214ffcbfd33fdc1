/*
 * Stands between the sandbox payment queue and the purchase system's events, so that a transaction
 * is granted before it is finished. Payments and restores go out to the queue, and their outcomes
 * come back through the observer methods, which fire the matching event. A list of granted ids,
 * mirrored in a storage file, covers the gap between granting a transaction and finishing it.
 */
#include "NuvIAPImpl.h"

#include <algorithm>

#include "NuvFileBuffer.h"
#include "NuvFileSystem.h"
#include "NuvIAPSystemiOS.h"
#include "NuvIAPTransactioniOS.h"
#include "NuvLog.h"

NuvIAPImpl::NuvIAPImpl(NuvIAPSystemiOS* system) : m_system(system) {
    // The list is read before the observer is added, because each purchased or restored
    // transaction reported from then on is checked against it.
    LoadGranted();
    NuvSandboxPaymentQueue::Default().AddObserver(this);
}

NuvIAPImpl::~NuvIAPImpl() {
    NuvSandboxPaymentQueue::Default().RemoveObserver(this);
}

void NuvIAPImpl::MakePayment(const NuvString& productIdentifier) {
    NuvSandboxPaymentQueue::Default().AddPayment(productIdentifier);
}

void NuvIAPImpl::StartRestoreTransactions() {
    NuvSandboxPaymentQueue::Default().RestoreCompletedTransactions();
}

// One id per line. Blank pieces are skipped, such as the one after the final line break that
// SaveGranted writes. A missing or unreadable file leaves the list empty.
void NuvIAPImpl::LoadGranted() {
    m_granted.clear();
    if (!NuvFileSystem::FindFile(kGrantedPath)) return;  // nothing granted yet on this device
    NuvFileBuffer file;
    if (!file.Load(kGrantedPath)) return;
    NuvString text(static_cast<const char*>(file.GetData()), file.GetSize());
    NuvVector<NuvString> lines;
    NuvString::Split(lines, text.c_str(), '\n');
    for (const NuvString& line : lines)
        if (!line.empty()) m_granted.push_back(line);
}

// Writes the whole list each time, atomically, so a stop in the middle does not leave half a list.
// A failed write is only logged; the ids in memory still count for this run.
void NuvIAPImpl::SaveGranted() {
    NuvString text;
    for (const NuvString& id : m_granted) {
        text += id;
        text += '\n';
    }
    if (!NuvFileSystem::WriteFileAtomic(kGrantedPath, text.data(), text.size()))
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvIAPImpl: could not write %s", kGrantedPath);
}

bool NuvIAPImpl::IsGranted(const NuvString& transactionId) const {
    return std::find(m_granted.begin(), m_granted.end(), transactionId) != m_granted.end();
}

// The queue is told first and the id dropped second. In the reverse order, a stop between the two
// would leave an unfinished transaction with no record of its grant, and the next run would grant
// it again. Failed transactions were never listed, so they cause no file write.
void NuvIAPImpl::Finish(const NuvSandboxTransaction& transaction) {
    NuvSandboxPaymentQueue::Default().FinishTransaction(transaction.transactionId);
    if (IsGranted(transaction.transactionId)) {
        m_granted.erase(std::remove(m_granted.begin(), m_granted.end(), transaction.transactionId),
                        m_granted.end());
        SaveGranted();
    }
}

void NuvIAPImpl::OnTransactionsUpdated(const NuvVector<NuvSandboxTransaction>& transactions) {
    for (const NuvSandboxTransaction& platform : transactions) {
        NuvString message("No Error");
        NuvIAPTransactioniOS transaction(platform);
        switch (platform.state) {
            case NuvSandboxPaymentQueue::STATE_PURCHASED:
            case NuvSandboxPaymentQueue::STATE_RESTORED: {
                // The list catches a transaction granted but not yet finished; the queue's own
                // record catches one reported again after Finish took its id off the list.
                if (IsGranted(platform.transactionId) ||
                    NuvSandboxPaymentQueue::Default().IsFinished(platform.transactionId)) {
                    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
                           "NuvIAPImpl: transaction %s was granted already, finishing it",
                           platform.transactionId.c_str());
                } else {
                    if (platform.state == NuvSandboxPaymentQueue::STATE_PURCHASED) {
                        m_system->PurchasedEvent.Fire(transaction);
                        // Checked as soon as the event returns, so a handler has to deliver during
                        // the call; a later delivery would not be seen here.
                        if (!transaction.IsDelivered()) {
                            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
                                   "NuvIAPImpl: transaction %s of %s was not granted; it stays unfinished",
                                   platform.transactionId.c_str(), platform.appStoreId.c_str());
                            // Leaves the switch, skipping both the record and Finish, and the loop
                            // goes on with the next transaction.
                            break;
                        }
                    } else {
                        // Restored transactions have no delivery check: they are recorded and
                        // finished once the event returns.
                        m_system->RestoredEvent.Fire(transaction);
                    }
                    // Recorded and saved before Finish. For an id T the file holds T, the queue
                    // finishes it, and the file is written again without T.
                    m_granted.push_back(platform.transactionId);
                    SaveGranted();
                }
                Finish(platform);
                break;
            }
            case NuvSandboxPaymentQueue::STATE_FAILED:
                // A cancelled payment gets its own event, with no message and no log entry, since
                // the buyer chose it.
                if (platform.errorCode == NuvSandboxPaymentQueue::ERROR_PAYMENT_CANCELLED) {
                    m_system->PurchaseCancelledEvent.Fire(transaction);
                } else {
                    // When the queue gives no text, listeners receive the default "No Error" with
                    // the failure.
                    if (!platform.errorMessage.empty()) message = platform.errorMessage;
                    m_system->PurchaseFailedEvent.Fire(transaction, message);
                    NuvLogPrintf("Transaction Failed: %s",
                                 NuvString(256, "Error Domain=SandboxPaymentQueue Code=%d \"%s\"",
                                           platform.errorCode, platform.errorMessage.c_str())
                                     .c_str());
                }
                // Failures and cancellations are finished too, otherwise they would stay in the
                // queue.
                Finish(platform);
                break;
            case NuvSandboxPaymentQueue::STATE_DEFERRED:
                // Waits for an approval: stays in the queue, the buyer is told.
                m_system->PurchaseDeferredEvent.Fire(transaction);
                break;
            default:
                // Purchasing: stays in the queue.
                break;
        }
    }
}

void NuvIAPImpl::OnRestoreFinished(int count) {
    m_system->RestoreFinishedEvent.Fire(count);
}

void NuvIAPImpl::OnRestoreFailed(int errorCode, const NuvString& description, const NuvString& reason) {
    if (errorCode == NuvSandboxPaymentQueue::ERROR_PAYMENT_CANCELLED) {
        m_system->RestoreCancelledEvent.Fire();
        return;
    }
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "Purchase restore failed: Description %s Reason %s",
           description.c_str(), reason.c_str());
    // Failure shares the finished event with success, so listeners must look at the count: -1 is a
    // failure, while 0 or more is what the queue reported. Only a cancelled restore has a separate
    // event.
    m_system->RestoreFinishedEvent.Fire(-1);
}
