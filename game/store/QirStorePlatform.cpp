#include "QirStorePlatform.h"

#include "NuvAlertView.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"

namespace {

struct Spinner {
    bool shown = false;
    float fraction = 0.0f;
};

Spinner& TheSpinner() {
    static Spinner spinner;
    return spinner;
}

}  // namespace

void ShowActivityIndicator(bool show, float heightFraction) {
    Spinner& spinner = TheSpinner();
    if (spinner.shown == show && (!show || spinner.fraction == heightFraction)) return;
    spinner.shown = show;
    if (show) spinner.fraction = heightFraction;
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "ShowActivityIndicator() %s at %.2f", show ? "on" : "off",
           spinner.fraction);
}

bool IsActivityIndicatorShown() {
    return TheSpinner().shown;
}

float GetActivityIndicatorFraction() {
    return TheSpinner().fraction;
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
