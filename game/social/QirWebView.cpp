/*
 * Fetches one web page, reduces its HTML to a title, plain text and a few link buttons, and shows
 * them in the game's notification window. Preload starts a PageLoad, which collects the body and
 * ends in OnPageLoaded or OnPageFailed; FillWindow then copies the view's fields into the window's
 * tagged nodes and is run again when they change. A clicked link that is to be resolved goes to a
 * LinkConnection, which walks the redirects and ends in OnLinkFinished, where the address is
 * opened outside the game. Show records the view on screen in a file-wide pointer, through which
 * the Lua button functions find it. The store host is likewise shared by the views.
 */
#include "QirWebView.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "NuvHttpTransfer.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "NuvURLOpener.h"
#include "QirApplication.h"
#include "QirConsoleSettings.h"
#include "QirServiceConfig.h"
#include "QirStorePlatform.h"
#include "QirWebDownloader.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

constexpr const char* kWindow = "RootNotificationWindow/WebPage";
constexpr float kPageTimeout = 20.0f;
// Passed afresh for each address of a redirect chain, so it does not bound the chain as a whole.
constexpr float kLinkTimeoutSeconds = 20.0f;
// Redirects 1 to 10 are requested in turn; the 11th makes the count 11 > 10, which ends the chain
// with that redirect's address as the result.
constexpr int kMaxRedirects = 10;
// Where the spinner turns: the middle of the page, or on the more-games page
// the middle of its width at 0.9 of its height.
constexpr float kSpinnerHeight = 0.5f;
constexpr float kMoreGamesSpinnerHeight = 0.9f;
// The close cross's corner on the full-screen page: phones and tablets.
constexpr float kPhoneCloseInset = 3.0f;
constexpr float kTabletCloseInset = 6.0f;

// Built on the first call, so no order of global initialisation matters. HostOf returns lower-case
// names and the comparison is byte by byte, so the value kept here must be lower-case to match.
NuvString& StoreHost() {
    static NuvString host(QIR_STORE_WEB_HOST);
    return host;
}

NuvVector<NuvString>& TrustedHosts() {
    static NuvVector<NuvString> hosts;
    return hosts;
}

// The last view shown, not owned. Hide and the destructor clear it only while it still points at
// their own view, so the end of one view does not drop a later one.
QirWebView*& Visible() {
    static QirWebView* view = nullptr;
    return view;
}

// "scheme://host[:port]/..." -> host (lower-cased), or "" for none.
std::string HostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    size_t start = scheme + 3;
    size_t end = url.find_first_of(":/?#", start);
    const size_t at = url.find('@', start);
    if (at != std::string::npos && (end == std::string::npos || at < end)) {
        start = at + 1;
        end = url.find_first_of(":/?#", start);
    }
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : host) c = char(std::tolower((unsigned char)c));
    return host;
}

bool EndsWithHost(const std::string& host, const std::string& suffix) {
    if (suffix.empty() || host.size() < suffix.size()) return false;
    return host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The device shows the phones' layout (the console's smallest resolution).
bool IsPhone() {
    // Without an application or its settings the answer is false, which gives the page the tablet
    // inset.
    const QirApplication* application = QirApplication::Get();
    const QirConsoleSettings* console = application ? application->m_consoleSettings : nullptr;
    return console && console->GetResolutionIndex() == QirConsoleSettings::RESOLUTION_480x320;
}

// Gives null for a null root or a missing tag, so a window layout may leave out a node: callers
// test the result, and SetText ignores null.
NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

void SetText(NuvUINode* node, const NuvString& text) {
    // The cast yields null both for a null node and for one that carries no text, so either is
    // skipped.
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

// The text's lines without those that only repeat a link's words (the links
// show as buttons of their own).
NuvString WithoutLinkLines(const NuvString& text, const std::vector<NuvString>& linkTexts) {
    std::string out;
    const std::string all(text.c_str());
    size_t start = 0;
    // The test is <= so that the empty piece after a final line break, or an empty text, still
    // gets its turn; the last piece sets start to size + 1 and ends the loop. Only whole lines
    // equal to a link's words go: with the link "More", "Intro\nMore\nEnd" becomes "Intro\nEnd",
    // while "Read More" stays.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        const bool repeated = std::any_of(linkTexts.begin(), linkTexts.end(), [&line](const NuvString& link) {
            return !link.empty() && line == link.c_str();
        });
        if (!repeated) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        start = end + 1;
    }
    return NuvString(out.c_str());
}

