// The catalogue file (format, reading rules, candidates), the merge with the
// server list, the game product's queries and the price formatter.
#include <memory>

#include "NuvIAPProductCatalogue.h"
#include "NuvJSONFlexParser.h"
#include "NuvParseTree.h"
#include "NuvPriceFormatter.h"
#include "NuvSandboxPriceTable.h"
#include "NuvSandboxStoreConfig.h"
#include "NuvStreamMemory.h"
#include "ZovLogCapture.h"
#include "QirStoreProduct.h"
#include "StoreTestSupport.h"
#include "ZovLogCapture.h"

using storetest::RecordingDelegate;
using storetest::StoreTest;

namespace {

// Parses through a local copy, because the stream takes a writable buffer. The size is passed with
// the pointer, so a NUL byte inside the text doesn't end it early, which the NUL byte test below
// depends on. The tree is used after the copy is gone.
std::unique_ptr<NuvParseTree> ParseJSON(const std::string& json) {
    auto tree = std::make_unique<NuvParseTree>();
    std::string copy = json;
    NuvStreamMemory stream(copy.data(), copy.size(), copy.size(), -1);
    NuvJSONFlexParser::Parse(&stream, tree.get(), -1);
    return tree;
}

// Finds a product and casts it to the game's type, for reading members such as m_costCurrency and
// m_nameString. The store must have been built with CreateQirStoreProduct; the stores given
// nullptr there hold plain products.
QirStoreProduct* Qir(NuvStore& store, const char* id) {
    return NuvCast<QirStoreProduct>(store.FindProductById(id));
}

// Deliberately differs from what a save produces: currency_value has two decimals,
// payload_unlock_2 to payload_unlock_5 are absent, and payload_server_path, payload_md5 and
// is_discontinued are present although a save drops them. The golden text in the next test shows
// each of these changes.
const char* const kFullRecord =
    R"({"product_id":"coin_doubler","is_unlocked":"true","has_payload":"false","is_downloaded":"false",)"
    R"("is_new":"false","is_in_bundle":"true","localised_price_string":"$0.99","currency_value":"0.99",)"
    R"("currency_code":"USD","payload_destination_path":"music/a","payload_timestamp":"-5",)"
    R"("server_payload_timestamp":"1700000000000","is_download_only":"false","has_store_payload":"true",)"
    R"("store_payload_server_path":"http://x/s.zip","store_payload_destination_path":"store/s",)"
    R"("is_consumable":"false","payload_server_path":"http://x/p.zip","payload_md5":"abc",)"
    R"("is_discontinued":"true","type":"CoinPurchase","category":"coins","category_sort_order":"3",)"
    R"("name_string":"[ID_NAME]","description_string":"say \"hi\" \\ there",)"
    R"("additional_description_string":"","unlock_prerequisite":"rank_2","cost_currency":"0","cost_iap":"1",)"
    R"("itunes_product_id":"com.zov.doubler","payload_currency_value":"250",)"
    R"("payload_unlock_1":"purchased_coin_doubler","image_resource_name":"img","resourceset_name":"rs",)"
    R"("resourceset_path":"rs.xml","game_resourceset_name":"grs","game_resourceset_path":"grs.xml"})";

}  // namespace

