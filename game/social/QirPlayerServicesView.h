#pragma once
// This platform's player-services views (QirLocalPlayerServices::ShowView),
// drawn as the window "RootNotificationWindow/PlayerServicesView" over the
// game: a leaderboard's rows (place, player, score) or the achievements
// (each one's name, how far it is done and a bar of it), in a list that
// scrolls, under a heading that names the view. Its Done button (or Escape)
// closes the view. One per process, made by the application; main thread
// only.
//
//     QirPlayerServicesView view(windows);       // presents the services' views
//     -- Lua (the window's button): PlayerServicesViewDone()

#include "NuvString.h"
#include "QirLocalPlayerServices.h"

class NuvUINode;
class QirWindowSystem;

class QirPlayerServicesView {
public:
    static constexpr const char* kWindow = "RootNotificationWindow/PlayerServicesView";
    static constexpr const char* kRowTemplate = "player_services_row";

    // windows: null takes the application's. services: null takes the default.
    explicit QirPlayerServicesView(QirWindowSystem* windows = nullptr,
                                   QirLocalPlayerServices* services = nullptr);
    ~QirPlayerServicesView();
    QirPlayerServicesView(const QirPlayerServicesView&) = delete;
    QirPlayerServicesView& operator=(const QirPlayerServicesView&) = delete;

    // The view's Done: the services close it.
    void Done();
    bool IsShown() const { return m_shown; }

    // "PlayerServicesViewDone" for the window's button.
    static void RegisterLuaFunctions();

private:
    QirWindowSystem* Windows() const;
    void Present(const QirLocalPlayerServices::View* view);
    void Fill(NuvUINode* root, const QirLocalPlayerServices::View& view);

    QirWindowSystem* m_windows;
    QirLocalPlayerServices* m_services;
    bool m_shown = false;
};
