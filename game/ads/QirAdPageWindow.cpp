#include "QirAdPageWindow.h"

#include <algorithm>
#include <cmath>

#include "NuvLog.h"
#include "NuvNURBSSplineResource.h"
#include "NuvResourceSet.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"

namespace {

QirAdPageWindow* g_page = nullptr;

NuvUINode* Search(NuvUINode* node, const char* name) {
    if (!node) return nullptr;
    if (node->GetNodeName() == name) return node;
    for (NuvUINode* child : node->GetChildren())
        if (NuvUINode* found = Search(child, name)) return found;
    return nullptr;
}

// Seconds of one sway of the rainbow and of one crossing of the coin.
constexpr float kSwaySeconds = 3.2f;
constexpr float kCrossingSeconds = 4.75f;
// The most one frame adds to the page's time, in seconds.
constexpr float kLongestFrame = 0.25f;

void SetText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

// What the reward package pays for the popup on screen: coins, whatever its
// content id (the game books every moment's reward as coins).
NuvString RewardText(const NuvSandboxAdPage& page) {
    const NuvSandboxMomentPopup* popup = NuvSandboxRewardMoments::Get().GetShowingPopup();
    if (!popup || popup->momentId != page.placement || popup->quantity <= 0) return NuvString();
    return FormatTranslatedText(
        TranslatedText(popup->quantity == 1 ? "[ID_AD_REWARD_COIN]" : "[ID_AD_REWARD_COINS]"),
        {popup->quantity});
}

// The product an ad sells, by its name in the player's language (its id
// when the store does not know it).
NuvString ProductName(const NuvString& productId) {
    QirStoreManager* store = QirStoreManager::Get();
    const QirStoreProduct* product = store ? store->GetProduct(productId) : nullptr;
    if (!product || product->m_nameString.empty()) return productId;
    return TranslatedText(product->m_nameString.c_str());
}

// What the offer button says: the offer, or what was taken.
NuvString OfferText(const NuvSandboxAdPage& page, bool taken) {
    switch (page.offer) {
        case NuvSandboxAdPage::OFFER_REWARD:
            return FormatTranslatedText(
                TranslatedText(taken ? "[ID_AD_OFFER_REWARD_TAKEN]" : "[ID_AD_OFFER_REWARD]"),
                {page.offerQuantity});
        case NuvSandboxAdPage::OFFER_PURCHASE:
            return FormatTranslatedText(TranslatedText("[ID_AD_OFFER_PURCHASE]"),
                                        {ProductName(page.offerItem)});
        case NuvSandboxAdPage::OFFER_SWARM:
            if (taken) return TranslatedText("[ID_AD_OFFER_SWARM_JOINED]");
            return FormatTranslatedText(TranslatedText("[ID_AD_OFFER_SWARM]"), {page.offerQuantity});
        default:
            return NuvString();
    }
}

}  // namespace

NuvNURBSSpline* QirAdPageWindow::SceneCurve(const char* name) {
    auto* splines = NuvCast<NuvNURBSSplineResource>(NuvResourceSet::FindGlobal(kSceneSplines));
    return splines ? splines->FindSpline(name) : nullptr;
}

QirAdPageWindow::QirAdPageWindow() {
    g_page = this;
    NuvSandboxAdScreen::Set(this);
}

QirAdPageWindow::~QirAdPageWindow() {
    if (NuvSandboxAdScreen::Get() == this) NuvSandboxAdScreen::Set(nullptr);
    if (g_page == this) g_page = nullptr;
}

QirAdPageWindow* QirAdPageWindow::Get() {
    return g_page;
}

NuvUINode* QirAdPageWindow::Node(const char* name) const {
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    return Search(window ? window->GetRootNode() : nullptr, name);
}