// Reading, saving, reading and saving again must end in the same bytes. A change in member order,
// number format or spacing therefore fails here, even if the result is still valid JSON.
TEST_F(StoreTest, CatalogueIsWrittenByteForByteAndReadBack) {
    WriteSavedCatalogue(std::string(R"({"products":[)") + kFullRecord + "]}");
    {
        // The constructor reads the catalogue, so the file has to be written before this line. The
        // product count and state are checked with no further call.
        NuvStore store(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
        ASSERT_EQ(store.GetProductCount(), 1);
        EXPECT_EQ(store.GetState(), NUVSTORE_STATE_CATALOGUE_READ);
        store.SaveProductCatalogueToDisk();
    }
    // The engine's members come first, up to is_consumable, and the game's follow from type on.
    // "0.99" comes back with six decimals as "0.990000", missing unlocks are written as empty
    // strings, and the game's record ends with a space before its brace.
    const std::string golden =
        R"({"products":[{"product_id":"coin_doubler","is_unlocked":"true","has_payload":"false",)"
        R"("is_downloaded":"false","is_new":"false","is_in_bundle":"true","localised_price_string":"$0.99",)"
        R"("currency_value":"0.990000","currency_code":"USD","payload_destination_path":"music/a",)"
        R"("payload_timestamp":"-5","server_payload_timestamp":"1700000000000","is_download_only":"false",)"
        R"("has_store_payload":"true","store_payload_server_path":"http://x/s.zip",)"
        R"("store_payload_destination_path":"store/s","is_consumable":"false","type":"CoinPurchase",)"
        R"("category":"coins","category_sort_order":"3","name_string":"[ID_NAME]",)"
        R"("description_string":"say \"hi\" \\ there","additional_description_string":"",)"
        R"("unlock_prerequisite":"rank_2","cost_currency":"0","cost_iap":"1","itunes_product_id":"com.zov.doubler",)"
        R"("payload_currency_value":"250","payload_unlock_1":"purchased_coin_doubler","payload_unlock_2":"",)"
        R"("payload_unlock_3":"","payload_unlock_4":"","payload_unlock_5":"","image_resource_name":"img",)"
        R"("resourceset_name":"rs","resourceset_path":"rs.xml","game_resourceset_name":"grs",)"
        R"("game_resourceset_path":"grs.xml" }]})";
    EXPECT_EQ(SavedCatalogue(), golden);
    // The temporary file beside the catalogue must be gone once the save is done.
    EXPECT_FALSE(filetest::PathExists(docs + "/product_catalogue.json.tmp"));

    // Read back: the same save again, and the members never written are gone.
    NuvStore again(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
    QirStoreProduct* product = Qir(again, "coin_doubler");
    ASSERT_NE(product, nullptr);
    // The first record said "true", but the flag isn't part of a saved record, so a product that
    // was read back starts as not discontinued. The payload's server path and MD5 are lost in the
    // same way.
    EXPECT_FALSE(product->m_isDiscontinued);
    EXPECT_TRUE(product->m_payload.m_serverPath.empty());
    EXPECT_TRUE(product->m_payload.m_md5.empty());
    // The quotes and the backslash are unescaped on reading and escaped again on saving. Without
    // both halves the text would change with each save.
    EXPECT_STREQ(product->m_descriptionString.c_str(), "say \"hi\" \\ there");
    EXPECT_STREQ(product->m_storePayload.m_destinationPath.c_str(), "store/s");
    again.SaveProductCatalogueToDisk();
    EXPECT_EQ(SavedCatalogue(), golden);
}

// Without a product factory the store makes plain engine products, whose records stop after
// is_consumable and have no space before the closing brace.
TEST_F(StoreTest, PlainProductsAndEmptyListsKeepTheEngineMembersOnly) {
    {
        NuvStore empty(nullptr, 2, "", nullptr, nullptr);
        // With neither a saved nor a shipped catalogue in place, the state stays at CREATED
        // instead of moving to CATALOGUE_READ.
        EXPECT_EQ(empty.GetState(), NUVSTORE_STATE_CREATED);
        empty.SaveProductCatalogueToDisk();
        EXPECT_EQ(SavedCatalogue(), R"({"products":[]})");
    }
    // The middle record has no product_id. It must be dropped without ending the list, so that "b"
    // after it is still read.
    WriteSavedCatalogue(R"({"products":[{"product_id":"a"},{"is_unlocked":"true"},{"product_id":"b"}]})");
    NuvStore store(nullptr, 2, "", nullptr, nullptr);
    ASSERT_EQ(store.GetProductCount(), 2);  // the record without an id is skipped
    store.SaveProductCatalogueToDisk();
    // Holds everything that follows product_id in a record of defaults. Both products share it,
    // because neither input record sets anything but its id.
    const std::string plain =
        R"("is_unlocked":"false","has_payload":"false","is_downloaded":"false","is_new":"false",)"
        R"("is_in_bundle":"false","localised_price_string":"","currency_value":"0.000000","currency_code":"",)"
        R"("payload_destination_path":"","payload_timestamp":"0","server_payload_timestamp":"0",)"
        R"("is_download_only":"false","has_store_payload":"false","store_payload_server_path":"",)"
        R"("store_payload_destination_path":"","is_consumable":"false"})";
    EXPECT_EQ(SavedCatalogue(),
              R"({"products":[{"product_id":"a",)" + plain + R"(,{"product_id":"b",)" + plain + "]}");
}

// A flag is true for exactly "true" or "1", in lower case. A number takes the leading digits and
// is 0 if there are none, so "12abc" gives 12 as a number but false as a flag.
TEST_F(StoreTest, MembersFollowTheReadingRules) {
    struct Case {
        const char* text;
        bool flag;
        int number;
    } cases[] = {
        {"true", true, 0}, {"1", true, 1},       {"True", false, 0}, {"yes", false, 0},
        {"0", false, 0},   {"12abc", false, 12}, {"", false, 0},
    };
    std::string json = R"({"products":[)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Puts the same text in a flag and in a number, so each row tests both rules. Row 5
        // becomes product "p5" with is_unlocked and cost_currency both "12abc".
        json += (i ? "," : "") + std::string(R"({"product_id":"p)") + std::to_string(i) +
                R"(","is_unlocked":")" + cases[i].text + R"(","cost_currency":")" + cases[i].text + R"("})";
    }
    WriteSavedCatalogue(json + "]}");
    NuvStore store(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        QirStoreProduct* product = Qir(store, ("p" + std::to_string(i)).c_str());
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->m_isUnlocked, cases[i].flag);
        EXPECT_EQ(product->m_costCurrency, cases[i].number);
    }
}

