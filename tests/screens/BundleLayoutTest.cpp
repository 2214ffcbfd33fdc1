// Every window of the bundle laid out in English, French and German at the
// game's own window size: every text line is drawn inside its frame (an
// autosized one, "max_text_width", inside the frame it has at its default
// scale; a line that always scrolls within its clipped frame may be wider),
// no text block leaves lines out, and no text shows a string key that has no
// string or a format's unfilled "%s". What a player sees of each window at
// rest: every text drawn at its node's scale (the autosizing's, nothing
// else), none below the smallest readable size, no text drawn over another
// or over a button it is not part of, every button inside the screen; names,
// scores and counts the game fills in are filled at their longest. The main
// phase's windows are read at the main menu, the store's in the store. Texts
// the game fills as it runs are filled by the game's own code: every
// micro-goal's sentence on a goal card and on the notice of a completed goal
// during play, the news page, the more-games page and every promotion as the
// game's own server gives them (a page's links at one size), and the store's
// lists with a row for each product.
// Each window shown over the main menu (the foreground and notification
// windows) lies on an opaque panel that nothing of the menu draws over.
#include <gtest/gtest.h>

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "AppGameProfile.h"
#include "GameProfile.h"
#include "HuxNewsFeed.h"
#include "LoadingTips.h"
#include "GryNuvTextRenderData.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvUIImage.h"
#include "NuvUIManager.h"
#include "NuvUINineGrid.h"
#include "NuvUINode.h"
#include "NuvUITextBlock.h"
#include "NuvUITextInterface.h"
#include "NuvUITextLine.h"
#include "QirApplication.h"
#include "QirMenuLua.h"
#include "QirMicroGoalsManager.h"
#include "QirMoreGames.h"
#include "QirServiceEndpoints.h"
#include "QirUIScrollingTextLine.h"
#include "QirWindow.h"
#include "QirWebView.h"
#include "QirWindowSystem.h"
#include "NuvView.h"
#include "SingleMicrogoalPopulator.h"
#include "TranslatedFormat.h"
#include "ZovTestSupport.h"
#include "ZovContentPages.h"
#include "ZovMenuWindowsGame.h"
#include "ZovUITestSupport.h"

namespace {

// The first group of every match of the pattern in a file of the source tree.
void CollectMatches(const std::string& file, const std::regex& pattern, std::vector<std::string>& out) {
    std::ifstream in(zovtest::SourcePath(file.c_str()));
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
}

// The window resources the bundle's resource sets name.
std::vector<std::string> BundleWindows() {
    return zovtest::ResourceSetWindows({"qirglobal", "zov2maingameglobal", "zov2leaderboards", "qirstore"});
}

// The popups the game launches by name.
std::vector<std::string> BundlePopups() {
    std::vector<std::string> names;
    CollectMatches("data/ui/popups.pdef.txt", std::regex(R"((?:^|\n)popup (\S+))"), names);
    return names;
}

// The ids of the bundle's micro-goal definitions.
std::vector<std::string> MicroGoalIds() {
    std::vector<std::string> ids;
    CollectMatches("data/progression/microgoals.xml", std::regex(R"re(<MicroGoal id="(\d+)")re"), ids);
    return ids;
}

std::string TextOf(NuvUINode* node) {
    auto* text = NuvCast<NuvUITextInterface>(node);
    return text ? text->GetDisplayText().c_str() : "";
}

using zovtest::PathOf;

// The smallest size a shipped text may be drawn at, as a part of its font's
// size on the 1024 x 768 layout (18 px of the 28 px fonts): an autosized
// label that would need less has a frame that holds it at a readable size.
constexpr float kSmallestReadableSize = 0.65f;

// The smallest size of a text whose frame is given and too small for its
// word at a readable size: the more-games page's back button (72 x 37 in
// its bottom-right corner) holds "RETOUR" and "ZURÜCK" at about half the
// bold font's size.
float SmallestSize(NuvUINode* node) {
    return PathOf(node) == "RootNotificationWindow/WebPage/panel/btn_back/bg/label" ? 0.45f
                                                                                    : kSmallestReadableSize;
}

// The width an autosized line may take ("max_text_width") and its default
// scale; false for a line that is not autosized.
bool AutosizedRoom(NuvUITextLine* line, float& room, float& defaultScale) {
    const NuvAny* max = line->GetProperty("max_text_width");
    if (!max) return false;
    const NuvString* value = max->Get<NuvString>();
    room = value ? float(std::atof(value->c_str())) : 0.0f;
    const NuvAny* scale = line->GetProperty("default_scale");
    const float* stored = scale ? scale->Get<float>() : nullptr;
    defaultScale = stored ? *stored : line->GetScale().x;
    return true;
}

// What does not fit in one window's tree (hidden branches included: a
// window shows them as it goes).
void CheckTree(NuvUINode* node, std::vector<std::string>& faults) {
    if (!node) return;
    if (auto* text = NuvCast<NuvUITextInterface>(node)) {
        const std::string shown = text->GetDisplayText().c_str();
        if (shown.find("[ID_") != std::string::npos)
            faults.push_back(PathOf(node) + ": raw key in '" + shown + "'");
        if (shown.find("%s") != std::string::npos || shown.find("%d") != std::string::npos ||
            shown.find("%{") != std::string::npos)
            faults.push_back(PathOf(node) + ": unfilled format in '" + shown + "'");
    }
    if (auto* block = NuvCast<NuvUITextBlock>(node)) {
        const std::string text = block->GetDisplayText().c_str();
        if (!text.empty() && block->GetDimensions().y > 0.0f && !block->AllLinesFit())
            faults.push_back(PathOf(node) + ": lines left out of '" + text + "'");
    } else if (auto* line = NuvCast<NuvUITextLine>(node)) {
        const std::string text = line->GetDisplayText().c_str();
        const float frame = line->GetDimensions().x;
        // In the node's parent's units: the text at the node's scale, in
        // the frame at its default scale.
        float width = line->GetTextWidth() * line->GetScale().x;
        float room = frame * line->GetScale().x;
        float max = 0.0f, defaultScale = 1.0f;
        if (AutosizedRoom(line, max, defaultScale)) {
            room = frame * defaultScale;
            if (max > room + 1.0f)
                faults.push_back(PathOf(node) + ": may be autosized to " + std::to_string(int(max)) +
                                 ", wider than its frame of " + std::to_string(int(room)));
        }
        // A line that scrolls all the time within its clipped frame shows
        // the whole text in turn.
        const auto* scrolling = NuvCast<QirUIScrollingTextLine>(node);
        const bool scrolls = scrolling && scrolling->GetScrollAlways() && scrolling->GetClipSides().left &&
                             scrolling->GetClipSides().right;
        if (!text.empty() && frame > 0.0f && width > room + 1.0f && !scrolls)
            faults.push_back(PathOf(node) + ": '" + text + "' is " + std::to_string(int(width)) +
                             " wide in a frame of " + std::to_string(int(room)));
    }
    for (NuvUINode* child : node->GetChildren()) CheckTree(child, faults);
}

// Whether every texel of the middle of a bundle texture is opaque (the part
// a nine-grid stretches, and most of an image).
bool MiddleIsOpaque(const std::string& textureName) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(zovtest::BundleDir()) + "/textures/ui/" + textureName + ".png";
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    for (png_uint_32 y = image.height / 4; y < image.height * 3 / 4; ++y)
        for (png_uint_32 x = image.width / 4; x < image.width * 3 / 4; ++x)
            if (pixels[(size_t(y) * image.width + x) * 4 + 3] != 255) return false;
    return true;
}