// The translation of "[ID_<prefix>_<part>]", or the fallback when the string
// tables have none.
NuvString LocalText(const NuvString& prefix, const char* part, const NuvString& fallback) {
    if (prefix.empty()) return fallback;
    NuvString key;
    NuvString::Format(key, "[ID_%s_%s]", prefix.c_str(), part);
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, key);
    // A result equal to the key counts as a miss, as does an empty one. Prefix "PROMO" with part
    // "TITLE" looks up "[ID_PROMO_TITLE]".
    return text == key || text.empty() ? fallback : text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower((unsigned char)c));
    return text;
}

// Cuts text to at most max bytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, size_t max) {
    if (text.size() <= max) return;
    // text[end] is the first byte to be dropped. While it is a continuation byte (binary 10xxxxxx)
    // the cut would fall inside a character, so it moves back to that character's first byte. For
    // "a" plus a two-byte letter and max 2, text[2] is a continuation byte, end becomes 1 and "a"
    // remains.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

void AppendEntity(std::string& out, const std::string& name) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}, {"#39", "'"}};
    for (const auto& [entity, text] : kNames)
        if (name == entity) {
            out += text;
            return;
        }
    // An unknown name is put back with its '&' and ';', so the reader sees the text as it was
    // sent.
    out += '&' + name + ';';
}

std::string DecodeEntities(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A ';' more than 6 bytes after the '&' is taken as ordinary punctuation, which leaves
        // room for names of up to five characters. Text is decoded once only: in "&amp;lt;" the
        // first five bytes give '&', the scan goes on after the ';', and the result is "&lt;", not
        // "<".
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (semi != std::string::npos && semi - i <= 6) {
            AppendEntity(out, text.substr(i + 1, semi - i - 1));
            i = semi;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Where a block element of a page begins or ends (see ReduceHtml).
constexpr char kBlockBreak = '\x1e';

// Runs of white space made one space; a run that holds a block break becomes
// one line break (none at the start or the end).
std::string FoldSpace(const std::string& text) {
    std::string out;
    bool space = false;
    bool lineBreak = false;
    for (char c : text) {
        if (c == kBlockBreak || std::isspace((unsigned char)c)) {
            // White space is only noted here and written before the next visible character, so
            // none is left at the end; with nothing written yet it is forgotten, so none appears
            // at the start. One break anywhere in the run is enough: "a", space, break, space, "b"
            // gives "a\nb". A line feed in the HTML source is plain white space and gives a space.
            space = !out.empty();
            lineBreak = lineBreak || (c == kBlockBreak && space);
            continue;
        }
        if (space) out += lineBreak ? '\n' : ' ';
        space = lineBreak = false;
        out += c;
    }
    return out;
}

// The value of attribute name inside one tag's text ("a href=\"x\"").
std::string Attribute(const std::string& tag, const char* name) {
    // The search runs on a lower-case copy, so name must be lower-case; the value is cut from the
    // original tag, because the case of an address can matter.
    const std::string lower = Lower(tag);
    size_t at = lower.find(name);
    while (at != std::string::npos) {
        size_t pos = at + std::strlen(name);
        while (pos < tag.size() && std::isspace((unsigned char)tag[pos])) ++pos;
        // The name must stand at the start or after white space and be followed by '='. In
        // data-href="x" href="y" the first hit follows a '-', so the search goes on and returns y.
        if (pos < tag.size() && tag[pos] == '=' && (at == 0 || std::isspace((unsigned char)lower[at - 1]))) {
            ++pos;
            while (pos < tag.size() && std::isspace((unsigned char)tag[pos])) ++pos;
            if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
                const size_t end = tag.find(tag[pos], pos + 1);
                return end == std::string::npos ? std::string() : tag.substr(pos + 1, end - pos - 1);
            }
            // A value without quotes runs to the next white space or to the end of the tag.
            const size_t end = tag.find_first_of(" \t\r\n>", pos);
            return tag.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        }
        at = lower.find(name, at + 1);
    }
    return std::string();
}

std::string Absolute(const std::string& link, const std::string& base) {
    if (link.find("://") != std::string::npos) return link;
    const size_t scheme = base.find("://");
    if (scheme == std::string::npos) return link;
    // The search starts after "://", so its slashes are not taken for the start of the path.
    const size_t rootEnd = base.find('/', scheme + 3);
    const std::string root = rootEnd == std::string::npos ? base : base.substr(0, rootEnd);
    if (!link.empty() && link[0] == '/') return root + link;
    // The query is cut off first, since a '/' inside it would otherwise pass for the last
    // directory. On a page at /news/today?from=a/b, the link "more" becomes /news/more.
    const size_t query = base.find_first_of("?#");
    const std::string path = base.substr(0, query);
    const size_t slash = path.rfind('/');
    // A last slash that lies before scheme + 3 belongs to "://": the base has no path, and the
    // link goes directly under the root.
    return (slash == std::string::npos || slash < scheme + 3 ? root + "/" : path.substr(0, slash + 1)) + link;
}

}  // namespace

