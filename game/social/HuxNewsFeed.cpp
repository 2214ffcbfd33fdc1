#include "HuxNewsFeed.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NuvAny.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIListBox.h"
#include "NuvUITextBlock.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "NuvURLOpener.h"
#include "QirServiceConfig.h"
#include "QirWebView.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"
#include "UrlPictureView.h"

namespace {

constexpr const char* kFeedArchive = "NewsFeed.data";
constexpr const char* kAmountArchive = "NewsFeedItemAmount.data";
// First line of both archive files.
constexpr const char* kArchiveHeader = "ZOVNEWS1\n";
constexpr const char* kPageWindow = "RootNotificationWindow/NewsFeed";
// The row the page's list clones for each item, and the loading picture's
// pulse.
constexpr const char* kRowTemplate = "news_row";
constexpr const char* kPulseAnimation = "news_loading_pulse";
constexpr const char* kMenuWindow = "RootMenuWindow/MainMenu";

std::mutex g_lock;
HuxNewsFeed* g_shared = nullptr;

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower((unsigned char)c));
    return text;
}

void Erase(std::string& text, const char* part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part))
        text.erase(at, std::char_traits<char>::length(part));
}

NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

void SetText(NuvUINode* node, const std::string& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(NuvString(text.c_str()));
}

// The language a feed is written in: its root's "language", English without.
std::string DocumentLanguage(const HuxPropertyList::Value& document) {
    const std::string language = document.GetString("language");
    return language.empty() ? "en" : language;
}

// An item's link without its query: the same article in every language.
std::string ArticleLink(const HuxPropertyList::Value& item) {
    const std::string url = item.GetString("url");
    return url.substr(0, url.find('?'));
}

// The height of a row's text block for its measured text: at most
// kMaxTextHeight, and a pixel over the lines (a block keeps a line that ends
// inside it).
float BlockHeight(float measured) {
    return std::min(measured, HuxNewsFeed::kMaxTextHeight) + 1.0f;
}

NuvUINode* WindowRoot(const char* name) {
    QirWindow* window = QirWindowSystem::FindWindow(name);
    return window ? window->GetRootNode() : nullptr;
}

}  // namespace

HuxNewsFeed::HuxNewsFeed() : m_newsFeedUrl(QIR_NEWS_FEED_ADDRESS) {}

HuxNewsFeed::~HuxNewsFeed() = default;

HuxNewsFeed* HuxNewsFeed::SharedNewsFeedManager() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_shared) g_shared = new HuxNewsFeed();
    return g_shared;
}

void HuxNewsFeed::Release() {
    std::lock_guard<std::mutex> guard(g_lock);
    delete g_shared;
    g_shared = nullptr;
    // The rows' pictures are resources of the global set, which goes at
    // shut-down: a game started again in this process loads them anew.
    UrlPictureView::ClearCache();
}

void HuxNewsFeed::ConfigureNewsFeed(const NuvString& url, const NuvString& appId) {
    m_newsFeedUrl = url;
    m_appId = appId;
}

void HuxNewsFeed::PullFeed() {
    if (m_loading) return;
    m_loading = true;
    m_failed = false;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "about to load feed");
    m_newsFeedData.clear();
    m_tooLarge = false;
    m_status = 0;
    // Without a server (the game's own did not start) the address is its path
    // alone: nothing is asked, and the pull has failed.
    if (!std::strstr(m_newsFeedUrl.c_str(), "://")) {
        m_transfer.reset();
        OnPullFailed();
        return;
    }
    m_transfer = std::make_unique<NuvHttpTransfer>(this);
    if (!QirWebView::StartTransfer(*m_transfer, m_newsFeedUrl, kTimeoutSeconds, true)) {
        // A download that cannot start is a failed one.
        m_transfer.reset();
        OnPullFailed();
    }
}

void HuxNewsFeed::OnHttpResponse(long status, int64_t) {
    m_status = status;
    m_newsFeedData.clear();
}

void HuxNewsFeed::OnHttpData(const char* bytes, size_t count) {
    if (m_newsFeedData.size() + count > HuxPropertyList::kMaxDocumentBytes) {
        // Kept from growing; the document is refused when it ends.
        m_tooLarge = true;
        return;
    }
    m_newsFeedData.append(bytes, count);
}

void HuxNewsFeed::OnHttpFailed(const NuvString& description, const NuvString&) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxNewsFeed: no feed (%s)", description.c_str());
    OnPullFailed();
}