using Rect = zovtest::ScreenRect;
using zovtest::ScreenRectOf;

void Collect(NuvUINode* node, std::vector<NuvUINode*>& panels, std::vector<NuvUINode*>& texts) {
    if (!node || !node->IsVisible()) return;
    if (NuvCast<NuvUINineGrid>(node) || NuvCast<NuvUIImage>(node)) panels.push_back(node);
    if (NuvCast<NuvUITextInterface>(node) && !NuvCast<NuvUITextInterface>(node)->GetDisplayText().empty())
        texts.push_back(node);
    for (NuvUINode* child : node->GetChildren()) Collect(child, panels, texts);
}

int HighestLayer(NuvUINode* node) {
    if (!node || !node->IsVisible()) return -1000;
    int layer = node->GetRenderLayer();
    for (NuvUINode* child : node->GetChildren()) layer = std::max(layer, HighestLayer(child));
    return layer;
}

// A window over the menu: its texts lie on a panel of opaque art at full
// alpha, drawn after every node of the menu.
// The panels of opaque art at full alpha under root, and its texts.
std::vector<NuvUINode*> OpaquePanels(NuvUINode* root, std::vector<NuvUINode*>& texts) {
    std::vector<NuvUINode*> panels;
    Collect(root, panels, texts);
    std::vector<NuvUINode*> covers;
    for (NuvUINode* panel : panels) {
        NuvString texture;
        if (auto* grid = NuvCast<NuvUINineGrid>(panel)) texture = grid->GetTextureResourceName();
        if (auto* image = NuvCast<NuvUIImage>(panel)) texture = image->GetTextureResourceName();
        // A stencil mask shapes what it masks and draws nothing itself.
        const NuvAny* mask = panel->GetProperty("mask_type");
        const NuvString* maskType = mask ? mask->Get<NuvString>() : nullptr;
        if (maskType && *maskType == "mask") continue;
        if (!texture.empty() && panel->GetFinalColour().a >= 1.0f && MiddleIsOpaque(texture.c_str()))
            covers.push_back(panel);
    }
    return covers;
}

// A list of a whole-screen window drawn over the menu's world lies whole on
// opaque art: the world does not show through its rows.
void CheckListOnOpaqueArt(const std::string& name, NuvUINode* root, const char* list,
                          std::vector<std::string>& faults) {
    NuvUINode* node = root->GetChildByContext(NuvString(list));
    if (!node) {
        faults.push_back(name + ": no " + list);
        return;
    }
    std::vector<NuvUINode*> texts;
    const Rect r = ScreenRectOf(node);
    for (NuvUINode* cover : OpaquePanels(root, texts)) {
        const Rect c = ScreenRectOf(cover);
        if (r.left >= c.left - 1.0f && r.right <= c.right + 1.0f && r.top >= c.top - 1.0f &&
            r.bottom <= c.bottom + 1.0f)
            return;
    }
    faults.push_back(name + ": the world shows through " + PathOf(node));
}

