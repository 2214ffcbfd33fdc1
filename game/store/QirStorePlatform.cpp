/*
 * Passes the spinner calls straight to QirActivityIndicator and puts up translated one-button
 * alerts, with at most one of them alive at a time.
 */
#include "QirStorePlatform.h"

#include "NuvAlertView.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"
#include "QirActivityIndicator.h"

void ShowActivityIndicator(bool show, float heightFraction) {
    QirActivityIndicator::Show(show, heightFraction);
}

bool IsActivityIndicatorShown() {
    return QirActivityIndicator::IsShown();
}

float GetActivityIndicatorFraction() {
    return QirActivityIndicator::GetFraction();
}

void ShowOneButtonAlert(const char* title, const char* message, const char* button) {
    // The alert goes when its button is clicked; the last one is kept only so
    // that the next alert can free it.
    static NuvCustomAlertViewPlatform* last = nullptr;
    // On the first call there is nothing to free. Later the old alert is withdrawn before the
    // delete, while the presenter can still be given a live object.
    if (last) {
        NuvAlertPresenter::Withdraw(last);
        delete last;
    }
    // These locals own the translated text, so they must stay in scope while the constructor reads
    // their c_str() pointers.
    NuvString texts[3];
    NuvTranslationManager::Translate(texts[0], nullptr, title);
    NuvTranslationManager::Translate(texts[1], nullptr, message);
    NuvTranslationManager::Translate(texts[2], nullptr, button);
    last = new NuvCustomAlertViewPlatform(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), nullptr,
                                          nullptr);
    NuvAlertPresenter::Present(last);
}

void ShowStoreConnectionErrorAlert() {
    ShowOneButtonAlert("[ID_STORE_CONNECTION_ERROR_TITLE]", "[ID_STORE_CONNECTION_ERROR]", "OK");
}
