#include "HuxNewsWrapper.h"

#include "HuxNewsFeed.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "QirEventsManager.h"
#include "QirServiceConfig.h"
#include "QirWebView.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

constexpr const char* kAppId = "ZOV2";
HuxNewsWrapper* g_instance = nullptr;

void ScriptClose() {
    HuxNewsFeed::SharedNewsFeedManager()->DismissNewsFeedVC();
}

bool ScriptOpenItem(int row) {
    return HuxNewsFeed::SharedNewsFeedManager()->OpenItem(row);
}

}  // namespace

HuxNewsWrapper::HuxNewsWrapper(QirEventsManager* hub, const NuvString& feedUrl)
    : m_hub(hub),
      // The items come in the language the game's texts loaded in.
      m_feedUrl(QirWebView::WithLanguage(feedUrl.empty() ? NuvString(QIR_NEWS_FEED_ADDRESS) : feedUrl,
                                         QirWebView::TextLanguage())) {
    if (!g_instance) g_instance = this;
    HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
    feed->ConfigureNewsFeed(m_feedUrl, NuvString(kAppId));
    feed->LoadArchivedNewItemsAmount();
    // The feed is read as the game starts, so that the badge counts what is
    // new since the page was last read (every item on a first start).
    feed->PullFeed();
    if (m_hub) m_hub->CurrentWindowChanged.AddMethod(this, &HuxNewsWrapper::OnCurrentWindowChanged);
}

HuxNewsWrapper::~HuxNewsWrapper() {
    if (m_hub) m_hub->CurrentWindowChanged.RemoveMethod(this, &HuxNewsWrapper::OnCurrentWindowChanged);
    if (g_instance == this) g_instance = nullptr;
}

HuxNewsWrapper* HuxNewsWrapper::Get() {
    return g_instance;
}

void HuxNewsWrapper::OnCurrentWindowChanged(const NuvUINode* root) {
    if (!root || root->GetNodeName() != "MainMenu") return;
    // The badge sits on the news button's top-right corner.
    HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
    if (NuvUINode* button = root->GetFirstChildWithTag(NuvString("NewsButton")))
        feed->AttachBadgeToLayer(button, 2);
    else
        feed->UpdateBadge();
}

void HuxNewsWrapper::ShowNewsFeed() {
    HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
    feed->SetAppId(NuvString(kAppId));
    feed->ConfigureNewsFeed(m_feedUrl, NuvString(kAppId));
    feed->PullFeed();
    feed->InitializeNewsFeedVC();
}

void HuxNewsWrapper::RegisterLuaFunctions() {
    NuvLuaRegisterFunction("HuxNewsFeedClose", "void", "void", &ScriptClose);
    NuvLuaRegisterFunction("HuxNewsFeedOpenItem", "bool", "int", &ScriptOpenItem);
}