void CheckCovers(const std::string& name, NuvUINode* root, NuvUINode* menu,
                 std::vector<std::string>& faults) {
    std::vector<NuvUINode*> texts;
    const std::vector<NuvUINode*> covers = OpaquePanels(root, texts);
    if (covers.empty()) {
        faults.push_back(name + ": no opaque panel under its texts");
        return;
    }
    for (NuvUINode* text : texts) {
        const Rect r = ScreenRectOf(text);
        const float x = (r.left + r.right) * 0.5f, y = (r.top + r.bottom) * 0.5f;
        bool covered = false;
        for (NuvUINode* cover : covers) {
            const Rect c = ScreenRectOf(cover);
            covered = covered || (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom);
        }
        if (!covered) faults.push_back(name + ": " + PathOf(text) + " lies on no opaque panel");
    }
    for (NuvUINode* cover : covers)
        if (HighestLayer(menu) > cover->GetRenderLayer())
            faults.push_back(name + ": the menu draws in a layer above " + PathOf(cover));
}

bool Overlaps(const Rect& a, const Rect& b, float margin) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > margin &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > margin;
}

// A line's frame on the screen; an autosized line's as it is at its
// default scale (about its draw point).
Rect FrameOf(NuvUITextLine* line) {
    Rect frame = ScreenRectOf(line);
    float max = 0.0f, defaultScale = 1.0f;
    const float scale = line->GetScale().x;
    if (!AutosizedRoom(line, max, defaultScale) || scale <= 0.0f) return frame;
    const float k = defaultScale / scale;
    const NuvVector3& drawPoint = line->GetDrawPoint();
    const float x = frame.left + drawPoint.x * (frame.right - frame.left);
    const float y = frame.top + drawPoint.y * (frame.bottom - frame.top);
    return {x - (x - frame.left) * k, y - (y - frame.top) * k, x + (frame.right - x) * k,
            y + (frame.bottom - y) * k};
}

// Where a line's glyphs are drawn, in UI pixels, cut by its frame's sides
// where they clip; false when it draws nothing.
bool InkRect(NuvUITextLine* line, Rect& out) {
    if (!zovtest::DrawnInkRect(line, out)) return false;
    const Rect frame = ScreenRectOf(line);
    if (line->GetClipSides().left) out.left = std::max(out.left, frame.left);
    if (line->GetClipSides().right) out.right = std::min(out.right, frame.right);
    return out.right > out.left;
}

// The size a line's text is drawn at, as a part of its font's size on the
// 1024 x 768 layout (the windows' roots carry the window's own scale): the
// scale of the transform its render data draws with.
float DrawnSize(NuvUITextLine* line, float uiScale) {
    auto* data = dynamic_cast<GryNuvTextRenderData*>(line->GetRenderData());
    const NuvMatrix4& draw = data ? data->GetWorldTransform() : line->GetWorldTransform();
    return draw.m[0] / uiScale;
}

// The scale a line's node and its ancestors give it.
float NodeScale(NuvUINode* node, float uiScale) {
    float scale = 1.0f / uiScale;
    for (; node; node = node->GetParent()) scale *= node->GetScale().x;
    return scale;
}

bool IsInside(NuvUINode* node, NuvUINode* ancestor) {
    for (; node; node = node->GetParent())
        if (node == ancestor) return true;
    return false;
}

struct Shown {
    std::vector<std::pair<NuvUITextLine*, NuvUINode*>> lines;  // a line and its node (a block's own)
    std::vector<NuvUINode*> buttons;
};

void CollectShown(NuvUINode* node, Shown& shown) {
    if (!node || !node->IsVisible() || node->GetFinalColour().a <= 0.0f) return;
    if (auto* block = NuvCast<NuvUITextBlock>(node)) {
        for (NuvUITextLine* line : block->GetLines())
            if (line->IsVisible()) shown.lines.push_back({line, node});
    } else if (auto* line = NuvCast<NuvUITextLine>(node)) {
        if (!line->GetDisplayText().empty()) shown.lines.push_back({line, node});
    }
    if (node->IsTouchable() && node->GetProperty("onclick")) shown.buttons.push_back(node);
    for (NuvUINode* child : node->GetChildren()) CollectShown(child, shown);
}

