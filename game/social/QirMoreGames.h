#pragma once
// The studio's more-games page: a web page listing its other games, shown
// over the game in a web view that is made on the first show and kept (each
// show loads the page again). Store links in the page are resolved as
// referrals (QirWebView::SetStoreReferrals).
//
//     QirMoreGames moreGames;
//     moreGames.SetPageData(QirMoreGames::MakeParameters(server, "zov2"));
//     moreGames.Show();
//
// Main thread only.

#include <memory>

#include "NuvColour.h"
#include "NuvString.h"

class QirWebView;

struct QirMoreGamesParameters {
    NuvString pageURL;
    NuvString secondURL;  // carried, not used
    NuvColour colour;
    NuvString thirdURL;
    int firstPoint[2] = {0, 0};
    int secondPoint[2] = {0, 0};
};

class QirMoreGames {
public:
    QirMoreGames();
    virtual ~QirMoreGames();
    QirMoreGames(const QirMoreGames&) = delete;
    QirMoreGames& operator=(const QirMoreGames&) = delete;

    // The page of server for the game's short code: "/moregames/ios?games[]=<code>".
    static QirMoreGamesParameters MakeParameters(const NuvString& server, const char* shortCode);
    // Takes the game's text language as it is now (at the start) for the page.
    void SetPageData(const QirMoreGamesParameters& parameters);
    // Nothing until the page data is set.
    void Show();
    bool IsValid() const { return m_valid; }
    const QirMoreGamesParameters& GetParameters() const { return m_parameters; }
    // The page's view once shown (the same one for every show), else null.
    QirWebView* GetView() const { return m_view.get(); }

    // The process's more-games page (the application's), or null.
    static QirMoreGames* Get();

private:
    bool m_valid = false;
    QirMoreGamesParameters m_parameters;
    NuvString m_address;  // the page URL asking for the game's language
    std::unique_ptr<QirWebView> m_view;
};
