/*
 * Fills the ad settings from a bundled document and answers lookups by placement or moment. Load
 * starts from the built-in defaults and overwrites what the document names; GetFill, GetOffer and
 * IsSwarmMoment then just read the fields. The registered screen is kept apart from the settings,
 * in a plain global that the ad code reaches through NuvSandboxAdScreen::Get.
 */
#include "NuvSandboxAdConfig.h"

#include <cstdlib>

#include "NuvDataTree.h"
#include "NuvLog.h"
#include "NuvSandboxStoreConfig.h"

namespace {

NuvSandboxAdScreen* g_screen = nullptr;

// Words are matched exactly; an empty or unknown one gives the fallback.
NuvSandboxAdConfig::Fill ParseFill(const NuvString& text, NuvSandboxAdConfig::Fill fallback) {
    if (text == "fill") return NuvSandboxAdConfig::FILL;
    if (text == "no_fill") return NuvSandboxAdConfig::NO_FILL;
    if (text == "error") return NuvSandboxAdConfig::FILL_ERROR;
    return fallback;
}

// An empty value leaves out as it was. Text that is no number becomes 0, as strtof gives.
void ReadSeconds(const NuvDataTree& node, const char* name, float& out) {
    const NuvString text = node.FindChild(NuvString(name)).GetValue();
    if (!text.empty()) out = std::strtof(text.c_str(), nullptr);
}

}  // namespace

// Resets the fields first, so a second call keeps nothing from the previous document and a failed
// read leaves the defaults.
void NuvSandboxAdConfig::Load() {
    *this = NuvSandboxAdConfig();
    NuvDataTreeListener tree;
    if (!NuvSandboxStoreConfig::ReadDocument(kPath, tree)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxAdConfig: no %s, every ad fills", kPath);
        return;
    }
    const NuvDataTree& interstitials = tree.FindChild(NuvString("interstitials"));
    ReadSeconds(interstitials, "load_seconds", loadSeconds);
    ReadSeconds(interstitials, "close_after_seconds", closeAfterSeconds);
    // Must be read before the placements, which fall back to it: with "no_fill" here, a placement
    // with an unknown word is NO_FILL too.
    defaultFill = ParseFill(interstitials.FindChild(NuvString("default")).GetValue(), FILL);
    const NuvDataTree& list = interstitials.FindChild(NuvString("placements"));
    for (size_t i = 0; i < list.GetChildCount(); ++i)
        placements[std::string(list.GetChild(i).GetNameView())] =
            ParseFill(list.GetChild(i).GetValue(), defaultFill);
    const NuvDataTree& offerList = interstitials.FindChild(NuvString("offers"));
    for (size_t i = 0; i < offerList.GetChildCount(); ++i) {
        const NuvString kind = offerList.GetChild(i).GetValue();
        const Offer offer = kind == "reward"     ? OFFER_REWARD
                            : kind == "purchase" ? OFFER_PURCHASE
                                                 : OFFER_NONE;
        // An empty kind quietly means no offer; other unknown words are logged and stored as
        // OFFER_NONE.
        if (offer == OFFER_NONE && !kind.empty())
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvSandboxAdConfig: unknown offer \"%s\", none made",
                   kind.c_str());
        placementOffers[std::string(offerList.GetChild(i).GetNameView())] = offer;
    }
    const NuvDataTree& reward = interstitials.FindChild(NuvString("reward"));
    rewardName = reward.FindChild(NuvString("name")).GetValue();
    reward.FindChild(NuvString("quantity")).GetInt(rewardQuantity);
    purchaseProduct =
        interstitials.FindChild(NuvString("purchase")).FindChild(NuvString("product")).GetValue();
    const NuvDataTree& momentList = tree.FindChild(NuvString("moments"));
    for (size_t i = 0; i < momentList.GetChildCount(); ++i) {
        const NuvDataTree& entry = momentList.GetChild(i);
        Moment moment;
        moment.content = entry.FindChild(NuvString("content")).GetValue();
        entry.FindChild(NuvString("quantity")).GetInt(moment.quantity);
        // A later entry of the same name replaces the earlier one.
        moments[std::string(entry.GetNameView())] = moment;
    }
    const NuvDataTree& swarm = tree.FindChild(NuvString("swarm"));
    swarmMoment = swarm.FindChild(NuvString("moment")).GetValue();
    swarmOfferedBy = swarm.FindChild(NuvString("offered_by")).GetValue();
    const NuvDataTree& video = tree.FindChild(NuvString("video"));
    // Goes through a local so that a value GetBool rejects leaves videoOffers as it was.
    bool offers = true;
    if (video.FindChild(NuvString("offers")).GetBool(offers)) videoOffers = offers;
    ReadSeconds(video, "offer_seconds", offerSeconds);
    ReadSeconds(video, "play_seconds", playSeconds);
}

NuvSandboxAdConfig::Fill NuvSandboxAdConfig::GetFill(const NuvString& placement) const {
    auto it = placements.find(std::string(placement.c_str()));
    return it == placements.end() ? defaultFill : it->second;
}

// Unlike fills, offers have no default to configure: an unlisted placement offers nothing.
NuvSandboxAdConfig::Offer NuvSandboxAdConfig::GetOffer(const NuvString& placement) const {
    auto it = placementOffers.find(std::string(placement.c_str()));
    return it == placementOffers.end() ? OFFER_NONE : it->second;
}

bool NuvSandboxAdConfig::IsSwarmMoment(const NuvString& momentId) const {
    // An empty swarmMoment means no swarm, so an empty id must not match it.
    return !swarmMoment.empty() && momentId == swarmMoment;
}

NuvSandboxAdScreen* NuvSandboxAdScreen::Get() {
    return g_screen;
}

// Takes no ownership. The pointer stays until the next Set, so it must be replaced or set to null
// before the screen is destroyed.
void NuvSandboxAdScreen::Set(NuvSandboxAdScreen* screen) {
    g_screen = screen;
}