bool QirAdPageWindow::Open(const NuvSandboxAdPage& page, Closed closed, void* context) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    if (m_open || !windows || !window) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirAdPageWindow: no page for %s", page.placement.c_str());
        return false;
    }
    m_page = page;
    m_closed = closed;
    m_context = context;
    m_open = true;
    m_time = 0.0f;
    m_previous = windows->GetNotificationWindow();
    if (m_previous == window) m_previous = nullptr;
    windows->SetNotificationWindow(window, 0);
    const char* title = page.kind == NuvSandboxAdPage::KIND_VIDEO          ? "[ID_AD_VIDEO_TITLE]"
                        : page.kind == NuvSandboxAdPage::KIND_REWARD_POPUP ? "[ID_AD_REWARD_TITLE]"
                                                                           : "[ID_AD_TITLE]";
    SetText(Node("title"), TranslatedText(title));
    const char* caption = page.kind == NuvSandboxAdPage::KIND_VIDEO          ? "[ID_AD_VIDEO_CAPTION]"
                          : page.kind == NuvSandboxAdPage::KIND_REWARD_POPUP ? "[ID_AD_REWARD_CAPTION]"
                                                                             : "[ID_AD_CAPTION]";
    SetText(Node("caption"), TranslatedText(caption));
    m_rewardText = page.kind == NuvSandboxAdPage::KIND_REWARD_POPUP ? RewardText(page) : NuvString();
    SetText(Node("reward_text"), m_rewardText);
    if (NuvUINode* reward = Node("reward_panel")) reward->SetVisible(!m_rewardText.empty());
    m_offerTaken = false;
    m_offerText = OfferText(page, false);
    SetText(Node("offer_label"), m_offerText);
    Refresh();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirAdPageWindow: page %d for %s", int(page.kind),
           page.placement.c_str());
    return true;
}

void QirAdPageWindow::Close() {
    if (!m_open) return;
    m_open = false;
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    if (windows && window && windows->GetNotificationWindow() == window)
        windows->SetNotificationWindow(m_previous, 0);
    m_previous = nullptr;
}

bool QirAdPageWindow::CanClose() const {
    if (!m_open) return false;
    switch (m_page.kind) {
        case NuvSandboxAdPage::KIND_INTERSTITIAL:
            return true;
        case NuvSandboxAdPage::KIND_REWARD_POPUP:
            return m_time >= m_page.seconds;
        default:
            return false;
    }
}

void QirAdPageWindow::CloseByPlayer(bool tapped) {
    if (!m_open) return;
    // The ad itself takes taps at once; the close button only once it shows.
    if (!tapped && !CanClose()) return;
    if (tapped && m_page.kind != NuvSandboxAdPage::KIND_INTERSTITIAL) return;
    Finish(tapped);
}

bool QirAdPageWindow::TakeOffer() {
    if (!m_open || m_offerTaken) return false;
    const NuvSandboxAdPage page = m_page;
    bool taken = false;
    switch (page.offer) {
        case NuvSandboxAdPage::OFFER_REWARD:
        case NuvSandboxAdPage::OFFER_PURCHASE:
            // A product's ad goes as it is taken (the page closes with it).
            taken = NuvSandboxAdNetwork::Get().AcceptOffer();
            break;
        case NuvSandboxAdPage::OFFER_SWARM:
            taken = NuvSandboxRewardMoments::Get().JoinSwarm();
            break;
        default:
            break;
    }
    if (!taken) return false;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirAdPageWindow: offer %d of %s taken", int(page.offer),
           page.placement.c_str());
    if (!m_open) return true;
    m_offerTaken = true;
    m_offerText = OfferText(page, true);
    SetText(Node("offer_label"), m_offerText);
    Refresh();
    return true;
}

void QirAdPageWindow::Finish(bool tapped) {
    Closed closed = m_closed;
    void* context = m_context;
    Close();
    if (closed) closed(context, tapped);
}

void QirAdPageWindow::Update(float seconds) {
    if (!m_open) return;
    // A stalled frame (the screen behind still loading) counts as a short
    // one: every second of the count is on screen for the player to read.
    // A page that cannot be on screen holds nothing: it ends as if closed.
    if (!KeepOnScreen()) {
        Finish(false);
        return;
    }
    m_time += std::clamp(seconds, 0.0f, kLongestFrame);
    Refresh();
    HoldInput();
    // A video at its end, an interstitial whose count-down has run out and a
    // reward shown for its time go by themselves, as if closed by the player.
    if (m_time >= ShownSeconds()) Finish(false);
}

