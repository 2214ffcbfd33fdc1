/*
 * Builds the address of a web page of other games and shows it in one web view that is kept
 * between shows. SetPageData has to come before Show, which does nothing until then.
 */
#include "QirMoreGames.h"

#include "QirWebView.h"

namespace {

QirMoreGames* g_instance = nullptr;

}  // namespace

QirMoreGames::QirMoreGames() {
    // The first object made is the one Get returns; a later one works but isn't registered.
    if (!g_instance) g_instance = this;
}

QirMoreGames::~QirMoreGames() {
    if (g_instance == this) g_instance = nullptr;
}

QirMoreGames* QirMoreGames::Get() {
    return g_instance;
}

QirMoreGamesParameters QirMoreGames::MakeParameters(const NuvString& server, const char* shortCode) {
    QirMoreGamesParameters parameters;
    parameters.pageURL = server;
    parameters.pageURL += "/moregames/ios?games[]=";
    parameters.pageURL += shortCode;
    return parameters;
}

void QirMoreGames::SetPageData(const QirMoreGamesParameters& parameters) {
    m_parameters = parameters;
    // The page comes in the language the game's texts loaded in.
    m_address = QirWebView::WithLanguage(parameters.pageURL, QirWebView::TextLanguage());
    m_valid = true;
}

void QirMoreGames::Show() {
    if (!m_valid) return;
    // Made once; later shows reuse the view and give it the current address.
    if (!m_view) {
        m_view = std::make_unique<QirWebView>(m_address);
        m_view->SetStoreReferrals(true);
    }
    // Each show loads the page's own address again.
    m_view->Hide();
    m_view->SetURL(m_address);
    m_view->Preload();
    m_view->Show();
}
