#pragma once
// The unicorn's customisation parts, one record per child element of the
// file, keyed and ordered by product id. A part fills one slot (0 body,
// 1 horn, 2 trail, 3 mane, 4 wings) and carries 26 stat values that the
// customisation manager sums over the chosen parts.
//
//   <Customisations>
//     <Part product_id="body_camp" type="Body" asset_name="characters\body_camp"
//           theme_pack="camp" team="camp" unicorn_jump_velocity_y="20" .../>
//   </Customisations>
//
// Found by the game profile under the global name "customisations".

#include <map>
#include <vector>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

enum CustomisationSlot { SLOT_BODY = 0, SLOT_HORN = 1, SLOT_TRAIL = 2, SLOT_MANE = 3, SLOT_WINGS = 4 };
constexpr int kCustomisationSlotCount = 5;

// The 26 stats, in the order of their attribute names (kCustomisationStatNames).
enum CustomisationStat {
    STAT_JUMP_VELOCITY_Y = 0,
    STAT_DASH_LENGTH_TIME = 1,
    STAT_GRAVITY = 2,
    STAT_JUMP_INPUT_WINDOW_LENGTH = 3,
    STAT_DASH_COOLDOWN_PERIOD_1 = 4,
    STAT_GEAR_0_PERIOD = 7,
    STAT_GEAR_0_VELOCITY = 12,
    STAT_FLIGHT_VELOCITY_MAX_Y = 17,
    STAT_FLIGHT_ACCELERATION_Y = 18,
    STAT_NUM_GEARS = 19,
    STAT_NUM_JUMPS = 20,
    STAT_REDLINE_0 = 21,
    STAT_COUNT = 26
};
extern const char* const kCustomisationStatNames[STAT_COUNT];

// "Body" 0, "Horn" 1, "Trail" 2, "Mane" 3, "Wings" 4, "Music" 5, else -1.
int GetCustomisationSlotIndex(const NuvString& type);

struct CustomisationPart {
    NuvString productId;
    int type = -1;
    NuvString asset;  // "asset_name" (slashes forward) on high devices, else "asset_name_low"
    NuvString themePack;
    NuvString mesh;  // "ribbon": the mane is drawn as a ribbon
    int index = 0;   // position in the file
    NuvString hiTexture;
    NuvString loTexture;
    NuvString team;  // "camp", "metal" or empty
    std::map<std::string, NuvString> attributes;
    NuvString resourceName;
    NuvString particlesName;
    bool setBonusOnly = false;
    float stats[STAT_COUNT] = {};
};

class CustomisationResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(CustomisationResource, NuvResourceBase)

    CustomisationResource(int heap, const char* name, const char* path);
    ~CustomisationResource() override;

    // False when the file cannot be read. The asset of each part follows the
    // console settings' quality (high when there are none).
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;
    // The same from a file of the caller's, choosing assets for the given
    // device class (true: high).
    bool LoadParts(const NuvFilePath& path, bool highCapability);

    const CustomisationPart* FindPart(const NuvString& productId) const;
    const CustomisationPart* FindFirstPartOfType(int type) const;
    const CustomisationPart* FindTeamPart(int type, const NuvString& team) const;
    // Appends every part of the type in product-id order.
    void GetPartsOfType(int type, std::vector<const CustomisationPart*>& parts) const;
    int GetCount() const { return int(m_parts.size()); }

private:
    struct IdLess {
        bool operator()(const NuvString& a, const NuvString& b) const { return a.view() < b.view(); }
    };
    NuvFilePath m_path;
    std::map<NuvString, CustomisationPart, IdLess> m_parts;
};

// Registers "CustomisationResource" ("Customisation resource") and
// "CustomisationResourceRibbon" ("Customisation resource ribbon") with their
// instancers.
void RegisterCustomisationResourceTypes();
