/*
 * Tests the parts of the profile that depend on store products: costs, the pending boost charge,
 * prerequisites and ownership. The fixture writes a small catalogue, mounts its folder as
 * "storage", builds the store and its catalogue, and hands the catalogue to a started profile.
 * Prices and unlock names in the tests therefore come from the JSON below, while coins and unlock
 * states live in the profile.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "NuvRelativeFileSystemDriver.h"
#include "NuvStore.h"
#include "ProgressionFixture.h"
#include "QirStoreCatalogue.h"
#include "QirStoreProduct.h"

namespace {
// The two horns differ just in payload_unlock_1, the unlock that marks a part as owned. The tests
// use that difference to tell "can be bought" from "already owned".
const char* kCatalogue = R"({"products": [
  {"product_id": "boost_vacuum", "type": "ConsumablePurchase", "is_consumable": "true",
   "unlock_prerequisite": "boost_vacuum", "cost_currency": "300"},
  {"product_id": "boost_super_vacuum", "type": "ConsumablePurchase", "is_consumable": "true",
   "unlock_prerequisite": "community", "cost_currency": "400"},
  {"product_id": "horn_metal", "type": "UnicornPurchase", "unlock_prerequisite": "iceworld",
   "cost_currency": "1000", "payload_unlock_1": "lavaworld"},
  {"product_id": "horn_plain", "type": "UnicornPurchase", "unlock_prerequisite": "iceworld",
   "cost_currency": "1000"}
]})";

// The profile over an engine store that holds a boost, a locked boost and two
// horn parts, one without an ownership unlock.
class ProfileStoreProductsTest : public progtest::ProfileTest {
protected:
    // The order matters: the catalogue file and the "storage" mount must be in place before the
    // store is built, and the profile must be started before it can take the catalogue.
    void SetUp() override {
        progtest::ProfileTest::SetUp();
        const std::string docs = m_tmp.path() + "/docs";
        mkdir(docs.c_str(), 0755);
        progtest::WriteText(docs + "/product_catalogue.json", kCatalogue);
        NuvFileSystemDriver* fs = NuvFileSystem::GetDriver("fs:", nullptr);
        ASSERT_TRUE(NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(fs, docs.c_str())));
        m_products.reset(new NuvStore(nullptr, 0, "", nullptr, CreateQirStoreProduct));
        ASSERT_EQ(m_products->GetProductCount(), 4);
        m_catalogue = std::make_unique<QirStoreCatalogue>(m_products.get());
        Start();
        Profile().SetProductCatalogue(m_catalogue.get());
    }
    // Undoes SetUp in reverse. The profile is closed first because it was given a raw pointer to
    // the catalogue, which in turn was built on the store.
    void TearDown() override {
        Close();
        m_catalogue.reset();
        m_products.reset();
        progtest::ProfileTest::TearDown();
    }
    std::unique_ptr<NuvStore> m_products;
    std::unique_ptr<QirStoreCatalogue> m_catalogue;
};
}  // namespace

TEST_F(ProfileStoreProductsTest, ProductCostsNeverTakeMoreThanIsHeld) {
    GameProfile& p = Profile();
    p.AddCurrency(200);
    EXPECT_FALSE(p.CanAffordProduct("boost_vacuum"));
    EXPECT_FALSE(p.SpendProductCost("boost_vacuum"));  // short: refused
    EXPECT_EQ(p.GetCurrency(), 200);
    // 200 + 300 = 500 covers the price of 300 and leaves 200; the refund brings back 500.
    // Refunding an unknown product changes nothing.
    p.AddCurrency(300);
    EXPECT_TRUE(p.CanAffordProductNamed("boost_vacuum"));
    EXPECT_TRUE(p.SpendProductCost("boost_vacuum"));
    EXPECT_EQ(p.GetCurrency(), 200);
    p.RefundProductCost("boost_vacuum");
    EXPECT_EQ(p.GetCurrency(), 500);
    p.RefundProductCost("no_such_product");
    EXPECT_EQ(p.GetCurrency(), 500);
}

TEST_F(ProfileStoreProductsTest, BoostChargeIsSavedAtEveryChange) {
    GameProfile& p = Profile();
    // Putting a boost in a slot gives it a cost but charges nothing; the pending charge starts
    // with AddBoostCost. The store is read directly, without a call to Save, to show that each
    // change is written at once.
    p.SetBoostSlot(0, GameProfile::BOOST_VACUUM);
    EXPECT_EQ(p.GetEquippedBoostsCost(), 300);
    p.AddBoostCost("boost_vacuum");
    EXPECT_EQ(m_store->GetInt("boost_cost"), 300);
    p.AddBoostCost("no_such_product");
    EXPECT_EQ(p.GetBoostCost(), 300);
    p.RemoveBoostCost("boost_vacuum");
    EXPECT_EQ(m_store->GetInt("boost_cost"), 0);
    p.AddBoostCost("boost_super_vacuum");
    p.ClearBoostCost();  // play started: the charge is final
    EXPECT_EQ(m_store->GetInt("boost_cost"), 0);
    // Recording, removing and clearing the charge leave the coins alone. Clearing drops the 400
    // without paying it back.
    EXPECT_EQ(p.GetCurrency(), 0);
}

TEST_F(ProfileStoreProductsTest, PrerequisitesGateBoostsAndParts) {
    GameProfile& p = Profile();
    EXPECT_TRUE(p.IsBoostAvailable(GameProfile::BOOST_VACUUM));
    EXPECT_FALSE(p.IsBoostAvailable(GameProfile::BOOST_SUPER_VACUUM));  // "community" locked
    Unlocks().SetUnlocked("community", true);
    EXPECT_TRUE(p.IsBoostAvailable(GameProfile::BOOST_SUPER_VACUUM));

    // Exactly the price of one horn, so money is not what blocks the purchase below; the missing
    // "iceworld" unlock is.
    p.AddCurrency(1000);
    EXPECT_FALSE(p.CanBuyAnyUnicornPart());  // "iceworld" not reached
    Unlocks().SetUnlocked("iceworld", true);
    EXPECT_TRUE(p.CanBuyAnyUnicornPart());
    EXPECT_TRUE(p.CanBuyAnyUnicornPartOfType(SLOT_HORN));
    // The catalogue has no body parts, so this slot has nothing to buy even with coins and the
    // prerequisite in hand.
    EXPECT_FALSE(p.CanBuyAnyUnicornPartOfType(SLOT_BODY));
    // Owned as the store counts it: horn_metal once its ownership unlock is
    // held, horn_plain (no ownership unlock) from the start.
    Unlocks().SetUnlocked("lavaworld", true);
    EXPECT_FALSE(p.CanBuyAnyUnicornPart());
}

TEST_F(ProfileStoreProductsTest, TeamPartsAreGrantedAsOwned) {
    EXPECT_FALSE(Unlocks().IsUnlocked("lavaworld"));
    Parts().EquipTeamParts("metal");  // grants horn_metal, whose ownership unlock is "lavaworld"
    EXPECT_TRUE(Unlocks().IsUnlocked("lavaworld"));
}
