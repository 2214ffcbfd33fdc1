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

void ShowStoreConnectionErrorAlert() {
    // The alert goes when its button is clicked; the last one is kept only so
    // that the next alert can free it.
    static NuvCustomAlertViewPlatform* last = nullptr;
    if (last) {
        NuvAlertPresenter::Withdraw(last);
        delete last;
    }
    NuvString title, message;
    NuvTranslationManager::Translate(title, nullptr, "[ID_STORE_CONNECTION_ERROR_TITLE]");
    NuvTranslationManager::Translate(message, nullptr, "[ID_STORE_CONNECTION_ERROR]");
    last = new NuvCustomAlertViewPlatform(title.c_str(), message.c_str(), "OK", nullptr, nullptr);
    NuvAlertPresenter::Present(last);
}
