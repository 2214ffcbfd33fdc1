// The announcement of a claimed reward: the items the backend granted, and a
// list of named references that the rewards service leaves empty.
#pragma once

#include <memory>

#include "NuvString.h"
#include "NuvVector.h"
#include "VantryRewardItem.h"

struct VantryRewardResult {
    struct Reference {
        NuvString name;
        std::shared_ptr<void> first;
        std::shared_ptr<void> second;
    };

    NuvVector<VantryRewardItem> items;
    NuvVector<Reference> references;
};