// The page itself, through the platform's HTTP transfers (redirects followed).
class QirWebView::PageLoad : public NuvHttpTransferListener {
public:
    explicit PageLoad(QirWebView* owner) : m_owner(owner), m_transfer(this) {}
    bool Start(const NuvString& url) { return StartTransfer(m_transfer, url, kPageTimeout, true); }
    bool IsRunning() const { return m_transfer.IsRunning(); }
    void OnHttpResponse(long status, int64_t) override { m_status = status; }
    void OnHttpData(const char* bytes, size_t count) override {
        // The inner min keeps the unsigned subtraction from wrapping. Bytes past the limit are
        // dropped while the transfer runs on, so an oversized page still ends as loaded, with its
        // first kMaxPageBytes.
        const size_t room = kMaxPageBytes - std::min(kMaxPageBytes, m_body.size());
        m_body.append(bytes, std::min(room, count));
    }
    void OnHttpFailed(const NuvString&, const NuvString&) override { m_owner->OnPageFailed(); }
    void OnHttpFinished() override {
        // An error status arrives as a finished transfer with a body of its own, which must not be
        // shown as the page.
        if (m_status >= 400)
            m_owner->OnPageFailed();
        else
            m_owner->OnPageLoaded(m_body);
    }

private:
    QirWebView* m_owner;
    NuvHttpTransfer m_transfer;
    std::string m_body;
    long m_status = 0;
};

// A clicked link, resolved one redirect at a time without following any.
class QirWebView::LinkConnection : public NuvHttpTransferListener {
public:
    LinkConnection(QirWebView* owner, const std::string& url)
        : m_owner(owner), m_transfer(this), m_next(url) {
        // With following switched off, each redirect comes back to OnHttpFinished, where the chain
        // can stop at the store host before that address is requested.
        m_transfer.SetFollowRedirects(false);
    }
    bool Start() { return Request(m_next); }
    // The last redirect's address; without one, the link's own address
    // unless only redirects count.
    std::string GetFinalURL(bool redirectsOnly) const {
        return m_redirected || !redirectsOnly ? m_final : std::string();
    }

    void OnHttpResponse(long status, int64_t) override { m_status = status; }
    void OnHttpData(const char*, size_t) override {}  // only the answer's head counts
    void OnHttpFailed(const NuvString&, const NuvString&) override { Finish(false); }
    void OnHttpFinished() override {
        const std::string location(m_transfer.RedirectLocation().c_str());
        if (m_status >= 300 && m_status < 400 && !location.empty()) {
            // The redirect's address is the view's address from now on.
            m_final = location;
            // Tells a real redirect from the link's own address, which later lands in m_final as
            // well; GetFinalURL needs the difference for store referrals.
            m_redirected = true;
            m_owner->m_url = NuvString(location.c_str());
            // The store host is tested first, so reaching it ends the chain whatever the count.
            if (EndsWithHost(HostOf(m_final), StoreHost().c_str()) || ++m_redirects > kMaxRedirects)
                return Finish(true);
            // The same transfer is started again from within its own finished callback; Request
            // has by then replaced m_current and cleared m_status for the new answer.
            if (!Request(m_final)) Finish(false);
            return;
        }
        // No redirect came, so the link's own address is the result. After redirects m_final
        // already holds the last one.
        if (m_final.empty()) m_final = m_current;
        Finish(m_status > 0);  // any answer, an error status too, ends the load
    }

private:
    bool Request(const std::string& url) {
        m_current = url;
        // Cleared so that a hop that ends without a status counts as failed in OnHttpFinished,
        // rather than inheriting the 302 or similar of the hop before.
        m_status = 0;
        return StartTransfer(m_transfer, NuvString(url.c_str()), kLinkTimeoutSeconds, false);
    }
    void Finish(bool ok) {
        // The transfer is cancelled before the owner is told, because OnLinkFinished can lead to
        // Hide, which destroys this object. No member may be touched after that call, and callers
        // return at once.
        m_transfer.Cancel();
        m_owner->OnLinkFinished(ok);  // may delete this
    }

