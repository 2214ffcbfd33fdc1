// A program that plays a table of cases in one game can play a share of them:
// ZOV_CASE_SHARE="i/n" keeps the cases whose place in the table is i modulo n
// (the build registers one CTest entry a share, so a long table spreads over
// the machine's cores and each share has its own hang guard). Unset, every
// case is played. The cases of one share still play one after another in one
// game, so what one case leaves behind still meets the next.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zovtest {

struct CaseShare {
    size_t index = 0;
    size_t count = 1;

    static CaseShare FromEnvironment() {
        CaseShare share;
        const char* text = std::getenv("ZOV_CASE_SHARE");
        unsigned index = 0, count = 0;
        if (text && std::sscanf(text, "%u/%u", &index, &count) == 2 && count > 0 && index < count) {
            share.index = index;
            share.count = count;
        }
        return share;
    }
    std::string Describe() const { return std::to_string(index) + "/" + std::to_string(count); }

    // Keeps this share's cases of the table, in their order.
    template <class Case>
    void Keep(std::vector<Case>& cases) const {
        std::vector<Case> kept;
        for (size_t i = 0; i < cases.size(); ++i)
            if (i % count == index) kept.push_back(cases[i]);
        cases.swap(kept);
    }
};

}  // namespace zovtest
