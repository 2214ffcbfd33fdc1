// The share of a case table a program run plays (ZOV_CASE_SHARE): a share
// keeps every n-th case from its own; a value the build could not have meant
// keeps none and says what it held, instead of playing the whole table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseShare.h"

TEST(CaseShare, KeepsItsShareOrSaysTheValueIsMalformed) {
    struct Case {
        const char* text;
        std::vector<int> kept;  // of the cases 0..6
    };
    const Case cases[] = {
        {nullptr, {0, 1, 2, 3, 4, 5, 6}},
        {"", {0, 1, 2, 3, 4, 5, 6}},
        {"0/1", {0, 1, 2, 3, 4, 5, 6}},
        {"0/2", {0, 2, 4, 6}},
        {"1/2", {1, 3, 5}},
        {"2/3", {2, 5}},
        {"2/2", {}},
        {"1/0", {}},
        {"1of2", {}},
        {"1/2x", {}},
        {"1/", {}},
        {"/2", {}},
        {"-1/2", {}},
        {"1/-2", {}},
        {" 1/2", {}},
        {"1/ 2", {}},
        {"x", {}},
    };
    for (const Case& c : cases) {
        const std::string text = c.text ? c.text : "(unset)";
        SCOPED_TRACE(text);
        const zovtest::CaseShare share = zovtest::CaseShare::Parse(c.text);
        std::vector<int> table = {0, 1, 2, 3, 4, 5, 6};
        share.Keep(table);
        EXPECT_EQ(table, c.kept);
        if (c.kept.empty()) {
            EXPECT_NE(share.fault.find(text), std::string::npos) << share.fault;
        } else {
            EXPECT_EQ(share.fault, "");
        }
    }
}
