// One item the backend granted with a reward.
#pragma once

#include <cstdint>
#include <memory>

#include "NuvDataTree.h"

struct VantryRewardItem {
    int64_t type = 0;
    int64_t amount = 0;
    std::shared_ptr<NuvDataTree> data;  // empty when the item has none
};