    QirWebView* m_owner;
    NuvHttpTransfer m_transfer;
    std::string m_next;
    std::string m_current;
    std::string m_final;
    long m_status = 0;
    int m_redirects = 0;
    bool m_redirected = false;
};

QirWebView::QirWebView(const NuvString& url) : m_url(url) {}

QirWebView::~QirWebView() {
    // Runs while the transfers still exist; m_page and m_link are declared last in the class and
    // so are destroyed first, before the fields their callbacks write to.
    ShowSpinner(false);
    if (Visible() == this) {
        Visible() = nullptr;
        if (QirWindowSystem* windows = QirWindowSystem::Get()) {
            QirWindow* window = QirWindowSystem::FindWindow(kWindow);
            if (window && windows->GetNotificationWindow() == window)
                windows->SetNotificationWindow(nullptr, 1);
        }
    }
}

void QirWebView::Preload() {
    m_loading = 1;
    m_error = false;
    // Nothing of an earlier load stays (its links least of all) while this
    // one runs or after it fails.
    m_title = m_text = NuvString();
    m_links.clear();
    m_linkTexts.clear();
    m_page = std::make_unique<PageLoad>(this);
    if (m_page->Start(m_url)) {
        // Counted after Start has returned, so the counter relies on OnPageLoaded arriving later
        // and not from inside Start.
        ++m_loading;
    } else {
        m_page.reset();
        m_error = true;
    }
}

void QirWebView::OnPageLoaded(const std::string& body) {
    // The steps build on each other: the title is needed to strip the heading from the text, and
    // the link words are needed to strip their lines.
    m_title = ExtractTitle(body);
    m_text = ReduceHtml(body, kMaxTextLength);
    // A page that opens with its title as a heading: the window's header
    // already shows it.
    const std::string heading = std::string(m_title.c_str()) + "\n";
    // rfind with position 0 tests only the very beginning. Title "News" turns "News\nHello" into
    // "Hello"; a text that is just "News" has no line break after it and stays.
    if (!m_title.empty() && std::string(m_text.c_str()).rfind(heading, 0) == 0)
        m_text = NuvString(m_text.c_str() + heading.size());
    // ExtractLinks appends to the vector it is given, so old words would push the new ones out of
    // step with m_links.
    m_linkTexts.clear();
    m_links = ExtractLinks(body, m_url, kMaxLinks, &m_linkTexts);
    m_text = WithoutLinkLines(m_text, m_linkTexts);
    // From the 2 that Preload left, the decrement gives 1, which is dropped to 0, and IsLoading no
    // longer sees a pending count.
    if (--m_loading == 1) m_loading = 0;
    if (m_visible) FillWindow();
}

void QirWebView::OnPageFailed() {
    // The counter stays at 2 here, so IsSpinning looks at m_error to let the spinner stop.
    m_error = true;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "QirWebView: the page %s did not load", m_url.c_str());
    if (m_visible) FillWindow();
}

void QirWebView::ShowSpinner(bool spinning) {
    if (!spinning && !m_spinnerShown) return;
    m_spinnerShown = spinning;
    ShowActivityIndicator(spinning, m_storeReferrals ? kMoreGamesSpinnerHeight : kSpinnerHeight);
}

bool QirWebView::IsSpinning() const {
    // A link being resolved keeps the spinner on even when the page itself had failed.
    return m_navigating || (IsLoading() && !m_error);
}

bool QirWebView::IsLoading() const {
    return m_loading != 0 || (m_page && m_page->IsRunning());
}

void QirWebView::Show() {
    if (m_visible) return;
    m_visible = true;
    Visible() = this;
    ShowSpinner(IsSpinning());
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!windows) return;
    // The view counts as visible from here on even if the window is not found; FillWindow then
    // returns after setting the spinner.
    windows->SetNotificationWindow(QirWindowSystem::FindWindowOrWarn(kWindow), 1);
    FillWindow();
}