void HuxNewsFeed::OnPullFailed() {
    m_loading = false;
    m_failed = true;
    if (m_pageShown) FillPage();
}

const char* HuxNewsFeed::GetStatusText() const {
    // The open page waits for the list of its own pull.
    if (m_pageShown ? m_listed : !m_items.empty()) return nullptr;
    if (m_loading) return "[ID_SOCIAL_LOADING]";
    return m_failed ? "[ID_CONTENT_NOT_LOADED]" : nullptr;
}

void HuxNewsFeed::OnHttpFinished() {
    if (m_tooLarge) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxNewsFeed: the feed is over %zu bytes; not read",
               HuxPropertyList::kMaxDocumentBytes);
        m_newsFeedData.assign(HuxPropertyList::kMaxDocumentBytes + 1, ' ');
    }
    if (m_status >= 400) {
        // An error page is a failed download: nothing changes.
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxNewsFeed: no feed (status %ld)", m_status);
        m_newsFeedData.clear();
        OnPullFailed();
        return;
    }
    const std::string bytes = std::move(m_newsFeedData);
    m_newsFeedData.clear();
    m_loading = false;
    ParseNewsFeed(bytes);
}

int HuxNewsFeed::SetupDataSource() {
    m_items.clear();
    std::string model = m_deviceModel.c_str();
    for (const char* part : {" Simulator", " touch", " Touch"}) Erase(model, part);
    model = Lower(model);
    const std::string appId = Lower(m_appId.c_str());
    const HuxPropertyList::Value* items = m_newsFeedDict.Find("items");
    if (items && items->kind == HuxPropertyList::Value::ARRAY) {
        for (const HuxPropertyList::Value& item : items->array) {
            const std::string devices = item.GetString("devices");
            if (!devices.empty() && Lower(devices).find(model) == std::string::npos) continue;
            const std::string apps = item.GetString("apps");
            if (!apps.empty() && Lower(apps).find(appId) == std::string::npos) continue;
            m_items.push_back(item);
        }
    }
    if (m_pageShown) {
        // The open page's item list has arrived.
        m_listed = true;
        FillPage();
    }
    return int(m_items.size());
}

void HuxNewsFeed::ParseNewsFeed(const std::string& bytes) {
    HuxPropertyList::Value archived;
    std::string archivedText;
    const bool hasArchive =
        ReadArchive(kFeedArchive, archivedText) && HuxPropertyList::Parse(archivedText, archived);
    HuxPropertyList::Value document;
    if (!HuxPropertyList::Parse(bytes, document)) {
        // No items; the archive and the count stay as they were.
        m_newsFeedDict = HuxPropertyList::Value();
        SetupDataSource();
        UpdateBadge();
        return;
    }
    m_newsFeedDict = document;
    const int count = SetupDataSource();
    if (!hasArchive) {
        WriteArchive(kFeedArchive, HuxPropertyList::Write(document));
        m_newItemsAmount = count;
        ArchiveNewItemsAmount();
    } else if (archived == document) {
        LoadArchivedNewItemsAmount();
    } else {
        WriteArchive(kFeedArchive, HuxPropertyList::Write(document));
        const HuxPropertyList::Value* old = archived.Find("items");
        // The player who changed the game's language gets the items already
        // seen in the other language, each under its own link: not new.
        const bool otherLanguage = DocumentLanguage(archived) != DocumentLanguage(document);
        int fresh = 0;
        for (const HuxPropertyList::Value& item : m_items) {
            const std::string link = otherLanguage ? ArticleLink(item) : std::string();
            const bool seen =
                old &&
                std::any_of(old->array.begin(), old->array.end(), [&](const HuxPropertyList::Value& oldItem) {
                    return oldItem == item || (!link.empty() && ArticleLink(oldItem) == link);
                });
            if (!seen) ++fresh;
        }
        LoadArchivedNewItemsAmount();
        m_newItemsAmount = std::max(m_newItemsAmount, fresh);
        ArchiveNewItemsAmount();
    }
    UpdateBadge();
}

void HuxNewsFeed::MarkItemsAsRead() {
    m_newItemsAmount = 0;
    UpdateBadge();
    ArchiveNewItemsAmount();
}

std::string HuxNewsFeed::ArchivePath(const char* name) const {
    return std::string(m_archiveFolder.c_str()) + name;
}

