/*
 * Asks the player to confirm sandbox purchases, one pop-up at a time, and posts notices about
 * purchases and restores. The queue's presenter calls ShowNext, which shows the first pending
 * request; the script's answer returns through s_instance to Answer, which replies to the queue
 * and moves on. m_shown holds the transaction on screen and is empty when there is none.
 */
#include "QirPaymentSheet.h"

#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "QirPlatformNotice.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"

namespace {
// The script function is a plain function without an object, so it reaches the sheet through this
// pointer; the sheet made last receives the answers.
QirPaymentSheet* s_instance = nullptr;

void ScriptAnswer(bool confirmed) {
    if (s_instance) s_instance->Answer(confirmed);
}

NuvString Translated(const char* key) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, key);
    return text;
}
}  // namespace

QirPaymentSheet::QirPaymentSheet(QirWindowSystem* windows, NuvSandboxPaymentQueue* queue)
    : m_windows(windows), m_queue(queue ? queue : &NuvSandboxPaymentQueue::Default()) {
    s_instance = this;
    // The request passed in is ignored, since ShowNext takes the front of the pending list and so
    // keeps the queue's order.
    m_queue->SetConfirmationPresenter([this](const NuvSandboxPaymentRequest&) { ShowNext(); });
    m_queue->AddObserver(this);
}

QirPaymentSheet::~QirPaymentSheet() {
    m_queue->RemoveObserver(this);
    // The presenter captures this object, so it must not stay in the queue after destruction.
    m_queue->SetConfirmationPresenter(nullptr);
    if (s_instance == this) s_instance = nullptr;
}

void QirPaymentSheet::RegisterLuaFunctions() {
    NuvLuaRegisterFunction("PaymentSheetAnswer", "void", "bool", &ScriptAnswer);
}

QirWindowSystem* QirPaymentSheet::Windows() const {
    // May still be null, which is why callers test the result.
    return m_windows ? m_windows : QirWindowSystem::Get();
}

void QirPaymentSheet::ShowNext() {
    if (!m_shown.empty()) return;  // one sheet at a time: the next waits for this answer
    const NuvVector<NuvSandboxPaymentRequest>& pending = m_queue->GetPendingConfirmations();
    if (!pending.empty()) Present(pending.front());
}

void QirPaymentSheet::Present(const NuvSandboxPaymentRequest& request) {
    m_shown = request.transactionId;
    const NuvString price = request.price.empty() ? Translated("[ID_STORE_BUTTON_BUY]") : request.price;
    const NuvString text =
        FormatTranslatedText(Translated("[ID_PAYMENT_SHEET_MESSAGE]"), {request.title, price});
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Purchase sheet: %s for %s", request.title.c_str(),
           price.c_str());
    if (QirWindowSystem* windows = Windows()) windows->LaunchPopUpWithText(kSheetPopup, text.c_str());
}

void QirPaymentSheet::Answer(bool confirmed) {
    // A second answer to the same sheet finds m_shown empty and is ignored.
    if (m_shown.empty()) return;
    const NuvString transaction = m_shown;
    // Cleared before the queue is answered: if that call leads back to ShowNext, a leftover id
    // would block the next sheet.
    m_shown = NuvString();
    if (QirWindowSystem* windows = Windows()) windows->DismissPopUp(kSheetPopup);
    m_queue->AnswerConfirmation(transaction, confirmed);
    ShowNext();
}

void QirPaymentSheet::Notify(const char* textId) {
    QirPlatformNotice::Get().Post(Translated(textId), NuvString(), m_windows);
}

void QirPaymentSheet::OnTransactionsUpdated(const NuvVector<NuvSandboxTransaction>& transactions) {
    // Finished transactions are skipped, so they bring no payment notice.
    for (const NuvSandboxTransaction& transaction : transactions)
        if (transaction.state == NuvSandboxPaymentQueue::STATE_PURCHASED && !transaction.finished)
            Notify("[ID_PAYMENT_DONE]");
}

void QirPaymentSheet::OnRestoreFinished(int count) {
    Notify(count > 0 ? "[ID_RESTORE_DONE]" : "[ID_RESTORE_NOTHING]");
}

void QirPaymentSheet::OnRestoreFailed(int errorCode, const NuvString&, const NuvString&) {
    // A restore that was cancelled ends without a notice.
    if (errorCode != NuvSandboxPaymentQueue::ERROR_PAYMENT_CANCELLED) Notify("[ID_RESTORE_FAILED]");
}