// What a player sees of one window at rest: every text drawn at its node's
// scale, inside its frame and at a readable size, no text drawn over another
// or over a button it is not part of, and every button inside the screen.
void CheckShown(const std::string& name, NuvUINode* root, const Rect& screen, float uiScale,
                std::vector<std::string>& faults) {
    Shown shown;
    CollectShown(root, shown);
    std::vector<Rect> inks(shown.lines.size());
    std::vector<bool> drawn(shown.lines.size());
    for (size_t i = 0; i < shown.lines.size(); ++i) {
        NuvUITextLine* line = shown.lines[i].first;
        NuvUINode* node = shown.lines[i].second;
        drawn[i] = InkRect(line, inks[i]);
        if (!drawn[i]) continue;
        auto* block = NuvCast<NuvUITextBlock>(node);
        const std::string what = name + ": " + PathOf(node) + " '" +
                                 (block ? block->GetDisplayText().c_str() : line->GetDisplayText().c_str()) +
                                 "'";
        const float size = DrawnSize(line, uiScale);
        const float nodeScale = NodeScale(line, uiScale);
        if (std::fabs(size - nodeScale) > 0.005f)
            faults.push_back(what + " drawn at " + std::to_string(int(size * 100.0f)) +
                             " % of its font's size, " + "its node's scale is " +
                             std::to_string(int(nodeScale * 100.0f)) + " %");
        if (size < SmallestSize(node))
            faults.push_back(what + " drawn at " + std::to_string(int(size * 100.0f)) +
                             " % of its font's size, below the smallest readable size");
        if (block) continue;
        // Inside its frame, unless it scrolls through it.
        const auto* scrolling = NuvCast<QirUIScrollingTextLine>(line);
        if (scrolling && scrolling->GetScrollAlways()) continue;
        const Rect frame = FrameOf(line);
        if (line->GetDimensions().x > 0.0f &&
            (inks[i].left < frame.left - 1.0f || inks[i].right > frame.right + 1.0f))
            faults.push_back(what + " drawn from " + std::to_string(int(inks[i].left)) + " to " +
                             std::to_string(int(inks[i].right)) + ", out of its frame from " +
                             std::to_string(int(frame.left)) + " to " + std::to_string(int(frame.right)));
    }
    for (size_t i = 0; i < shown.lines.size(); ++i) {
        if (!drawn[i]) continue;
        for (size_t j = i + 1; j < shown.lines.size(); ++j)
            if (drawn[j] && shown.lines[i].second != shown.lines[j].second &&
                Overlaps(inks[i], inks[j], 2.0f))
                faults.push_back(name + ": '" + shown.lines[i].first->GetDisplayText().c_str() + "' (" +
                                 PathOf(shown.lines[i].second) + ") drawn over '" +
                                 shown.lines[j].first->GetDisplayText().c_str() + "' (" +
                                 PathOf(shown.lines[j].second) + ")");
        for (NuvUINode* button : shown.buttons)
            if (!IsInside(shown.lines[i].second, button->GetParent()) &&
                Overlaps(inks[i], ScreenRectOf(button), 2.0f))
                faults.push_back(name + ": '" + shown.lines[i].first->GetDisplayText().c_str() + "' (" +
                                 PathOf(shown.lines[i].second) + ") drawn over the button " + PathOf(button));
    }
    for (NuvUINode* button : shown.buttons) {
        const Rect r = ScreenRectOf(button);
        if (r.left < screen.left - 1.0f || r.top < screen.top - 1.0f || r.right > screen.right + 1.0f ||
            r.bottom > screen.bottom + 1.0f)
            faults.push_back(name + ": the button " + PathOf(button) + " reaches out of the screen");
    }
}

// Texts the game fills as it runs, at their longest: a player's name of the
// most characters the name field takes, scores, ranks and currency counts.
void FillRunningTexts(NuvUINode* node) {
    static const std::pair<const char*, const char*> kSamples[] = {
        {"ItemName", "Sorrel Skye-Mayfield"},
        {"ItemScore", "123,456"},
        {"ItemRank", "999"},
        {"Currency", "123,456"},
        {"PremiumCurrency", "1,005"},
        {"currency_text", "12,345"},
        {"premium_currency_text", "1,005"},
        {"CountdownText", "5"},
        {"PriceText", "12,345 coins"},
        {"ItemPriceText", "Acheter 12 345"},
        // The longest title and description an unlock shows on the rank-up popup.
        {"item_type_text", "Nouveau monde Monde de glace"},
        {"item_name_text", "[ID_PART_BODY_METAL_DESCRIPTION]"},
    };
    for (const auto& [tag, text] : kSamples) {
        NuvVector<NuvUINode*> nodes;
        node->GetChildrenWithTag(NuvString(tag), nodes);
        for (NuvUINode* found : nodes)
            if (auto* line = NuvCast<NuvUITextInterface>(found)) line->SetText(NuvString(text));
    }
}

// Texts the game picks among several as it runs (the results' line and best
// wish, the intro's flavour line, the loading tip): the node by name in its
// window, and every text it may show.
struct PickedText {
    const char* window;
    const char* node;
    std::vector<std::string> ids;
};