// The first store finds no saved copy and falls back to the shipped file; its save creates the
// copy that the second store must prefer.
TEST_F(StoreTest, SavedCopyIsReadBeforeTheShippedCatalogue) {
    ASSERT_EQ(mkdir((bundle + "/definitions").c_str(), 0755), 0);
    filetest::WriteText(bundle + "/definitions/product_catalogue.json",
                        R"({"products":[{"product_id":"shipped"}]})");
    {
        NuvStore store(nullptr, 2, "", nullptr, nullptr);
        ASSERT_EQ(store.GetProductCount(), 1);
        EXPECT_NE(store.FindProductById("shipped"), nullptr);
        // The shipped record has no is_unlocked, so a true value in the second store can have come
        // from nowhere but the saved copy.
        store.FindProductById("shipped")->m_isUnlocked = true;
        store.SaveProductCatalogueToDisk();
    }
    NuvStore store(nullptr, 2, "", nullptr, nullptr);
    ASSERT_NE(store.FindProductById("shipped"), nullptr);
    EXPECT_TRUE(store.FindProductById("shipped")->m_isUnlocked);
}

// A damaged saved copy is dropped whole in favour of the shipped file, while a damaged shipped
// file is used up to the fault, since nothing stands behind it.
TEST_F(StoreTest, DamagedCataloguesAreNamedWithWhereAndTheShippedOneStandsIn) {
    ASSERT_EQ(mkdir((bundle + "/definitions").c_str(), 0755), 0);
    const std::string shipped = bundle + "/definitions/product_catalogue.json";
    struct Case {
        const char* saved;    // null: none
        const char* shipped;  // what the shipped file holds
        const char* expectedLog;
        const char* expectedIds;
    } cases[] = {
        {"{", R"({"products":[{"product_id":"coins"}]})",
         "product_catalogue.json is damaged (line 1, column 2)", "coins "},
        {"{\"products\":[{\"product_id\":\"a\"}\n,]}", R"({"products":[{"product_id":"coins"}]})",
         "(line 2, column 2), reading the shipped one", "coins "},
        {R"({"items":[]})", R"({"products":[{"product_id":"coins"}]})", "(no \"products\" list)", "coins "},
        // A damaged shipped catalogue still gives what precedes the fault.
        {nullptr, "{\"products\":[{\"product_id\":\"kept\"},\n {\"product_id\":\"cut\"",
         "(line 2, column 21), reading what is intact", "kept cut "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved ? c.saved : "no saved copy");
        // Removes the copy left by the previous row. Otherwise the row without a saved text would
        // read the old one and never reach the shipped file.
        std::remove((docs + "/product_catalogue.json").c_str());
        if (c.saved) WriteSavedCatalogue(c.saved);
        filetest::WriteText(shipped, c.shipped);
        // Must exist before the store, because the damage is logged while the constructor reads
        // the catalogue.
        zovtest::LogCapture log;
        NuvStore store(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
        // Joins the ids in store order, each followed by a space. In the second row this also
        // shows that "a", read before the fault in the saved copy, was not kept beside "coins".
        std::string ids;
        for (int i = 0; i < store.GetProductCount(); ++i)
            ids += std::string(store.GetProductAt(i)->m_productId.c_str()) + " ";
        EXPECT_EQ(ids, c.expectedIds);
        EXPECT_TRUE(log.Contains(c.expectedLog)) << (log.texts.empty() ? "" : log.texts.back());
    }
}

// A text with a NUL byte inside is treated as unusable. As an id it costs the whole record; as
// another member it leaves that member empty and the product stays.
TEST_F(StoreTest, TextsWithANulByteAreRefusedNotCutShort) {
    // Raw NUL bytes, as a server list may carry them (the saved file is
    // written without any).
    const std::string list = std::string(R"({"products":[{"product_id":"x)") + '\0' +
                             R"(y","is_unlocked":"true"},{"product_id":"x","name_string":"a)" + '\0' +
                             R"(b"},{"product_id":"z","name_string":"[ID_Z]"}]})";
    {
        NuvStore store(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
        store.OnReceivedProductListFromServer(*ParseJSON(list));
        ASSERT_EQ(store.GetProductCount(), 2);
        // Cut at the NUL, the first id would read "x" and its is_unlocked would land on the real
        // "x". The count of 2 and the false flag together rule that out.
        EXPECT_FALSE(Qir(store, "x")->m_isUnlocked);  // not merged into "x"
        EXPECT_EQ(Qir(store, "x")->m_nameString, "");
        store.SaveProductCatalogueToDisk();
    }
    NuvStore store(nullptr, 2, "", nullptr, &CreateQirStoreProduct);
    // The products must also survive a save and a new read: a NUL that reached the file could
    // damage it for the next start.
    ASSERT_EQ(store.GetProductCount(), 2);
    EXPECT_EQ(Qir(store, "z")->m_nameString, "[ID_Z]");
    EXPECT_EQ(SavedCatalogue().find('\0'), std::string::npos);
}