float QirAdPageWindow::ShownSeconds() const {
    // A reward, and an offer the player is to read and take, stay long enough.
    const bool offered =
        m_page.offer != NuvSandboxAdPage::OFFER_NONE && m_page.kind != NuvSandboxAdPage::KIND_VIDEO;
    return m_page.kind == NuvSandboxAdPage::KIND_REWARD_POPUP || offered
               ? std::max(kRewardSeconds, m_page.seconds)
               : m_page.seconds;
}

bool QirAdPageWindow::KeepOnScreen() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    if (!windows || !window) return false;
    QirWindow* notice = windows->GetNotificationWindow();
    if (notice == window) return true;
    // Another window took the top slot (a popup, a web page) or a screen
    // cleared it while the page was up: the page goes back on top, and the
    // window that came meanwhile shows once the page has gone.
    m_previous = notice;
    windows->SetNotificationWindow(window, 0);
    return windows->GetNotificationWindow() == window;
}

void QirAdPageWindow::HoldInput() {
    // A window the game put up under the page (a menu's popup) waits there:
    // the page keeps the taps and keys until it closes.
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    if (!windows || !window || windows->GetNotificationWindow() != window) return;
    bool taken = false;
    for (QirWindow* under : {windows->GetCurrentWindow(), windows->GetForegroundWindow()}) {
        if (!under || !under->GetRootNode()->IsEnabled()) continue;
        under->GetRootNode()->SetEnabled(false);
        taken = true;
    }
    if (taken) windows->RefreshFocus();
}

void QirAdPageWindow::Refresh() {
    const bool video = m_page.kind == NuvSandboxAdPage::KIND_VIDEO;
    const int left = int(std::ceil(std::max(0.0f, ShownSeconds() - m_time)));
    NuvString count;
    if (m_page.kind != NuvSandboxAdPage::KIND_VIDEO)
        count = FormatTranslatedText(TranslatedText("[ID_AD_CLOSES_IN]"), {std::max(1, left)});
    m_countText = count;
    SetText(Node("count"), count);
    if (NuvUINode* panel = Node("count_panel")) panel->SetVisible(!count.empty());
    if (NuvUINode* close = Node("btn_close")) {
        close->SetVisible(CanClose());
        close->SetTouchable(CanClose());
    }
    if (NuvUINode* offer = Node("btn_offer")) {
        offer->SetVisible(!m_offerText.empty());
        offer->SetTouchable(!m_offerText.empty() && !m_offerTaken);
        offer->SetAlpha(m_offerTaken ? 0.7f : 1.0f);
    }
    if (NuvUINode* progress = Node("progress")) {
        progress->SetVisible(video);
        const float done = m_page.seconds > 0.0f ? std::min(1.0f, m_time / m_page.seconds) : 1.0f;
        progress->SetScale(NuvVector3{std::max(0.01f, done), 1.0f, 1.0f});
    }
    // The scene: two star layers drifting at their own speeds; the rainbow
    // sways and the coin hops across along the curves of the scene's spline
    // file (without them both stay where they are).
    if (NuvUINode* stars = Node("scene_stars_far"))
        stars->SetPosition(NuvVector3{-std::fmod(m_time * 20.0f, 64.0f), 0, 0});
    if (NuvUINode* stars = Node("scene_stars_near"))
        stars->SetPosition(NuvVector3{-std::fmod(m_time * 60.0f, 64.0f), 0, 0});
    NuvNURBSSpline* sway = SceneCurve(kSwayCurve);
    if (NuvUINode* rainbow = sway ? Node("scene_rainbow") : nullptr)
        rainbow->SetRotationDegreesZ(sway->GetPoint(std::fmod(m_time, kSwaySeconds) / kSwaySeconds).y);
    if (NuvUINode* coin = Node("scene_coin")) {
        if (NuvNURBSSpline* hop = SceneCurve(kHopCurve)) {
            const NuvVector3 at = hop->GetPoint(std::fmod(m_time, kCrossingSeconds) / kCrossingSeconds);
            coin->SetPosition(NuvVector3{at.x, at.y, 0});
        }
        coin->SetRotationDegreesZ(m_time * 180.0f);
    }
}