std::vector<PickedText> PickedTexts() {
    std::vector<PickedText> picks = {
        {"RootMenuWindow/ResultsWish", "spiel", {}},
        {"RootMenuWindow/GameLoading", "intro_text", {}},
        {"RootMenuWindow/LoadingScreen", "Description", {}},
        {"RootMenuWindow/ResultsWish", "best_wish", {}},
        {"RootMenuWindow/ResultsWish", "best_score", {"123,456"}},
        {"RootMenuWindow/ResultsGoals", "description", {}},
        {"RootNotificationWindow/AdPage", "offer_label", {}},
        {"RootNotificationWindow/NewsFeed", "loading", {"[ID_SOCIAL_LOADING]", "[ID_CONTENT_NOT_LOADED]"}},
        {"RootNotificationWindow/WebPage", "title", {"[ID_CONTENT_NOT_LOADED_TITLE]"}}};
    char id[48];
    for (int i = 1; i <= 7; ++i) {
        std::snprintf(id, sizeof(id), "[ID_RESULTS_SPIEL_%02d]", i);
        picks[0].ids.push_back(id);
    }
    for (int i = 1; i <= 14; ++i) {
        std::snprintf(id, sizeof(id), "[ID_INTRO_FLAVOUR_TEXT_%d]", i);
        picks[1].ids.push_back(id);
    }
    for (int i = 0; i < GetLoadingTipCount(); ++i) picks[2].ids.push_back(GetLoadingTipStringId(i).c_str());
    for (int i = 1; i <= 4; ++i) picks[3].ids.push_back("[ID_RESULTS_WISH_" + std::to_string(i) + "]");
    // The goals' longest descriptions, with a four-digit target.
    for (const char* goal : {"DASHCAVEENTRANCE_SINGLEPLAY", "DASHERUPTOR_SINGLEPLAY", "DASHGIANTS_SINGLEPLAY",
                             "DASHHANGINGSTARS_SINGLEPLAY", "DASHSTARS_SINGLEPLAY", "DASHSTARS_SINGLEWISH",
                             "JUMPHOOPS_SINGLEPLAY", "JUMPHOOPS_SINGLEWISH", "AIRTIME_SINGLEPLAY"}) {
        const std::string id = std::string("[ID_GOAL_") + goal + "_X_TITLE]";
        picks[5].ids.push_back(FormatTranslatedText(TranslatedText(id.c_str()), {"1,000"}).c_str());
    }
    // What an ad page offers, with the products an ad may sell.
    for (const char* offer : {"[ID_AD_OFFER_REWARD]", "[ID_AD_OFFER_REWARD_TAKEN]", "[ID_AD_OFFER_SWARM]"})
        picks[6].ids.push_back(FormatTranslatedText(TranslatedText(offer), {"1,000"}).c_str());
    picks[6].ids.push_back(TranslatedText("[ID_AD_OFFER_SWARM_JOINED]").c_str());
    for (const char* product : {"[ID_COINS_SMALL_NAME]", "[ID_COINS_HUGE_NAME]", "[ID_GEMS_LARGE_NAME]",
                                "[ID_COIN_DOUBLER_NAME]", "[ID_FEATURE_FOURTH_WISH_NAME]"})
        picks[6].ids.push_back(
            FormatTranslatedText(TranslatedText("[ID_AD_OFFER_PURCHASE]"), {TranslatedText(product)})
                .c_str());
    return picks;
}

// Parts of windows that the game shows only in some states, shown for the
// check as the game shows them: a wish's retry with its price, the retry and
// fourth-wish offers with the count-down, the friend just overtaken, a
// rank-up's part offered for coins, both of the store button's marks, a
// goal's NEW mark and skip button, the rank skip, the more-games page's
// back button and an ad page's offer.
const std::vector<std::pair<std::string, std::vector<const char*>>> kShownStates = {
    {"RootMenuWindow/ResultsWish",
     {"wish_list/wish_0/retry", "wish_list/wish_2/enabled", "wish_list/wish_3", "wish_list/wish_3/enabled",
      "friend_beaten"}},
    {"RootForegroundMenuWindow/PopupRankUp", {"frame/unlock_1/buttons", "frame/unlock_1/buttons/buy"}},
    {"RootMenuWindow/MainMenu", {"btn_store/new", "btn_store/main_icon_notification"}},
    {"RootMenuWindow/ResultsGoals", {"Goal0/incomplete/skip", "Goal0/incomplete/new", "skip_rank"}},
    {"RootNotificationWindow/WebPage", {"panel/btn_back"}},
    {"RootNotificationWindow/AdPage", {"btn_offer"}},
};

class LayoutGame : public zovtest::MenuWindowsGame {
public:
    std::vector<std::string> faults;
    std::set<std::string> checked;
    int covered = 0;
    int goalsFilled = 0;
    int popupsChecked = 0;
    int pagesChecked = 0;
    int listsChecked = 0;
    // The window size asked for (0: the game's own).
    int windowWidth = s_windowWidth, windowHeight = s_windowHeight;
    static inline int s_windowWidth = 0, s_windowHeight = 0;

