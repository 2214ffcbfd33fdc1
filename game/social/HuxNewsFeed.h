#pragma once
// The publisher's news feed: a property list downloaded from its web server
// lists news items (title, description, date, image, url), filtered for this
// device ("devices") and this game ("apps"). The feed remembers the last list
// it saw ("storage:NewsFeed.data") and how many items are new since then
// ("storage:NewsFeedItemAmount.data"); that count is the text of the badge on
// the main menu's news button (hidden at 0). The page, the window
// "RootNotificationWindow/NewsFeed", lists the items, one row each, sized to
// its title and text, in a list that scrolls; until they arrive its loading
// picture pulses.
//
//     HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
//     feed->ConfigureNewsFeed(url, "ZOV2");
//     feed->PullFeed();                 // a second pull while one runs does nothing
//     feed->GetNewItemsAmount();
//
// The document (XML or binary) is at most HuxPropertyList::kMaxDocumentBytes;
// a larger or malformed one yields no items. Main thread only.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HuxPropertyList.h"
#include "NuvHttpTransfer.h"
#include "NuvString.h"

class NuvUINode;
class UrlPictureView;

class HuxNewsFeed : public NuvHttpTransferListener {
public:
    static constexpr float kTimeoutSeconds = 15.0f;
    // A row's title and text are laid out no taller than this (pixels).
    static constexpr float kMaxTextHeight = 400.0f;
    // What a row holds besides its title and text: the picture's line and the
    // space around it (pixels).
    static constexpr float kRowFixedHeight = 154.0f;
    // The title's height the row's template is laid out for: what follows
    // the title moves down by the title's height less this; a taller title
    // adds this much to the row's height once more.
    static constexpr float kTitleLineHeight = 21.0f;
    // The loading picture's pulse ("news_loading_pulse"): from this alpha up
    // to 1.
    static constexpr float kPulseAlpha = 0.7f;

    // A row's height for the measured heights of its title and text: each
    // at most kMaxTextHeight, with kRowFixedHeight, and kTitleLineHeight more
    // when the title is taller than that.
    static float RowHeight(float title, float text);

    // The shared feed, made on first use.
    static HuxNewsFeed* SharedNewsFeedManager();
    // Drops the shared feed and the pictures of its rows (shut-down and tests).
    static void Release();
    ~HuxNewsFeed() override;

    void ConfigureNewsFeed(const NuvString& url, const NuvString& appId);
    void SetAppId(const NuvString& appId) { m_appId = appId; }
    // The device's model name as the "devices" filter reads it ("iPhone").
    void SetDeviceModel(const NuvString& model) { m_deviceModel = model; }
    // Where the two archive files go ("storage:" unless set).
    void SetArchiveFolder(const NuvString& folder) { m_archiveFolder = folder; }

    void PullFeed();
    bool IsLoading() const { return m_loading; }
    // The last pull failed (no answer, an error page); the next pull clears it.
    bool HasFailed() const { return m_failed; }
    // The page's status line as a string-table reference while it has no
    // item list (the open page: that of its own pull; else any): loading
    // during a pull, the not-loaded text after a failed one (reopening the
    // page pulls again); null otherwise.
    const char* GetStatusText() const;
    // Parses the received bytes as the new document and counts its new items.
    void ParseNewsFeed(const std::string& bytes);
    // Filters the document's items; returns how many are kept.
    int SetupDataSource();
    void MarkItemsAsRead();
    void LoadArchivedNewItemsAmount();
    // The badge text and visibility on the main menu's news button.
    void UpdateBadge();
    // Places the badge (the layer's descendant tagged "NewsBadge") on a
    // corner of the layer: 0 top left, 1 bottom left, 2 top right, 3 bottom
    // right, others top right.
    void AttachBadgeToLayer(NuvUINode* layer, int position);

    // The page over the game; closing it once it listed the items marks
    // them read.
    void InitializeNewsFeedVC();
    void DismissNewsFeedVC();
    bool IsPageShown() const { return m_pageShown; }
    // The learn-more button of a page row: opens the item's "url"; true when
    // a page really opened.
    bool OpenItem(int row);
    // An item's link ("url", "image"): a path ("/news/1") is taken on the
    // feed's own server, any other as it stands.
    std::string ItemLink(const HuxPropertyList::Value& item, const char* key) const;

    int GetNewItemsAmount() const { return m_newItemsAmount; }
    const std::vector<HuxPropertyList::Value>& GetItems() const { return m_items; }
    const NuvString& GetNewsFeedURL() const { return m_newsFeedUrl; }
    const NuvString& GetAppId() const { return m_appId; }
    // The badge's text ("" with nothing new) and whether it shows.
    NuvString GetBadgeText() const;
    bool IsBadgeVisible() const { return m_newItemsAmount > 0; }

    void OnHttpResponse(long status, int64_t contentLength) override;
    void OnHttpData(const char* bytes, size_t count) override;
    void OnHttpFailed(const NuvString& description, const NuvString& url) override;
    void OnHttpFinished() override;

private:
    HuxNewsFeed();
    std::string ArchivePath(const char* name) const;
    bool ReadArchive(const char* name, std::string& out) const;
    void WriteArchive(const char* name, const std::string& bytes) const;
    void ArchiveNewItemsAmount() const;
    void FillPage();
    void FillRow(NuvUINode* row, int index);
    void ShowLoadingPicture(NuvUINode* root, bool shown);
    void OnPullFailed();

    NuvString m_newsFeedUrl;
    NuvString m_appId;
    NuvString m_deviceModel{"iPhone"};
    NuvString m_archiveFolder{"storage:"};
    std::string m_newsFeedData;
    bool m_tooLarge = false;
    long m_status = 0;
    HuxPropertyList::Value m_newsFeedDict;
    int m_newItemsAmount = 0;
    std::vector<HuxPropertyList::Value> m_items;
    bool m_loading = false;
    bool m_failed = false;
    bool m_pageShown = false;
    std::unique_ptr<NuvHttpTransfer> m_transfer;
    std::vector<std::unique_ptr<UrlPictureView>> m_pictures;  // the page rows' pictures
    bool m_listed = false;                                    // the open page has the item list of its pull
};
