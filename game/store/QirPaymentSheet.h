#pragma once
// This platform's purchase sheet over the sandbox payment queue: before a
// payment is charged the popup "popup_payment_sheet" names the product and
// its price and asks the player, whose answer (Buy or Cancel) goes back to
// the queue; a cancelled payment ends as cancelled. Afterwards, as the
// platform's own sheets do, the platform notice (QirPlatformNotice) says what
// happened to a payment that went through and to a restore (a failed payment
// is the store's own "popup_store_offline", a cancelled one says nothing).
// One sheet per process; main thread only.
//
//     QirPaymentSheet sheet(windows);        // joins the default queue
//     -- Lua (the popup's buttons): PaymentSheetAnswer(true)

#include "NuvSandboxPaymentQueue.h"
#include "NuvString.h"

class QirWindowSystem;

class QirPaymentSheet : public NuvSandboxPaymentObserver {
public:
    static constexpr const char* kSheetPopup = "popup_payment_sheet";

    // windows: null takes the application's. queue: null takes the default.
    explicit QirPaymentSheet(QirWindowSystem* windows = nullptr, NuvSandboxPaymentQueue* queue = nullptr);
    ~QirPaymentSheet() override;
    QirPaymentSheet(const QirPaymentSheet&) = delete;
    QirPaymentSheet& operator=(const QirPaymentSheet&) = delete;

    // The player's answer to the payment on show (nothing without one).
    void Answer(bool confirmed);
    // The payment on show ("" when none).
    const NuvString& GetShownTransaction() const { return m_shown; }

    // "PaymentSheetAnswer" for the popup's buttons.
    static void RegisterLuaFunctions();

    void OnTransactionsUpdated(const NuvVector<NuvSandboxTransaction>& transactions) override;
    void OnRestoreFinished(int count) override;
    void OnRestoreFailed(int errorCode, const NuvString& description, const NuvString& reason) override;

private:
    QirWindowSystem* Windows() const;
    void Present(const NuvSandboxPaymentRequest& request);
    void ShowNext();
    // Shown on the next turn, once the store has closed its own popups.
    void Notify(const char* textId);

    QirWindowSystem* m_windows;
    NuvSandboxPaymentQueue* m_queue;
    NuvString m_shown;
};