    void Tick() override {
        QirApplication::Tick();
        if (m_done || !m_windowSystem || !m_flowControlManager) return;
        NuvFlowNode* active = m_flowControlManager->GetActiveNode();
        const std::string name = active ? active->GetName().c_str() : "";
        if (m_step == 0 && InMainFlow() && MenuShows() && m_frames == 0 && windowWidth > 0) {
            // The window at the size asked for; the windows lay out anew.
            SDL_SetWindowSize(NuvView::GetMain()->GetWindow(), windowWidth, windowHeight);
            m_frames = 1;
        } else if (m_step == 0 && InMainFlow() && MenuShows() && ++m_frames > 10 &&
                   (windowWidth <= 0 || m_parameters.m_framebufferWidth == windowWidth)) {
            CheckLoadedWindows();
            CheckPopups();
            CheckWindowsOverTheMenu();
            CheckGoalTexts();
            m_step = 2;
        } else if (m_step == 2) {
            if (!StepServerPages()) return;
            m_menuLua->RunString("ZovMenuStore(nil, nil)");
            m_step = 1;
            m_frames = 0;
        } else if (m_step == 1 && name != "StoreFlowNode") {
            CloseInterstitialOnTheWay();
        } else if (m_step == 1 && name == "StoreFlowNode" && ++m_frames > 30) {
            CheckLoadedWindows();
            m_step = 3;
            m_frames = 0;
        } else if (m_step == 3 && StepStoreLists()) {
            m_done = true;
            Quit();
        }
    }

private:
    // The window in the UI's drawing units (its pixels).
    Rect Screen() const {
        return {0.0f, 0.0f, float(m_parameters.m_framebufferWidth), float(m_parameters.m_framebufferHeight)};
    }

    void CheckLoadedWindows() {
        std::vector<std::string> unchecked;
        for (const std::string& name : BundleWindows())
            if (!checked.count(name)) unchecked.push_back(name);
        VisitWindows(unchecked, [&](const std::string& name, NuvUINode* root) {
            std::vector<NuvUINode*> shown;
            for (const auto& [windowName, paths] : kShownStates)
                for (const char* path : paths)
                    if (NuvUINode* part =
                            windowName == name ? root->GetChildByContext(NuvString(path)) : nullptr)
                        if (!part->IsVisible()) {
                            part->SetVisible(true);
                            shown.push_back(part);
                        }
            FillRunningTexts(root);
            m_windowSystem->LateUpdate();
            m_windowSystem->AutosizeTextNodeRecursive(root);
            m_windowSystem->LateUpdate();
            CheckTree(root, faults);
            CheckShown(name, root, Screen(), m_parameters.m_uiScaleX, faults);
            CheckPickedTexts(name, root);
            if (name == "RootMenuWindow/popup_leaderboards") CheckListOnOpaqueArt(name, root, "list", faults);
            for (NuvUINode* part : shown) part->SetVisible(false);
            checked.insert(name);
        });
    }

    // Each text a picked node may show, inside its frame at a readable size.
    void CheckPickedTexts(const std::string& name, NuvUINode* root) {
        for (const PickedText& pick : PickedTexts()) {
            if (name != pick.window) continue;
            NuvUINode* node = zovtest::FindNode(root, pick.node);
            auto* text = NuvCast<NuvUITextInterface>(node);
            if (!text) {
                faults.push_back(name + ": no text node " + pick.node);
                continue;
            }
            const bool wasVisible = node->IsVisible();
            node->SetVisible(true);
            for (const std::string& id : pick.ids) {
                text->SetText(NuvString(id.c_str()));
                m_windowSystem->LateUpdate();
                m_windowSystem->AutosizeTextNodeRecursive(root);
                m_windowSystem->LateUpdate();
                auto* block = NuvCast<NuvUITextBlock>(node);
                if (block && !block->AllLinesFit())
                    faults.push_back(name + ": " + pick.node + " '" + text->GetDisplayText().c_str() +
                                     "' is cut at its frame's height");
                const float size = NodeScale(node, m_parameters.m_uiScaleX);
                if (size < kSmallestReadableSize)
                    faults.push_back(name + ": " + pick.node + " '" + text->GetDisplayText().c_str() +
                                     "' drawn at " + std::to_string(int(size * 100.0f)) +
                                     " % of its font's size, below the smallest readable size");
                if (auto* line = NuvCast<NuvUITextLine>(node)) CheckTree(line, faults);
            }
            text->SetText(NuvString());
            node->SetVisible(wasVisible);
        }
    }