TEST_F(StoreTest, DamagedSandboxFilesAreNamedWithWhere) {
    WritePrices(R"({"products":[{"app_store_id":"a","price":"0.99"},)"
                "\n\n  {\"app_store_id\":\"b\" \"price\":\"1\"}]}");
    WriteConfig("{\"payments_allowed\":\"false\",\n\"outcomes\":{\"a\":{\"outcome\":\"fail\"}");
    zovtest::LogCapture log;
    NuvSandboxPriceTable prices;
    prices.Load();
    NuvSandboxStoreConfig config;
    config.Load();
    EXPECT_TRUE(log.Contains("sandbox/price_table.json is damaged at line 3, column 23"));
    EXPECT_TRUE(log.Contains("sandbox/store_config.json is damaged at line 2, column 35"));
    // What precedes the fault is used.
    EXPECT_NE(prices.Find("a"), nullptr);
    EXPECT_FALSE(config.ArePaymentsAllowed());
    // The outcome for "a" was complete before the text broke off, so it applies although the
    // objects around it were never closed.
    EXPECT_EQ(config.GetPaymentAnswer("a").outcome, NuvSandboxStoreConfig::OUTCOME_FAIL);
}

// Follows one list through the merge and the price answer. Records for known ids update the
// product in place, and unknown ids are appended as new products.
TEST_F(StoreTest, ServerListMergesIntoTheCatalogueAndAsksForPrices) {
    // Only "kept" has a price, so the other products that are asked for come back as invalid ids.
    WritePrices(R"({"products":[{"app_store_id":"kept","price":"1.49","currency_code":"GBP"}]})");
    WriteSavedCatalogue(
        R"({"products":[{"product_id":"kept","is_unlocked":"true"},{"product_id":"locked","is_unlocked":"true"},)"
        R"({"product_id":"now_consumable","is_unlocked":"true"}]})");
    RecordingDelegate delegate;
    NuvStore store(nullptr, 2, "", &delegate, nullptr);
    auto server = ParseJSON(
        R"({"products":[{"product_id":"kept","payload_md5":"m"},{"product_id":"locked","is_unlocked":"false",)"
        R"("is_new":"true"},{"product_id":"fresh"},{"product_id":"fresh_seen","is_new":"false"},)"
        R"({"product_id":"only_download","is_download_only":"true"},)"
        R"({"product_id":"now_consumable","is_unlocked":"false","is_consumable":"true"}]})");
    store.OnReceivedProductListFromServer(*server);
    EXPECT_EQ(store.GetState(), NUVSTORE_STATE_SERVER_LIST_MERGED);
    // Three products from the saved copy plus fresh, fresh_seen and only_download. The saved ones
    // keep their places at the front, so index 0 below is "kept".
    ASSERT_EQ(store.GetProductCount(), 6);
    NuvStoreProduct* kept = store.GetProductAt(0);
    EXPECT_TRUE(kept->m_isUnlocked);  // absent in the server record: kept
    EXPECT_FALSE(kept->m_isNew);
    EXPECT_STREQ(kept->m_payload.m_md5.c_str(), "m");
    // A list never takes back what was bought, unless it is now sold again
    // and again.
    NuvStoreProduct* locked = store.FindProductById("locked");
    EXPECT_TRUE(locked->m_isUnlocked);
    // The same record makes this product consumable, and that is what lets the server's "false"
    // replace the saved "true". For "locked", which stays non-consumable, the same "false" is
    // ignored.
    EXPECT_FALSE(store.FindProductById("now_consumable")->m_isUnlocked);
    EXPECT_TRUE(locked->m_isNew);  // the record itself says so
    // A product the catalogue didn't have counts as new unless its record says otherwise, as
    // fresh_seen does with an explicit "false".
    EXPECT_TRUE(store.FindProductById("fresh")->m_isNew);
    EXPECT_FALSE(store.FindProductById("fresh")->m_isUnlocked);
    EXPECT_FALSE(store.FindProductById("fresh_seen")->m_isNew);

    // The price answer comes on the next turn: applied, reported, saved.
    Turns(1);
    EXPECT_EQ(store.GetState(), NUVSTORE_STATE_PRICES_APPLIED);
    // One report for the whole update. The merge itself raises nothing; the delegate hears of it
    // once the prices are in.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"CatalogueUpdated"});
    EXPECT_STREQ(kept->m_localisedPriceString.c_str(), "£1.49");
    EXPECT_TRUE(kept->m_priceReceived);
    EXPECT_TRUE(locked->m_isDiscontinued);                                  // not in the price table: invalid
    EXPECT_FALSE(store.FindProductById("only_download")->m_priceReceived);  // never asked
    EXPECT_NE(SavedCatalogue().find(R"("localised_price_string":"£1.49")"), std::string::npos);
    // The flag on "locked" lives in memory alone. The next start reads the product as not
    // discontinued, until a price answer says so again.
    EXPECT_EQ(SavedCatalogue().find("is_discontinued"), std::string::npos);

    // A document without a products array changes nothing.
    store.OnReceivedProductListFromServer(*ParseJSON(R"({"items":[]})"));
    EXPECT_EQ(store.GetState(), NUVSTORE_STATE_PRICES_APPLIED);
}

