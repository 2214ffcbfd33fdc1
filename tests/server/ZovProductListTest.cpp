// The store's product list the server serves: every product the game ships,
// in its order, then the server's own offers, each with the members a server
// decides and none of a player's.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvStreamMemory.h"
#include "ZovProductList.h"
#include "ZovTestSupport.h"

namespace {

struct Catalogue {
    explicit Catalogue(std::string text) : json(std::move(text)) {
        NuvStreamMemory stream(json.data(), json.size(), json.size(), -1);
        tree.Parse(&NuvJSONFlexParser::Parse, &stream);
    }
    const NuvDataTree& Products() const { return tree.FindChild(NuvString("products")); }
    const NuvDataTree* Find(const std::string& id) const {
        for (size_t i = 0; i < Products().GetChildCount(); ++i)
            if (Products().GetChild(i).FindChild(NuvString("product_id")).GetValueView() == id)
                return &Products().GetChild(i);
        return nullptr;
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (size_t i = 0; i < Products().GetChildCount(); ++i)
            ids.emplace_back(Products().GetChild(i).FindChild(NuvString("product_id")).GetValueView());
        return ids;
    }
    std::string json;
    NuvDataTreeListener tree{0};
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(ProductList, ListsWhatShipsThenTheServersOffersWithTheServersMembersOnly) {
    const Catalogue shipped(ReadText(zovtest::SourcePath("data/definitions/product_catalogue.json")));
    const Catalogue served(ZovProductList::Document());
    ASSERT_GT(shipped.Products().GetChildCount(), 40u);
    EXPECT_EQ(std::string(ZovProductList::ShippedCatalogue()), shipped.json) << "the build's copy is stale";

    std::vector<std::string> ids = shipped.Ids();
    ids.push_back("coin_promo_1");
    EXPECT_EQ(served.Ids(), ids);

    // A shipped product's record: each server member as shipped, nothing else.
    for (size_t i = 0; i < shipped.Products().GetChildCount(); ++i) {
        const NuvDataTree& record = shipped.Products().GetChild(i);
        const std::string id(record.FindChild(NuvString("product_id")).GetValueView());
        const NuvDataTree* listed = served.Find(id);
        ASSERT_NE(listed, nullptr) << id;
        size_t kept = 0;
        for (size_t m = 0; m < record.GetChildCount(); ++m) {
            const NuvDataTree& member = record.GetChild(m);
            const NuvDataTree& value = listed->FindChild(member.GetName());
            if (!ZovProductList::IsServerMember(member.GetNameView())) {
                EXPECT_FALSE(value.IsValid()) << id << " " << member.GetNameView();
                continue;
            }
            ++kept;
            EXPECT_EQ(value.GetValueView(), member.GetValueView()) << id << " " << member.GetNameView();
        }
        EXPECT_EQ(listed->GetChildCount(), kept) << id;
    }
    // What a player owns, fetched, saw or was told by the App Store is his.
    for (const char* member :
         {"is_unlocked", "is_downloaded", "is_new", "payload_timestamp", "localised_price_string",
          "currency_value", "currency_code", "is_discontinued"})
        EXPECT_FALSE(ZovProductList::IsServerMember(member)) << member;

    // The server's offer is a whole record, as a shipped coin pack's.
    auto members = [](const NuvDataTree* record) {
        std::set<std::string> names;
        for (size_t m = 0; record && m < record->GetChildCount(); ++m) {
            names.insert(std::string(record->GetChild(m).GetNameView()));
            EXPECT_EQ(record->GetChild(m).GetKind(), NuvDataTree::KIND_VALUE);
        }
        return names;
    };
    EXPECT_EQ(members(served.Find("coin_promo_1")), members(served.Find("coin_pack_1")));
}