    // The pages the game fills from its own server as a player opens them, in
    // the game's language: the news page with a row for each item, the
    // more-games page and every promotion. One step a frame; true once every
    // page was checked.
    bool StepServerPages() {
        const int pages = 2 + ZovContentPages::PromotionCount();
        if (m_page >= pages) return true;
        const std::string page = m_page == 0   ? "the news page"
                                 : m_page == 1 ? "the more-games page"
                                               : "promotion " + std::to_string(m_page - 1);
        HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
        QirWebView* view = m_page == 1 ? (QirMoreGames::Get() ? QirMoreGames::Get()->GetView() : nullptr)
                                       : m_promotion.get();
        if (m_pageFrames++ == 0) {
            if (m_page == 0) {
                feed->InitializeNewsFeedVC();
            } else if (m_page == 1) {
                if (QirMoreGames::Get()) QirMoreGames::Get()->Show();
            } else {
                const std::string id = std::to_string(m_page - 1);
                m_promotion = std::make_unique<QirWebView>(NuvString(
                    (std::string(QirServiceEndpoints::GetBaseAddress().c_str()) + "/xpromo/" + id).c_str()));
                m_promotion->SetTextKeys(NuvString(("XPROMO_" + id).c_str()));
                m_promotion->Preload();
                m_promotion->Show();
            }
            return false;
        }
        QirWindow* window = m_windowSystem->GetNotificationWindow();
        NuvUINode* list =
            window ? window->GetRootNode()->GetFirstChildWithTag(NuvString("NewsFeedList")) : nullptr;
        const bool ready = m_page == 0 ? feed->IsPageShown() && !feed->IsLoading() && list &&
                                             !feed->GetItems().empty() &&
                                             list->GetNumChildren() == int(feed->GetItems().size())
                                       : view && view->IsVisible() && !view->IsLoading() && !view->HasError();
        if (!ready && m_pageFrames < 900) return false;
        if (!ready || !window) {
            faults.push_back(page + " did not show its server's content");
        } else {
            const std::string name = page + " (" + WindowNameOf(window) + ")";
            NuvUINode* root = window->GetRootNode();
            m_windowSystem->LateUpdate();
            CheckTree(root, faults);
            CheckShown(name, root, Screen(), m_parameters.m_uiScaleX, faults);
            CheckLinksAlike(name, root);
            ++pagesChecked;
        }
        if (m_page == 0) feed->DismissNewsFeedVC();
        if (view) view->Hide();
        m_promotion.reset();
        m_windowSystem->LateUpdate();
        ++m_page;
        m_pageFrames = 0;
        return false;
    }

    // The store's lists as a player opens them, a row for each product: one
    // step a frame; true once every list was checked.
    bool StepStoreLists() {
        struct List {
            const char* open;
            const char* window;
            const char* list;
        };
        static const List kLists[] = {
            {"ZovStoreToProducts()", "RootMenuWindow/StoreProducts", "ProductList"},
            {"ZovStoreToCurrency()", "RootMenuWindow/StoreCurrency", "ProductList"},
            {"ZovStoreToConsumables()", "RootMenuWindow/StoreConsumables", "ConsumablesList"},
            {"ZovStoreToMusic()", "RootMenuWindow/MusicStore", "MusicList"},
        };
        if (m_list >= int(std::size(kLists))) return true;
        const List& list = kLists[m_list];
        if (m_frames++ == 0) {
            m_menuLua->RunString(list.open);
            return false;
        }
        QirWindow* window = m_windowSystem->GetCurrentWindow();
        NuvUINode* rows = window && window == QirWindowSystem::FindWindow(list.window)
                              ? zovtest::FindNode(window->GetRootNode(), list.list)
                              : nullptr;
        if ((!rows || rows->GetNumChildren() == 0) && m_frames < 600) return false;
        if (!rows || rows->GetNumChildren() == 0) {
            faults.push_back(std::string(list.window) + ": no rows in " + list.list);
        } else {
            m_windowSystem->LateUpdate();
            CheckTree(window->GetRootNode(), faults);
            CheckShown(std::string(list.window) + " with its rows", window->GetRootNode(), Screen(),
                       m_parameters.m_uiScaleX, faults);
            ++listsChecked;
        }
        ++m_list;
        m_frames = 0;
        return false;
    }

    static std::string WindowNameOf(QirWindow* window) {
        return window && window->GetRootNode() ? window->GetRootNode()->GetNodeName().c_str() : "-";
    }

    // A page's link buttons show their words at one size.
    void CheckLinksAlike(const std::string& name, NuvUINode* root) {
        float size = 0.0f;
        std::string first;
        for (int i = 0; i < QirWebView::kMaxLinks; ++i) {
            auto* label = NuvCast<NuvUITextLine>(
                root->GetFirstChildWithTag(NuvString(("WebPageLinkText" + std::to_string(i)).c_str())));
            if (!label || !label->GetParent() || !label->GetParent()->GetParent() ||
                !label->GetParent()->GetParent()->IsVisible())
                continue;
            const float drawn = DrawnSize(label, m_parameters.m_uiScaleX);
            if (first.empty()) {
                size = drawn;
                first = label->GetDisplayText().c_str();
            } else if (std::fabs(drawn - size) > 0.005f) {
                faults.push_back(name + ": '" + label->GetDisplayText().c_str() + "' drawn at " +
                                 std::to_string(int(drawn * 100.0f)) + " %, '" + first + "' at " +
                                 std::to_string(int(size * 100.0f)) + " %");
            }
        }
    }

    // Each popup as launched, over the menu.
    void CheckPopups() {
        for (const std::string& name : BundlePopups()) {
            NuvUINode* popup = m_windowSystem->LaunchPopUp(name.c_str());
            if (!popup) {
                faults.push_back("popup " + name + " did not launch");
                continue;
            }
            m_windowSystem->LateUpdate();
            popup->SetVisible(true);
            m_windowSystem->AutosizeTextNodeRecursive(popup);
            m_windowSystem->LateUpdate();
            CheckTree(popup, faults);
            CheckShown("popup " + name, popup, Screen(), m_parameters.m_uiScaleX, faults);
            m_windowSystem->DismissPopUp(name.c_str());
            m_windowSystem->LateUpdate();
            ++popupsChecked;
        }
    }