bool HuxNewsFeed::ReadArchive(const char* name, std::string& out) const {
    out.clear();
    NuvFileInfo info;
    if (!NuvFileSystem::GetFileInfo(ArchivePath(name).c_str(), &info)) return false;
    NuvFileHandle* file = NuvFileSystem::Open(ArchivePath(name).c_str(), "rb");
    if (!file) return false;
    const int64_t size = NuvFileSystem::GetSize(file);
    if (size > 0 && size <= int64_t(HuxPropertyList::kMaxDocumentBytes) + 64) {
        out.resize(size_t(size));
        out.resize(NuvFileSystem::Read(&out[0], 1, out.size(), file));
    }
    NuvFileSystem::Close(file);
    const std::string header(kArchiveHeader);
    if (out.compare(0, header.size(), header) != 0) {
        out.clear();
        return false;
    }
    out.erase(0, header.size());
    return true;
}

void HuxNewsFeed::WriteArchive(const char* name, const std::string& bytes) const {
    NuvFileHandle* file = NuvFileSystem::Open(ArchivePath(name).c_str(), "wb");
    if (!file) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN, "HuxNewsFeed: cannot write %s", ArchivePath(name).c_str());
        return;
    }
    const std::string text = kArchiveHeader + bytes;
    NuvFileSystem::Write(text.data(), 1, text.size(), file);
    NuvFileSystem::Close(file);
}

void HuxNewsFeed::ArchiveNewItemsAmount() const {
    WriteArchive(kAmountArchive, std::to_string(m_newItemsAmount) + "\n");
}

void HuxNewsFeed::LoadArchivedNewItemsAmount() {
    std::string text;
    m_newItemsAmount = ReadArchive(kAmountArchive, text) ? std::atoi(text.c_str()) : 0;
}

NuvString HuxNewsFeed::GetBadgeText() const {
    return m_newItemsAmount > 0 ? NuvString::FromInt(m_newItemsAmount) : NuvString();
}

void HuxNewsFeed::UpdateBadge() {
    NuvUINode* badge = Tagged(WindowRoot(kMenuWindow), "NewsBadge");
    if (!badge) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_newItemsAmount);
    SetText(Tagged(badge, "NewsBadgeText"), text);
    badge->SetVisible(m_newItemsAmount > 0);
}

void HuxNewsFeed::AttachBadgeToLayer(NuvUINode* layer, int position) {
    NuvUINode* badge = Tagged(layer, "NewsBadge");
    if (!badge) return;
    const bool left = position == 0 || position == 1;
    const bool bottom = position == 1 || position == 3;
    badge->SetAnchor(NuvVector3{left ? 0.0f : 1.0f, bottom ? 1.0f : 0.0f, 0.0f});
    badge->SetDrawPoint(NuvVector3{0.5f, 0.5f, 0.0f});
    UpdateBadge();
}

float HuxNewsFeed::RowHeight(float title, float text) {
    return std::min(title, kMaxTextHeight) + std::min(text, kMaxTextHeight) + kRowFixedHeight +
           (title > kTitleLineHeight ? kTitleLineHeight : 0.0f);
}

void HuxNewsFeed::InitializeNewsFeedVC() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    m_pageShown = true;
    m_listed = false;
    if (!windows) return;
    windows->SetNotificationWindow(QirWindowSystem::FindWindowOrWarn(kPageWindow), 1);
    // The loading picture pulses until the item list arrives.
    ShowLoadingPicture(WindowRoot(kPageWindow), true);
    // The page asks for the feed as it opens (ignored while a pull runs).
    PullFeed();
    FillPage();
}

void HuxNewsFeed::ShowLoadingPicture(NuvUINode* root, bool shown) {
    NuvUINode* picture = Tagged(root, "NewsFeedLoadingPicture");
    if (!picture) return;
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUIAnimationManager* animations = windows ? windows->GetAnimationManager() : nullptr;
    if (animations) animations->StopAllAnimations(picture);
    picture->SetVisible(shown);
    if (!shown) return;
    picture->SetAlpha(kPulseAlpha);
    if (animations) animations->PlayAnimation(picture, kPulseAnimation, true);
}