void QirWebView::FillWindow() {
    // Set before the window is looked up, so that the spinner follows the view's state even
    // without a window.
    ShowSpinner(m_visible && IsSpinning());
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (!root) return;
    // A page that did not load says so (showing the page again loads it again).
    const bool failed = m_error && !m_navigating;
    NuvString title = LocalText(m_textKeys, "TITLE", m_title);
    if (failed && title.empty())
        NuvTranslationManager::Translate(title, nullptr, "[ID_CONTENT_NOT_LOADED_TITLE]");
    SetText(Tagged(root, "WebPageTitle"), title);
    NuvString text = LocalText(m_textKeys, "TEXT", m_text);
    // The message replaces the text even when the string tables supplied one, whereas a title from
    // the tables is kept and only an empty one is filled in.
    if (failed) NuvTranslationManager::Translate(text, nullptr, "[ID_CONTENT_NOT_LOADED]");
    SetText(Tagged(root, "WebPageText"), text);
    for (int i = 0; i < kMaxLinks; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "WebPageLink%d", i);
        // Every button is set on each pass, hidden ones included, so a page with one link leaves
        // no buttons over from an earlier page with three. Indices match those of m_links, which
        // QirWebViewOpenLink relies on.
        if (NuvUINode* button = Tagged(root, tag)) button->SetVisible(i < int(m_links.size()));
        // The link's own words on its button; none: the button's "open".
        std::snprintf(tag, sizeof tag, "WebPageLinkText%d", i);
        NuvString label;
        if (i < int(m_linkTexts.size())) label = m_linkTexts[i];
        // The tables hold words for the first link only. They take precedence over the page's own,
        // and the general "open" text fills in when both are empty.
        if (i == 0) label = LocalText(m_textKeys, "LINK", label);
        if (label.empty()) NuvTranslationManager::Translate(label, nullptr, "[ID_SOCIAL_OPEN_LINK]");
        SetText(Tagged(root, tag), label);
    }
    // The more-games page is left by its back button, every other page by
    // the cross in its top-left corner.
    if (NuvUINode* back = Tagged(root, "WebPageBack")) back->SetVisible(m_storeReferrals);
    if (NuvUINode* cross = Tagged(root, "WebPageClose")) {
        cross->SetVisible(!m_storeReferrals);
        const float inset = IsPhone() ? kPhoneCloseInset : kTabletCloseInset;
        cross->SetPosition({inset, inset, 0.0f});
    }
    // The labels that must fit their frames are sized to the page's words.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        windows->LateUpdate();
        windows->AutosizeTextNodeRecursive(root);
    }
}

void QirWebView::Hide() {
    m_navigating = false;
    // When Hide is reached through OnLinkFinished, this destroys the connection whose callback is
    // still on the call stack.
    m_link.reset();
    m_page.reset();
    ShowSpinner(false);
    // A view that is not on screen stops here: its load and link are already dropped, and IsShown
    // keeps its earlier answer.
    if (!m_visible) return;
    if (Visible() == this) Visible() = nullptr;
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        QirWindow* window = QirWindowSystem::FindWindow(kWindow);
        // The notification window is given up only if it is still this page's, so another window
        // that has taken the place stays.
        if (window && windows->GetNotificationWindow() == window) windows->SetNotificationWindow(nullptr, 1);
    }
    m_visible = false;
    m_shown = true;
}

void QirWebView::OnLinkClicked(const NuvString& link) {
    const std::string address(link.c_str());
    // The more-games page resolves its store links and loads any other; every
    // other page resolves a link, and loads one clicked while another
    // resolves (which still opens outside once it has).
    const bool resolve = m_storeReferrals ? address.find("itunes") != std::string::npos ||
                                                EndsWithHost(HostOf(address), StoreHost().c_str())
                                          : !m_navigating;
    if (!resolve) {
        // The address is copied before Preload clears m_links: QirWebViewOpenLink passes a
        // reference into that very vector.
        m_url = link;
        Preload();
        if (m_visible) FillWindow();
        return;
    }
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QiriOSWebView starting load to URL %s", link.c_str());
    // A store link tapped while another resolves takes its place.
    m_link = std::make_unique<LinkConnection>(this, std::string(link.c_str()));
    // A start that fails ends here without OnLinkFinished, so no popup or alert is shown and the
    // page stays as it is.
    if (!m_link->Start()) {
        m_link.reset();
        m_navigating = false;
        if (m_visible) FillWindow();
        return;
    }
    m_navigating = true;
    if (m_visible) FillWindow();
}