    void CheckWindowsOverTheMenu() {
        QirWindow* menu = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
        if (!menu) {
            faults.push_back("no main menu");
            return;
        }
        std::vector<std::string> over;
        for (const std::string& name : BundleWindows())
            // The continue offer and the ad page are whole screens over the game.
            if (name.rfind("RootMenuWindow/", 0) != 0 && name != "RootForegroundMenuWindow/GameContinue" &&
                name != "RootNotificationWindow/AdPage")
                over.push_back(name);
        VisitWindows(over, [&](const std::string& name, NuvUINode* root) {
            CheckCovers(name, root, menu->GetRootNode(), faults);
            ++covered;
        });
    }

    // Every micro-goal dealt into the first goal card, filled, then completed
    // (a skip), which fills the game window's goal notice.
    void CheckGoalTexts() {
        GameProfile* profile = AppGameProfile();
        QirMicroGoalsManager* goals = profile ? profile->GetMicroGoalsManager() : nullptr;
        QirWindow* screen = QirWindowSystem::FindWindow("RootMenuWindow/ResultsGoals");
        QirWindow* game = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
        NuvUINode* card = screen ? screen->GetRootNode()->GetFirstChildWithTag(NuvString("Goal0")) : nullptr;
        NuvUINode* notice =
            game ? game->GetRootNode()->GetFirstChildWithTag(NuvString("Microgoals")) : nullptr;
        if (!goals || !card || !notice) {
            faults.push_back("no micro-goals, goal card or goal notice");
            return;
        }
        for (const std::string& id : MicroGoalIds()) {
            goals->AssignGoal(std::stoi(id), 0);
            if (!goals->GetGoal(0)) {
                faults.push_back("micro-goal " + id + " was not dealt");
                continue;
            }
            FillGoalCard(card);
            const std::string sentence = TextOf(zovtest::FindShown(card, "description"));
            goals->CompleteGoal(0);
            m_windowSystem->LateUpdate();
            std::vector<std::string> found;
            CheckTree(card, found);
            CheckTree(notice, found);
            const std::string noticed = TextOf(zovtest::FindShown(notice, "Text_Complete"));
            if (sentence.empty() || noticed != sentence)
                found.push_back("the card says '" + sentence + "', the notice '" + noticed + "'");
            for (const std::string& fault : found) faults.push_back("micro-goal " + id + ": " + fault);
            ++goalsFilled;
        }
        goals->RefillSlots();
    }

    int m_step = 0;
    int m_frames = 0;
    bool m_done = false;
    int m_page = 0;
    int m_list = 0;
    int m_pageFrames = 0;
    std::unique_ptr<QirWebView> m_promotion;
};

}  // namespace

struct LayoutCase {
    const char* language;
    int width, height;  // the window; 0: the game's own size
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.language;
    if (c.width > 0) *out << " in a " << c.width << " x " << c.height << " window";
}

class BundleLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BundleLayoutTest, EveryTextFitsAndEveryPopupCovers) {
    const std::vector<std::string> windows = BundleWindows();
    ASSERT_GT(windows.size(), 30u);
    setenv("LANG", GetParam().language, 1);
    setenv("LC_ALL", GetParam().language, 1);
    LayoutGame::s_windowWidth = GetParam().width;
    LayoutGame::s_windowHeight = GetParam().height;
    std::vector<std::string> faults;
    std::set<std::string> checked;
    int covered = 0;
    int goalsFilled = 0;
    int popups = 0;
    int pages = 0;
    int lists = 0;
    const int status = zovtest::RunGameInProcess<LayoutGame>("layout", 6000, [&](LayoutGame& game) {
        faults = game.faults;
        checked = game.checked;
        covered = game.covered;
        goalsFilled = game.goalsFilled;
        popups = game.popupsChecked;
        pages = game.pagesChecked;
        lists = game.listsChecked;
    });
    unsetenv("LANG");
    unsetenv("LC_ALL");
    EXPECT_EQ(0, status);
    for (const std::string& name : windows)
        if (name.find("Splash") == std::string::npos) {
            EXPECT_TRUE(checked.count(name)) << name << " not laid out";
        }
    EXPECT_GT(covered, 15) << "windows shown over the menu";
    EXPECT_EQ(goalsFilled, int(MicroGoalIds().size())) << "micro-goals filled in";
    EXPECT_GT(goalsFilled, 20);
    EXPECT_EQ(popups, int(BundlePopups().size()));
    EXPECT_GT(popups, 10);
    EXPECT_EQ(pages, 2 + ZovContentPages::PromotionCount()) << "pages from the game's server";
    EXPECT_EQ(lists, 4) << "store lists with their rows";
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// The window may take any size: a narrow one (taller than 4:3) moves the
// windows' edges apart the most.
INSTANTIATE_TEST_SUITE_P(Languages, BundleLayoutTest,
                         ::testing::Values(LayoutCase{"en_GB.UTF-8", 0, 0}, LayoutCase{"fr_FR.UTF-8", 0, 0},
                                           LayoutCase{"de_DE.UTF-8", 0, 0},
                                           LayoutCase{"de_DE.UTF-8", 640, 720}));
