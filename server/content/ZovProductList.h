// The store's product list as the content server serves it
// ("/catalogue_6.0/staticProductList.json"), in the shape of the game's
// catalogue file: {"products":[{...},...]}, every value a JSON text.
//
// It lists the products of the catalogue the game ships, in its order, then
// the offers only the server makes (a game meets those first in this list,
// so its store shows them as new). A record holds only the members a server
// decides: what the product is and how it is shown, its prices in coins and
// whether it is sold for money, its unlocks, its payloads with their
// addresses and digests. It holds none of a player's: owned, downloaded,
// new (seen), the stamp of the local download, the App Store's price texts
// and its discontinued mark. So the list a game merges at every start never
// changes what its player bought, fetched or saw.
//
//     router.Read(ZovProductList::kPath, [](const ZovGetCall&, ZovRawReply& reply) {
//         reply.body = ZovProductList::Document();
//     });
#pragma once

#include <string>
#include <string_view>

namespace ZovProductList {

constexpr const char* kPath = "/catalogue_6.0/staticProductList.json";

// The list's JSON text: made once, the same bytes for every request.
const std::string& Document();

// Whether a catalogue record's member is one the server decides.
bool IsServerMember(std::string_view name);

// The text of the game's shipped catalogue ("definitions/product_catalogue.json"
// of the bundle), compiled into the server by the build.
const char* ShippedCatalogue();

}  // namespace ZovProductList