// A product counts as priced when the table gives both a price and a currency code. With either
// missing, the answer exists but is marked not available, and the product doesn't take it over.
TEST_F(StoreTest, PriceAnswersWithoutPriceOrLocaleAreNotAvailable) {
    WritePrices(R"({"products":[{"app_store_id":"no_locale","price":"2"},{"app_store_id":"no_price",)"
                R"("currency_code":"EUR"},{"app_store_id":"yen","price":"120","currency_code":"JPY"}]})");
    RecordingDelegate delegate;
    NuvStore store(nullptr, 2, "", &delegate, nullptr);
    store.OnReceivedProductListFromServer(*ParseJSON(
        R"({"products":[{"product_id":"no_locale"},{"product_id":"no_price"},{"product_id":"yen"}]})"));
    Turns(1);
    const NuvIAPProductInfo noLocale = store.GetPriceCatalogue()->GetProductInfo("no_locale");
    EXPECT_FALSE(noLocale.available);
    EXPECT_STREQ(noLocale.priceText.c_str(), "$2.00");  // the device's own currency
    EXPECT_FALSE(store.GetPriceCatalogue()->GetProductInfo("no_price").available);
    // Asking about an id that was never requested is allowed and gives an answer that is not
    // available.
    EXPECT_FALSE(store.GetPriceCatalogue()->GetProductInfo("not_asked").available);
    EXPECT_FALSE(store.FindProductById("no_locale")->m_priceReceived);
    EXPECT_STREQ(store.FindProductById("yen")->m_localisedPriceString.c_str(), "¥120");
}