void QirWebView::OnLinkFinished(bool ok) {
    // Copied out first, since Hide below destroys m_link and the address with it. For store
    // referrals the string is empty unless a redirect came.
    const std::string target = m_link ? m_link->GetFinalURL(m_storeReferrals) : std::string();
    m_navigating = false;
    // The spinner stops before anything else shows.
    ShowSpinner(m_visible && IsSpinning());
    if (!ok && m_storeReferrals) {
        ShowStoreOfflineAlert();
        return;
    }
    // The more-games page stays open after its link, unlike other pages, which are hidden once the
    // address has been handed over.
    if (m_storeReferrals) {
        // Only a redirect gives the store's address.
        TellOpened(!target.empty() && OpenURL(NuvString(target.c_str())));
        return;
    }
    // A failed link is told by a popup, and FillWindow brings the spinner and the page's texts up
    // to date.
    if (!ok) {
        // The view stays; the player can close it.
        if (m_visible) FillWindow();
        TellOpened(false);
        return;
    }
    const bool opened = OpenURL(NuvString(target.c_str()));
    Hide();
    TellOpened(opened);
}

void QirWebView::ShowStoreOfflineAlert() {
    ShowOneButtonAlert("", "[ID_POPUP_STORE_OFFLINE_IPHONE]", "[ID_POPUP_OK]");
}

void QirWebView::TellOpened(bool opened) {
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->LaunchPopUp(opened ? "popup_link_opened" : "popup_link_failed");
}

QirWebView* QirWebView::GetVisible() {
    return Visible();
}

void QirWebView::RegisterLuaFunctions() {
    NuvLuaRegisterFunction(
        "QirWebViewClose", "void", "void", +[] {
            if (QirWebView* view = Visible()) view->Hide();
        });
    NuvLuaRegisterFunction(
        "QirWebViewOpenLink", "void", "int", +[](int index) {
            QirWebView* view = Visible();
            // The index comes from the window's script and is checked against the present links,
            // which a reload may have reduced or emptied.
            if (view && index >= 0 && index < int(view->GetLinks().size()))
                view->OnLinkClicked(view->GetLinks()[index]);
        });
}

void QirWebView::SetStoreHost(const NuvString& host) {
    // Lower-cased to match the names HostOf produces.
    StoreHost() = NuvString::ToLower(host);
}

const NuvString& QirWebView::GetStoreHost() {
    return StoreHost();
}

void QirWebView::SetTrustedHosts(const NuvVector<NuvString>& hosts) {
    TrustedHosts() = hosts;
}

const NuvVector<NuvString>& QirWebView::GetTrustedHosts() {
    return TrustedHosts();
}

bool QirWebView::StartTransfer(NuvHttpTransfer& transfer, const NuvString& url, float timeoutSeconds,
                               bool noCache) {
    transfer.SetTrustFile(QirWebDownloader::GetTrustFile());
    NuvVector<NuvString> trusted = TrustedHosts();
    return transfer.Start(url, timeoutSeconds, noCache, &trusted);
}

NuvString QirWebView::TextLanguage() {
    const NuvString prefix = QirConsoleSettings::GetLanguagePrefix();
    // Only the first two letters count, so "FR" gives "fr"; a shorter prefix falls back to
    // English.
    if (prefix.size() < 2) return NuvString("en");
    // The game's English tables go by "uk".
    std::string code{char(std::tolower((unsigned char)prefix[0])),
                     char(std::tolower((unsigned char)prefix[1]))};
    if (code == "uk") code = "en";
    return NuvString(code.c_str());
}

NuvString QirWebView::WithLanguage(const NuvString& url, const NuvString& language) {
    if (language.empty()) return url;
    // Anything but letters leaves the address unchanged, so a code such as "pt-BR" is not sent.
    // With "fr", an address ending in page?id=3 gets "&lang=fr", and one without a '?' gets
    // "?lang=fr".
    for (const char* c = language.c_str(); *c; ++c)
        if (!std::isalpha((unsigned char)*c)) return url;
    NuvString asked(url);
    asked += std::strchr(url.c_str(), '?') ? "&lang=" : "?lang=";
    asked += language;
    return asked;
}

