#include "QirStorePlatform.h"

#include "IQirAnalytics.h"
#include "NuvAlertView.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"
#include "QirLinuxReachability.h"

namespace {

std::function<bool()>& ReachableSource() {
    static std::function<bool()> source;
    return source;
}

struct Spinner {
    bool shown = false;
    float fraction = 0.0f;
};

Spinner& TheSpinner() {
    static Spinner spinner;
    return spinner;
}

IQirAnalytics*& TheAnalytics() {
    static IQirAnalytics* analytics = nullptr;
    return analytics;
}

}  // namespace

IQirAnalytics* GetAnalytics() {
    return TheAnalytics();
}

void SetAnalytics(IQirAnalytics* analytics) {
    TheAnalytics() = analytics;
}

bool QirIsNetworkReachable() {
    if (ReachableSource()) return ReachableSource()();
    const uint32_t flags =
        QirLinuxReachability::ReadMachineFlags("/proc/net/route", "/proc/net/ipv6_route", "/etc/resolv.conf");
    return (flags & QirLinuxReachability::kReachable) != 0;
}

void QirSetNetworkReachableSource(std::function<bool()> source) {
    ReachableSource() = std::move(source);
}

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
