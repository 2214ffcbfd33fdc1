// The named texts that make up the user's synchronised game state, in the
// order their owners added them.
#pragma once

#include <utility>

#include "NuvString.h"
#include "NuvVector.h"

class VantryUserState {
public:
    virtual ~VantryUserState() = default;

    void Add(const NuvString& key, const NuvString& value) { m_pairs.emplace_back(key, value); }
    const NuvVector<std::pair<NuvString, NuvString>>& GetPairs() const { return m_pairs; }

private:
    NuvVector<std::pair<NuvString, NuvString>> m_pairs;
};
