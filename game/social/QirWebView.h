#pragma once
// One web page shown over the game, full screen: the window
// "RootNotificationWindow/WebPage" of the bundle with the page's title, its
// text (the HTML reduced to text, at most kMaxTextLength characters of at most
// kMaxPageBytes received), up to kMaxLinks of its links as buttons and a close
// cross in its top-left corner (3 points in on phones, 6 on tablets); the
// game's activity spinner turns in the middle of the page while the page
// loads or a link resolves.
//
//     QirWebView* view = new QirWebView(NuvString("https://promo.zovrun.invalid/page"));
//     view->Preload();                 // fetch starts; IsLoading() until it ends
//     ... if (!view->IsLoading()) view->Show();
//     ... view->IsShown()              // shown and closed again
//
// A clicked link is not loaded in the view: its address is resolved through
// its redirects, one at a time; a redirect to the store host ends the chain at
// once. The last address reached opens outside the game (the URL opener) and
// the view closes. A link that does not redirect opens its own address. A
// link clicked while another resolves loads in the view.
// Loading counter: Preload sets 1 (the outer request), the page load adds 1 and
// its end takes 1 off, dropping a remaining 1 to 0; a failed page sets the
// error and leaves the counter as it was.
// Main thread only.

#include <memory>
#include <vector>

#include "NuvHttpTransfer.h"
#include "NuvString.h"
#include "NuvVector.h"

class QirWebView {
public:
    static constexpr size_t kMaxPageBytes = 256 * 1024;
    static constexpr size_t kMaxTextLength = 4000;
    static constexpr int kMaxLinks = 3;

    explicit QirWebView(const NuvString& url);
    virtual ~QirWebView();
    QirWebView(const QirWebView&) = delete;
    QirWebView& operator=(const QirWebView&) = delete;

    void Preload();
    // Puts the page on screen unless it is already visible.
    void Show();
    // Stops loading and navigating and takes the page off the screen.
    void Hide();
    // The page was shown and has been closed again.
    bool IsShown() const { return m_shown; }
    bool IsLoading() const;
    bool IsVisible() const { return m_visible; }
    bool HasError() const { return m_error; }
    // The spinner turns (while the view is visible): loading or following a
    // link, not after a failed page (whose text then says it could not be
    // reached).
    bool IsSpinning() const;
    bool IsNavigating() const { return m_navigating; }
    int GetLoadingCount() const { return m_loading; }
    // The page's address, later the address of the last redirect of a link.
    const NuvString& GetURL() const { return m_url; }
    // A new address for the next Preload.
    void SetURL(const NuvString& url) { m_url = url; }
    const NuvString& GetTitle() const { return m_title; }
    const NuvString& GetText() const { return m_text; }
    const std::vector<NuvString>& GetLinks() const { return m_links; }
    // The page's texts from the game's string tables: "[ID_<prefix>_TITLE]",
    // "[ID_<prefix>_TEXT]" and "[ID_<prefix>_LINK]" (the first link's
    // button) replace the page's own words where the tables hold them.
    void SetTextKeys(const NuvString& prefix) { m_textKeys = prefix; }

    // A link of the page was clicked: resolved, or loaded in the view while
    // another link resolves.
    void OnLinkClicked(const NuvString& link);
    // The more-games page's links: an address holding "itunes" (or the store
    // host) is resolved as a store referral (a later one takes the place of
    // one still resolving), which opens the last redirect's address only
    // (none: nothing opens) and shows an alert that the store is offline when
    // it fails; every other link loads in the view. The page then shows its
    // back button (72 x 37, 82 and 47 points in from its bottom-right
    // corner) instead of the close cross, and its spinner turns at 0.9 of
    // its height.
    void SetStoreReferrals(bool on) { m_storeReferrals = on; }

    // The language of the game's texts ("en", "fr", "de", ...): the one
    // chosen in the settings, else the device's. Asked at the start it is the
    // language the string tables loaded in (a language chosen later takes
    // effect at the next start).
    static NuvString TextLanguage();
    // url asking for the game's content in language: "lang=<code>" added (the
    // server answers in English where it has no such language); url itself
    // for an empty language.
    static NuvString WithLanguage(const NuvString& url, const NuvString& language);

    // The view on screen (the window's buttons reach it), or null.
    static QirWebView* GetVisible();
    // "QirWebViewClose" and "QirWebViewOpenLink" (index) for the window's buttons.
    static void RegisterLuaFunctions();
    // The host whose addresses end a link's redirect chain (and every host
    // that ends with it).
    static void SetStoreHost(const NuvString& host);
    static const NuvString& GetStoreHost();
    // Hosts whose certificate is taken as presented (loopback test servers).
    static void SetTrustedHosts(const NuvVector<NuvString>& hosts);
    static const NuvVector<NuvString>& GetTrustedHosts();
    // Starts a GET of the game's web content (pages, feeds, pictures) with the
    // trusted hosts above and the certificate authorities of the game's
    // downloads (QirWebDownloader::GetTrustFile).
    static bool StartTransfer(NuvHttpTransfer& transfer, const NuvString& url, float timeoutSeconds,
                              bool noCache);

    // The HTML's text: tags dropped, scripts and styles left out, entities for
    // the common characters decoded, white space folded, at most maxLength
    // bytes (cut at a character boundary). Title and links come separately.
    static NuvString ReduceHtml(const std::string& html, size_t maxLength);
    static NuvString ExtractTitle(const std::string& html);
    // The href values of the anchors, in order, made absolute against base;
    // texts (when given) gets each anchor's own text, at most 40 bytes.
    static std::vector<NuvString> ExtractLinks(const std::string& html, const NuvString& base, int maxLinks,
                                               std::vector<NuvString>* texts = nullptr);

private:
    class PageLoad;
    class LinkConnection;
    void OnPageLoaded(const std::string& body);
    void OnPageFailed();
    void OnLinkFinished(bool ok);
    // Shows or stops the game's activity spinner for the view (stopping only
    // one the view showed).
    void ShowSpinner(bool spinning);
    // Tells the player whether a clicked link's page opened outside the game.
    static void TellOpened(bool opened);
    // A store referral that failed: an alert, with no title, that the store
    // cannot be reached.
    static void ShowStoreOfflineAlert();
    void FillWindow();

    NuvString m_url;
    NuvString m_title;
    NuvString m_text;
    std::vector<NuvString> m_links;
    std::vector<NuvString> m_linkTexts;
    NuvString m_textKeys;
    int m_loading = 0;
    bool m_visible = false;
    bool m_error = false;
    bool m_shown = false;
    bool m_navigating = false;
    bool m_storeReferrals = false;
    bool m_spinnerShown = false;
    std::unique_ptr<PageLoad> m_page;
    std::unique_ptr<LinkConnection> m_link;
};
