// A program that plays a table of cases in one game can play a share of them:
// ZOV_CASE_SHARE="i/n" keeps the cases whose place in the table is i modulo n
// (the build registers one CTest entry a share, so a long table spreads over
// the machine's cores and each share has its own hang guard). Unset, every
// case is played. The cases of one share still play one after another in one
// game, so what one case leaves behind still meets the next. A malformed value
// is said on stderr and keeps no case: the program fails on it rather than
// playing the whole table in every share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zovtest {

struct CaseShare {
    size_t index = 0;
    size_t count = 1;
    // Set when ZOV_CASE_SHARE is malformed: says what it held. Such a share
    // keeps no case (the program asserts on it instead of playing them all).
    std::string fault;

    // "i/n" (decimal digits only) with i below n; unset or empty, the whole table.
    static CaseShare Parse(const char* text) {
        CaseShare share;
        if (!text || !*text) return share;
        const char* at = text;
        unsigned long index = 0, count = 0;
        if (ReadNumber(at, index) && *at++ == '/' && ReadNumber(at, count) && *at == '\0' && index < count) {
            share.index = index;
            share.count = count;
            return share;
        }
        share.fault = std::string("ZOV_CASE_SHARE=\"") + text + "\" is not i/n with i below n";
        return share;
    }
    static CaseShare FromEnvironment() {
        CaseShare share = Parse(std::getenv("ZOV_CASE_SHARE"));
        if (!share.fault.empty()) std::fprintf(stderr, "%s: no case is played\n", share.fault.c_str());
        return share;
    }
    std::string Describe() const { return std::to_string(index) + "/" + std::to_string(count); }

    // Reads the digits at `at` and moves past them; false when none are there.
    static bool ReadNumber(const char*& at, unsigned long& value) {
        if (*at < '0' || *at > '9') return false;
        char* end = nullptr;
        value = std::strtoul(at, &end, 10);
        at = end;
        return true;
    }

    // Keeps this share's cases of the table, in their order.
    template <class Case>
    void Keep(std::vector<Case>& cases) const {
        std::vector<Case> kept;
        for (size_t i = 0; fault.empty() && i < cases.size(); ++i)
            if (i % count == index) kept.push_back(cases[i]);
        cases.swap(kept);
    }
};

}  // namespace zovtest
