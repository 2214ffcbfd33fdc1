/*
 * Reads the customisation table into a map keyed by product id and answers lookups by id, slot or
 * team. Allocate picks the asset quality from the console settings and passes it to LoadParts,
 * which replaces the map's contents with the records of the file. The finders return pointers into
 * that map, so a pointer lasts until the next load, Deallocate or the end of the resource. The
 * last function registers this resource and the ribbon one, so that both can be created from a
 * name and a path.
 */
#include "CustomisationResource.h"

#include <algorithm>

#include "CustomisationResourceRibbon.h"
#include "ProgressionDataFile.h"
#include "QirApplication.h"
#include "QirConsoleSettings.h"

// The position of a name is its CustomisationStat value, since LoadParts fills stats[i] from name
// i. "unicorn_gear_2_period" stands at 9, which is STAT_GEAR_0_PERIOD (7) plus gear 2. A name
// added or moved here needs the same change in the enum.
const char* const kCustomisationStatNames[STAT_COUNT] = {"unicorn_jump_velocity_y",
                                                         "unicorn_dash_length_time",
                                                         "unicorn_gravity",
                                                         "unicorn_jump_input_window_length",
                                                         "unicorn_dash_cooldown_period_1",
                                                         "unicorn_dash_cooldown_period_2",
                                                         "unicorn_dash_cooldown_period_3",
                                                         "unicorn_gear_0_period",
                                                         "unicorn_gear_1_period",
                                                         "unicorn_gear_2_period",
                                                         "unicorn_gear_3_period",
                                                         "unicorn_gear_4_period",
                                                         "unicorn_gear_0_velocity",
                                                         "unicorn_gear_1_velocity",
                                                         "unicorn_gear_2_velocity",
                                                         "unicorn_gear_3_velocity",
                                                         "unicorn_gear_4_velocity",
                                                         "unicorn_flight_velocity_max_y",
                                                         "unicorn_flight_acceleration_y",
                                                         "unicorn_num_gears",
                                                         "unicorn_num_jumps",
                                                         "redline_0",
                                                         "redline_1",
                                                         "redline_2",
                                                         "redline_3",
                                                         "redline_4"};

// "Music" gives 5, which is outside the slots counted by kCustomisationSlotCount (5, so 0 to 4).
// An array of that size must not be indexed by this result without a range check, and neither by
// the -1 of an unknown name.
int GetCustomisationSlotIndex(const NuvString& type) {
    static const char* const kTypes[] = {"Body", "Horn", "Trail", "Mane", "Wings", "Music"};
    for (int i = 0; i < 6; ++i) {
        if (type == kTypes[i]) return i;
    }
    return -1;
}

CustomisationResource::CustomisationResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path) {}

CustomisationResource::~CustomisationResource() = default;

bool CustomisationResource::Allocate(int, int) {
    // Stays true when there is no application or it has no console settings.
    bool high = true;
    if (QirApplication* application = QirApplication::Get()) {
        if (application->m_consoleSettings)
            high = application->m_consoleSettings->GetQuality() == QirConsoleSettings::QUALITY_HIGH;
    }
    return LoadParts(m_path, high);
}

bool CustomisationResource::LoadParts(const NuvFilePath& path, bool highCapability) {
    // The old parts go before the file is read, so a failed read does not bring them back, and
    // pointers handed out earlier are invalid from here on.
    m_parts.clear();
    int index = 0;
    return ReadProgressionRecords(path, "CustomisationResource", [&](const NuvParseTreeNode& node) {
        CustomisationPart part;
        part.productId = node.GetAttributeString("product_id");
        // An unknown type text gives -1. The part is still stored and FindPart returns it, but a
        // search for one of the slots passes it over.
        part.type = GetCustomisationSlotIndex(node.GetAttributeString("type"));
        if (highCapability) {
            // The replacement works on a std::string copy: "characters\body_camp" becomes
            // "characters/body_camp". The low name below is taken as written.
            std::string asset(node.GetAttributeString("asset_name").c_str());
            std::replace(asset.begin(), asset.end(), '\\', '/');
            part.asset = asset.c_str();
        } else {
            part.asset = node.GetAttributeString("asset_name_low");
        }
        part.themePack = node.GetAttributeString("theme_pack");
        part.mesh = node.GetAttributeString("mesh");
        // Counts records read, not parts kept, so a record that later loses its place to a
        // duplicate has still used up a number.
        part.index = index++;
        part.hiTexture = node.GetAttributeString("hi_texture");
        part.loTexture = node.GetAttributeString("lo_texture");
        part.team = node.GetAttributeString("team");
        // Keeps the record's attributes as text too, those with a field of their own included, so
        // that other code can look one up by name. If a name comes twice, the later value stays.
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            const NuvParseTreeAttribute& attribute = node.GetAttributeAt(i);
            part.attributes[attribute.name] = NuvString(attribute.value);
        }
        part.resourceName = node.GetAttributeString("resource_name");
        part.particlesName = node.GetAttributeString("particles_name");
        part.setBonusOnly = IsProgressionTrueText(node.GetAttributeString("set_bonus_only"));
        for (int i = 0; i < STAT_COUNT; ++i)
            part.stats[i] = node.GetAttributeFloat(kCustomisationStatNames[i]);
        // A repeated product id replaces the earlier part as a whole: if records 0 and 3 share an
        // id, one part with index 3 remains.
        m_parts[part.productId] = part;
    });
}

void CustomisationResource::Deallocate() {
    m_parts.clear();
}

// Null when the id is not in the table. The pointer refers to the map's own element.
const CustomisationPart* CustomisationResource::FindPart(const NuvString& productId) const {
    auto found = m_parts.find(productId);
    return found == m_parts.end() ? nullptr : &found->second;
}

// "First" follows the map's order, by product id and not by place in the file: "body_a" at index 5
// is found before "body_b" at index 0.
const CustomisationPart* CustomisationResource::FindFirstPartOfType(int type) const {
    for (const auto& entry : m_parts) {
        if (entry.second.type == type) return &entry.second;
    }
    return nullptr;
}

// Where several parts fit, the one with the lowest product id wins. An empty team is compared like
// any other text, so it finds a part whose team is empty.
const CustomisationPart* CustomisationResource::FindTeamPart(int type, const NuvString& team) const {
    for (const auto& entry : m_parts) {
        if (entry.second.type == type && entry.second.team == team) return &entry.second;
    }
    return nullptr;
}

// Does not clear the vector first, so a caller can gather several types in one list by calling it
// again.
void CustomisationResource::GetPartsOfType(int type, std::vector<const CustomisationPart*>& parts) const {
    for (const auto& entry : m_parts) {
        if (entry.second.type == type) parts.push_back(&entry.second);
    }
}

// Both types share one specification text, as both are built from a name and a path.
void RegisterCustomisationResourceTypes() {
    const char* const spec =
        "name*,String,The internal name of the resource|path*,String,The file path to the customisations "
        "resource";
    RegisterProgressionResourceType("CustomisationResource", "Customisation resource",
                                    new ProgressionFileResourceInstancer<CustomisationResource>(
                                        0, "CustomisationResourceInstancer", spec));
    RegisterProgressionResourceType("CustomisationResourceRibbon", "Customisation resource ribbon",
                                    new ProgressionFileResourceInstancer<CustomisationResourceRibbon>(
                                        0, "CustomisationResourceRibbonInstancer", spec));
}
