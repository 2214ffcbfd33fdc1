#pragma once
// This platform's alert dialog: the newest alert on the alert presenter
// (NuvAlertView.h) is drawn as the popup "popup_platform_alert", above every
// other popup, with the alert's title, message and its one button. The
// button clicks the alert (its callback runs); a dismissable alert then
// leaves, one that is not (the online service's upgrade demand) stays. When
// the presenter has no alert left the popup goes. Main thread only.
//
//     QirPlatformAlert::RegisterScriptFunctions();   // once, as the menus' scripts start
//     QirPlatformAlert::Update(windows);   // once a frame, after the windows' update

class QirWindowSystem;

class QirPlatformAlert {
public:
    static constexpr const char* kPopup = "popup_platform_alert";

    // Gives the menu scripts the button's function; the script type database
    // keeps it across script reloads, so once per database (start-up).
    static void RegisterScriptFunctions();
    // Shows, refills or dismisses the popup to match the presenter.
    static void Update(QirWindowSystem* windows);
    // The popup's button ("ZovPlatformAlertClick"): clicks the alert on show.
    static void Click();
};