// The merged products stay, but the delegate isn't called at all. Code that waits for
// CatalogueUpdated has to look at the state to notice this outcome.
TEST_F(StoreTest, FailedPriceRequestOnlyMovesTheState) {
    WriteConfig(R"({"price_request":{"outcome":"fail","message":"offline"}})");
    RecordingDelegate delegate;
    NuvStore store(nullptr, 2, "", &delegate, nullptr);
    store.OnReceivedProductListFromServer(*ParseJSON(R"({"products":[{"product_id":"a"}]})"));
    Turns(1);
    EXPECT_EQ(store.GetState(), NUVSTORE_STATE_PRICES_FAILED);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST(QirStoreProduct, AppStoreIdAndUnlockQueries) {
    QirStoreProduct product(nullptr, "coins");
    EXPECT_FALSE(product.m_isUnlocked || product.m_isNew || product.m_isConsumable);
    product.m_itunesProductId = "com.zov.coins";
    // The separate store id is used only when cost_iap is above 0. Until then the product id
    // stands in, even though an iTunes id is set.
    EXPECT_STREQ(product.GetAppStoreId().c_str(), "coins");  // cost_iap 0
    product.m_costIap = 1;
    EXPECT_STREQ(product.GetAppStoreId().c_str(), "com.zov.coins");
    // The unlock is placed in the third slot to show that the query looks beyond the first. The
    // comparison is case-sensitive, so "purchased_lavaWorld" doesn't match.
    product.m_payloadUnlock[2] = "purchased_lavaworld";
    EXPECT_TRUE(product.HasLavaWorldUnlock());
    product.m_payloadUnlock[2] = "purchased_lavaWorld";
    EXPECT_FALSE(product.HasLavaWorldUnlock());
    EXPECT_FALSE(product.HasCoinDoublerUnlock());
}

TEST(NuvPriceFormatter, RendersPerCurrency) {
    // The currency code decides the sign, its side, the separators and the decimals: yen has none,
    // and the euro uses a comma with the sign last. \xC2\xA0 is a no-break space in UTF-8. The CHF
    // literal is split after it, because a hex escape would otherwise take in the digit 1 that
    // follows.
    struct Case {
        float value;
        const char* code;
        const char* text;
    } cases[] = {
        {0.99f, "USD", "$0.99"},
        {1234.5f, "USD", "$1,234.50"},
        {1.49f, "GBP", "£1.49"},
        {0.99f, "EUR", "0,99\xC2\xA0€"},
        {120.0f, "JPY", "¥120"},
        {1.0f, "CHF",
         "CHF\xC2\xA0"
         "1.00"},
    };
    for (const Case& c : cases) {
        NuvString out;
        NuvPriceFormatter::Format(out, c.value, c.code);
        EXPECT_STREQ(out.c_str(), c.text) << c.code;
    }
}

// Checks the real data files against each other, so a product added to the catalogue without a
// matching price table entry fails here.
TEST_F(StoreTest, ShippedCatalogueIsPricedBySandboxTable) {
    ASSERT_EQ(mkdir((bundle + "/definitions").c_str(), 0755), 0);
    for (const char* file :
         {"definitions/product_catalogue.json", "sandbox/price_table.json", "sandbox/store_config.json"}) {
        filetest::WriteText(bundle + "/" + file,
                            filetest::ReadText(zovtest::SourcePath(std::string("data/") + file)));
    }
    RecordingDelegate delegate;
    NuvStore store(nullptr, 2, "", &delegate, &CreateQirStoreProduct);
    // Stops the loop at the end from passing on an empty or barely read catalogue.
    ASSERT_GT(store.GetProductCount(), 20);
    zovtest::LogCapture log;
    // An empty products array is still a valid list: it merges nothing, yet starts the price
    // request for the products already in the catalogue. A document with no array would not.
    store.OnReceivedProductListFromServer(*ParseJSON(R"({"products":[]})"));
    Turns(1);
    ASSERT_EQ(delegate.calls, std::vector<std::string>{"CatalogueUpdated"});
    // Every product is asked for, the coin-priced and free ones too: the
    // table knows each (none comes back invalid, so none is discontinued).
    EXPECT_TRUE(log.Contains("NuvIAPProductCatalogue::UpdatedFromServer body_metal"));
    EXPECT_FALSE(log.Contains("is an invalid product ID"));
    for (int i = 0; i < store.GetProductCount(); ++i) {
        auto* product = NuvCast<QirStoreProduct>(store.GetProductAt(i));
        SCOPED_TRACE(product->m_productId.c_str());
        // Products that aren't sold for money may lack a usable price, so only those with cost_iap
        // above 0 must have received one.
        if (product->m_costIap > 0) {
            EXPECT_TRUE(product->m_priceReceived);
        }
        EXPECT_FALSE(product->m_isDiscontinued);
        // A non-consumable without an unlock would count as owned.
        if (!product->m_isConsumable) {
            EXPECT_FALSE(product->m_payloadUnlock[0].empty());
        }
    }
}