NuvString QirWebView::ReduceHtml(const std::string& html, size_t maxLength) {
    std::string text;
    size_t i = 0;
    // Lower-casing changes bytes in place, so an offset found in this copy is valid in html too;
    // names are matched here and text is taken from the original.
    const std::string lower = Lower(html);
    while (i < html.size()) {
        if (html[i] != '<') {
            const size_t next = html.find('<', i);
            text.append(html, i, next == std::string::npos ? std::string::npos : next - i);
            i = next == std::string::npos ? html.size() : next;
            continue;
        }
        size_t end = html.find('>', i);
        // A '<' without a '>' ends the text, which also covers a page cut off in the middle of a
        // tag. Past this test html[i + 1] exists.
        if (end == std::string::npos) break;
        const bool closing = html[i + 1] == '/';
        const size_t nameStart = i + (closing ? 2 : 1);
        const std::string name =
            lower.substr(nameStart, lower.find_first_of(" \t\r\n/>", nameStart) - nameStart);
        // Nothing of these is text; the title comes separately.
        for (const char* skipped : {"script", "style", "title", "head"})
            if (!closing && name == skipped) {
                // The search for the closing tag jumps over the whole element, so a '<' inside a
                // script is not read as a tag. Without a closing tag the rest of the page is
                // skipped.
                const size_t close = lower.find(std::string("</") + skipped, end);
                end = close == std::string::npos ? html.size() - 1 : lower.find('>', close);
                if (end == std::string::npos) end = html.size() - 1;
            }
        // Block elements put their words on lines of their own; a table's
        // cells only break the words apart.
        for (const char* block : {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6"})
            if (name == block) text += kBlockBreak;
        if (name == "td") text += ' ';
        i = end + 1;
        // Stops once there is ample raw text, since folding and decoding shrink it: for a limit of
        // 4000 bytes the scan ends beyond 8064.
        if (text.size() > maxLength * 2 + 64) break;
    }
    // Entities are decoded after the tags are gone, so "&lt;b&gt;" stays as the words "<b>", and
    // before folding, so "&nbsp;" is folded like other spaces. The cut comes last and applies to
    // the finished text.
    std::string folded = FoldSpace(DecodeEntities(text));
    CutUtf8(folded, maxLength);
    return NuvString(folded.c_str());
}

NuvString QirWebView::ExtractTitle(const std::string& html) {
    const std::string lower = Lower(html);
    const size_t open = lower.find("<title");
    if (open == std::string::npos) return NuvString();
    const size_t start = lower.find('>', open);
    // An opening tag that never ends passes npos on, so one test below covers both it and a
    // missing closing tag.
    const size_t end = start == std::string::npos ? start : lower.find("</title", start);
    if (end == std::string::npos) return NuvString();
    std::string title = FoldSpace(DecodeEntities(html.substr(start + 1, end - start - 1)));
    CutUtf8(title, 200);
    return NuvString(title.c_str());
}

std::vector<NuvString> QirWebView::ExtractLinks(const std::string& html, const NuvString& base, int maxLinks,
                                                std::vector<NuvString>* texts) {
    std::vector<NuvString> links;
    const std::string lower = Lower(html);
    size_t at = lower.find("<a");
    while (at != std::string::npos && int(links.size()) < maxLinks) {
        const size_t end = lower.find('>', at);
        if (end == std::string::npos) break;
        // White space must follow "<a", which keeps out tags such as "<abbr" whose names merely
        // begin with it.
        if (std::isspace((unsigned char)lower[at + 2])) {
            // Attribute values carry entities too: "?a=1&amp;b=2" has to become "?a=1&b=2" before
            // it is used as an address.
            const std::string href = DecodeEntities(Attribute(html.substr(at + 2, end - at - 2), "href"));
            const std::string absolute = Absolute(href, base.c_str());
            if (!href.empty() && href[0] != '#' && HostOf(absolute).size() &&
                absolute.compare(0, 4, "http") == 0) {
                links.push_back(NuvString(absolute.c_str()));
                // Each accepted link adds exactly one text, so both vectors keep the same indices.
                // An anchor without a closing tag gets an empty text, for which FillWindow shows
                // the general "open" label.
                const size_t close = lower.find("</a", end);
                if (texts)
                    texts->push_back(ReduceHtml(
                        html.substr(end + 1, close == std::string::npos ? 0 : close - end - 1), 40));
            }
        }
        at = lower.find("<a", end);
    }
    return links;
}
