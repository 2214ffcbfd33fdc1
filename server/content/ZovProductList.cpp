/*
 * Builds the product list by parsing two catalogue texts and writing their records out again,
 * reduced to an allow-list of members. Document() passes first the shipped catalogue and then the
 * server's own offers through AppendRecords, which adds to one growing JSON text. Both passes
 * share the set of ids already listed, so a product in the shipped catalogue wins over an offer
 * with the same id. A member added to either text stays out of the list until its name is also in
 * kServerMembers.
 */
#include "ZovProductList.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvStreamMemory.h"

namespace {

// The members a server decides, as the catalogue file names them.
constexpr std::string_view kServerMembers[] = {"product_id",
                                               "has_payload",
                                               "is_in_bundle",
                                               "payload_destination_path",
                                               "server_payload_timestamp",
                                               "is_download_only",
                                               "has_store_payload",
                                               "store_payload_server_path",
                                               "store_payload_destination_path",
                                               "store_payload_md5",
                                               "is_consumable",
                                               "payload_server_path",
                                               "payload_md5",
                                               "type",
                                               "category",
                                               "category_sort_order",
                                               "name_string",
                                               "description_string",
                                               "additional_description_string",
                                               "unlock_prerequisite",
                                               "cost_currency",
                                               "cost_iap",
                                               "itunes_product_id",
                                               "payload_currency_value",
                                               "payload_unlock_1",
                                               "payload_unlock_2",
                                               "payload_unlock_3",
                                               "payload_unlock_4",
                                               "payload_unlock_5",
                                               "image_resource_name",
                                               "resourceset_name",
                                               "resourceset_path",
                                               "game_resourceset_name",
                                               "game_resourceset_path"};

// Offers the server makes beyond the shipped catalogue. A game first meets
// them here, so its store marks them new until their category is opened.
// Their texts, store art and App Store price ship with the game.
const char* const kServerOffers = R"({"products":[
{"product_id":"coin_promo_1","has_payload":"false","is_in_bundle":"false","payload_destination_path":"",
"server_payload_timestamp":"0","is_download_only":"false","has_store_payload":"true",
"store_payload_server_path":"bundle:sandbox/content/store_coin_promo_1.pak",
"store_payload_destination_path":"store/coin_promo_1","store_payload_md5":"b23c9723189aed6dc89ca2c428c2df10",
"is_consumable":"true","type":"CoinPromo","category":"coins","category_sort_order":"0",
"name_string":"[ID_COINS_PROMO_NAME]","description_string":"[ID_COINS_PROMO_DESCRIPTION]",
"additional_description_string":"","unlock_prerequisite":"","cost_currency":"0","cost_iap":"1",
"itunes_product_id":"com.zovrun2.coin_promo_1","payload_currency_value":"25000","payload_unlock_1":"",
"payload_unlock_2":"","payload_unlock_3":"","payload_unlock_4":"","payload_unlock_5":"",
"image_resource_name":"store_icon_coins_huge","resourceset_name":"","resourceset_path":"",
"game_resourceset_name":"","game_resourceset_path":""}
]})";

// The "products" records of a catalogue text, each with the server's members
// only, appended to out; ids already listed are passed over.
void AppendRecords(const char* catalogue, std::set<std::string>& listed, std::string& out) {
    const std::string_view text(catalogue);
    // The stream takes a mutable pointer, hence the cast. kServerOffers points at a string
    // literal, so nothing may write through this buffer.
    NuvStreamMemory stream(const_cast<char*>(text.data()), text.size(), text.size(), -1);
    NuvDataTreeListener tree(0);
    tree.Parse(&NuvJSONFlexParser::Parse, &stream);
    const NuvDataTree& products = tree.FindChild(NuvString("products"));
    for (size_t i = 0; i < products.GetChildCount(); ++i) {
        const NuvDataTree& record = products.GetChild(i);
        const NuvString id = record.FindChild(NuvString("product_id")).GetValue();
        // The insert both tests and records the id: its second value is false for one already
        // listed, in this text or the one before. The first record of an id is therefore the one
        // kept.
        if (id.empty() || !listed.insert(id.c_str()).second) continue;
        NuvString kept;
        for (size_t m = 0; m < record.GetChildCount(); ++m) {
            const NuvDataTree& member = record.GetChild(m);
            // Nested objects and arrays are dropped whatever their name, since a record here is a
            // flat set of texts.
            if (member.GetKind() != NuvDataTree::KIND_VALUE ||
                !ZovProductList::IsServerMember(member.GetNameView()))
                continue;
            // The first member kept opens the object and later ones follow a comma, giving
            // {"product_id":"x","type":"y". The closing brace is added after the loop, which
            // relies on at least one member passing the filter; product_id being in kServerMembers
            // sees to that.
            kept += kept.empty() ? '{' : ',';
            NuvDataTree::AppendQuoted(kept, member.GetName());
            kept += ':';
            NuvDataTree::AppendQuoted(kept, member.GetValue());
        }
        // Decides the comma from what the text ends with: '[' means no record yet, '}' means one
        // came before. This also joins the second catalogue to the first. out must not be empty on
        // entry, as back() on an empty string is undefined.
        out += out.back() == '[' ? "" : ",";
        out.append(kept.data(), kept.size());
        out += '}';
    }
}

}  // namespace

bool ZovProductList::IsServerMember(std::string_view name) {
    // Compares whole names with exact case, one by one; the table needs no particular order.
    return std::find(std::begin(kServerMembers), std::end(kServerMembers), name) != std::end(kServerMembers);
}

const std::string& ZovProductList::Document() {
    // A function-local static is initialised once even when several threads make the first call
    // together, the others waiting for it. The returned reference then stays valid, and the text
    // can be read without a lock.
    static const std::string document = [] {
        std::string text = "{\"products\":[";
        std::set<std::string> listed;
        // The order of these two calls sets both the order of the list and which record wins when
        // an id is in both texts.
        AppendRecords(ShippedCatalogue(), listed, text);
        AppendRecords(kServerOffers, listed, text);
        return text + "]}";
    }();
    return document;
}