void HuxNewsFeed::FillPage() {
    NuvUINode* root = WindowRoot(kPageWindow);
    if (!root) return;
    if (NuvUINode* status = Tagged(root, "NewsFeedLoading")) {
        const char* text = GetStatusText();
        status->SetVisible(text != nullptr);
        if (text) {
            NuvString translated;
            NuvTranslationManager::Translate(translated, nullptr, text);
            SetText(status, translated.c_str());
        }
    }
    // The item list is here: the loading picture goes and the list gets a
    // row for each item (a failed pull leaves the picture, under the line
    // that says so).
    if (m_listed) ShowLoadingPicture(root, false);
    NuvUINode* list = Tagged(root, "NewsFeedList");
    if (!list) return;
    // The rows' pictures let go of their nodes before the rows go.
    m_pictures.clear();
    list->RemoveAllChildren();
    const int rows = m_listed ? int(m_items.size()) : 0;
    m_pictures.resize(size_t(rows));
    CloneTemplateRows(NuvString(kRowTemplate), rows, [&](NuvUINode* row, int index) {
        list->AddChild(row);
        FillRow(row, index);
    });
    if (auto* box = NuvCast<NuvUIListBox>(list)) box->SetSlidingOffset(0.0f);
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetRenderLayerRecursive(list, list->GetRenderLayer());
}

void HuxNewsFeed::FillRow(NuvUINode* row, int index) {
    const HuxPropertyList::Value& item = m_items[size_t(index)];
    row->SetTag(NuvString(32, "NewsItem%d", index));
    // The title and the text take the height their lines need at their
    // fonts' size; what follows the title moves down with it.
    float titleHeight = 0.0f, textHeight = 0.0f;
    NuvUINode* title = Tagged(row, "NewsItemTitle");
    if (auto* block = NuvCast<NuvUITextBlock>(title)) {
        SetText(block, item.GetString("title"));
        titleHeight = block->MeasureTextHeight(block->GetDimensions().x);
        block->SetDimensions({block->GetDimensions().x, BlockHeight(titleHeight), 0.0f});
    }
    SetText(Tagged(row, "NewsItemDate"), item.GetString("date"));
    // The template places the picture's line and the text as for a title
    // kTitleLineHeight high.
    const float below = std::min(titleHeight, kMaxTextHeight) - kTitleLineHeight;
    for (const char* tag : {"NewsItemPictureLine", "NewsItemText"}) {
        if (NuvUINode* node = Tagged(row, tag)) {
            const NuvVector3 at = node->GetPosition();
            node->SetPosition({at.x, at.y + below, at.z});
        }
    }
    NuvUINode* picture = Tagged(row, "NewsItemPicture");
    if (auto* block = NuvCast<NuvUITextBlock>(Tagged(row, "NewsItemText"))) {
        SetText(block, item.GetString("description"));
        textHeight = block->MeasureTextHeight(block->GetDimensions().x);
        block->SetDimensions({block->GetDimensions().x, BlockHeight(textHeight), 0.0f});
    }
    row->SetDimensions({row->GetDimensions().x, RowHeight(titleHeight, textHeight), 0.0f});
    if (picture) {
        m_pictures[size_t(index)] = std::make_unique<UrlPictureView>(picture);
        m_pictures[size_t(index)]->LoadImageFromURL(NuvString(ItemLink(item, "image").c_str()));
    }
    if (NuvUINode* more = Tagged(row, "NewsItemLearnMore")) {
        more->SetProperty("index", NuvAny(index));
        more->SetVisible(!item.GetString("url").empty());
    }
}

void HuxNewsFeed::DismissNewsFeedVC() {
    if (!m_pageShown) return;
    m_pageShown = false;
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        QirWindow* page = QirWindowSystem::FindWindow(kPageWindow);
        if (page && windows->GetNotificationWindow() == page) windows->SetNotificationWindow(nullptr, 1);
    }
    // Read once seen: a page closed before its items arrived leaves them new.
    if (m_listed) MarkItemsAsRead();
    m_listed = false;
}

bool HuxNewsFeed::OpenItem(int row) {
    if (row < 0 || row >= int(m_items.size())) return false;
    const std::string url = ItemLink(m_items[size_t(row)], "url");
    return !url.empty() && OpenURL(NuvString(url.c_str()));
}

std::string HuxNewsFeed::ItemLink(const HuxPropertyList::Value& item, const char* key) const {
    std::string link = item.GetString(key);
    // A path ("/news/1") is on the feed's own server.
    if (link.size() < 2 || link[0] != '/' || link[1] == '/') return link;
    const std::string feed = m_newsFeedUrl.c_str();
    const size_t scheme = feed.find("://");
    if (scheme == std::string::npos) return std::string();
    return feed.substr(0, feed.find('/', scheme + 3)) + link;
}
