// Purchases and restores through the sandbox payment queue, its ledger, and
// the once-only grant of a transaction across a stop before its finish.
#include <sys/wait.h>

#include "NuvIAPImpl.h"
#include "NuvIAPProductCatalogue.h"
#include "NuvIAPSystemiOS.h"
#include "NuvIAPTransaction.h"
#include "QirStoreProduct.h"
#include "StoreTestSupport.h"
#include "ZovTestSupport.h"

using storetest::RecordingDelegate;
using storetest::StoreTest;

namespace {

// Products of the sandbox price table and a catalogue that sells them.
const char* const kPrices =
    R"({"products":[{"app_store_id":"com.zov.coins","price":"0.99","currency_code":"USD","consumable":"true"},)"
    R"({"app_store_id":"doubler","price":"1.99","currency_code":"USD"},)"
    R"({"app_store_id":"lava","price":"2.99","currency_code":"USD"},)"
    R"({"app_store_id":"album","price":"3.99","currency_code":"USD"}]})";
const char* const kCatalogue =
    R"({"products":[{"product_id":"coins","cost_iap":"1","itunes_product_id":"com.zov.coins","is_consumable":"true"},)"
    R"({"product_id":"doubler"},{"product_id":"lava"},{"product_id":"album"},)"
    R"({"product_id":"com.zov.coins"},{"product_id":"gone"},{"product_id":"dl","is_download_only":"true",)"
    R"("is_unlocked":"true"}]})";

class PurchaseTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        WritePrices(kPrices);
        WriteSavedCatalogue(kCatalogue);
    }
    // A store whose prices arrived (the saved catalogue stands in for the
    // server list).
    std::unique_ptr<NuvStore> OpenStore(NuvStoreDelegate* delegate) {
        auto store = std::make_unique<NuvStore>(nullptr, 2, "", delegate, &CreateQirStoreProduct);
        NuvVector<NuvString> ids;
        for (int i = 0; i < store->GetProductCount(); ++i)
            ids.push_back(store->GetProductAt(i)->GetAppStoreId());
        store->GetPriceCatalogue()->UpdateFromServer(ids);
        Turns(2);
        return store;
    }
    int Unfinished() { return NuvSandboxPaymentQueue::Default().GetTransactionCount(); }
};

}  // namespace

TEST_F(PurchaseTest, PurchaseRaisesOneOperationInTheDecisionOrder) {
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    delegate.calls.clear();
    NuvStoreProduct* gone = store->FindProductById("gone");
    EXPECT_TRUE(gone->m_isDiscontinued);  // not in the price table
    struct Case {
        const char* id;
        std::function<void()> prepare;
        const char* expected;  // empty: nothing
    } cases[] = {
        {"dl", [] {}, ""},
        {"missing", [] {}, ""},
        {"gone", [] {}, "Discontinued gone"},
        {"gone", [&] { gone->m_priceReceived = false; }, "PriceNotFound gone"},
        {"gone", [&] { gone->m_isUnlocked = true; }, "AlreadyOwned gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        c.prepare();
        delegate.calls.clear();
        store->Purchase(c.id);
        Turns(2);
        EXPECT_EQ(delegate.calls.empty() ? std::string() : delegate.calls[0], c.expected);
        EXPECT_LE(delegate.calls.size(), 1u);
    }
    // "com.zov.coins" is one product's id and another's App Store id: the id wins.
    delegate.calls.clear();
    store->FindProductById("com.zov.coins")->m_isUnlocked = true;
    store->Purchase("com.zov.coins");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"AlreadyOwned com.zov.coins"});
}

TEST_F(PurchaseTest, ApprovedPurchasesUnlockReportThenFinish) {
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    delegate.calls.clear();
    store->Purchase("doubler");
    store->Purchase("coins");             // by product id; paid under its App Store id
    EXPECT_TRUE(delegate.calls.empty());  // answered on the next turn
    Turns(1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{
                                  "PurchaseSucceeded doubler held", "PurchaseCompleted doubler unlocked",
                                  "PurchaseSucceeded coins held", "PurchaseCompleted coins locked"}));
    EXPECT_EQ(store->FindProductById("doubler")->m_currentTransaction, nullptr);
    EXPECT_EQ(Unfinished(), 0);
    EXPECT_NE(SavedCatalogue().find(R"({"product_id":"doubler","is_unlocked":"true")"), std::string::npos);
    const auto& ledger = NuvSandboxPaymentQueue::Default().GetLedger();
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_STREQ(ledger[1].appStoreId.c_str(), "com.zov.coins");
    EXPECT_TRUE(ledger[1].finished);
}

TEST_F(PurchaseTest, ConfiguredOutcomesReachTheDelegate) {
    WriteConfig(R"({"outcomes":{"doubler":{"outcome":"fail","message":"Card declined"},)"
                R"("lava":{"outcome":"cancel"},"album":{"outcome":"defer"},)"
                R"("com.zov.coins":{"outcome":"not_allowed"}}})");
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    delegate.calls.clear();
    for (const char* id : {"doubler", "lava", "album", "coins"}) store->Purchase(id);
    Turns(1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"PurchaseFailed doubler Card declined",
                                                        "PurchaseCancelled lava", "PurchaseDeferred album",
                                                        "PurchaseFailed coins Payments are not allowed."}));
    EXPECT_EQ(Unfinished(), 1);  // the deferred one stays in the queue
    EXPECT_FALSE(store->FindProductById("album")->m_isUnlocked);

    // Payments switched off on the device: refused before Purchase returns.
    WriteConfig(R"({"payments_allowed":"false"})");
    NuvSandboxPaymentQueue::Default().Reset();
    RecordingDelegate second;
    auto other = OpenStore(&second);
    second.calls.clear();
    EXPECT_FALSE(other->CanMakePayments());
    other->Purchase("lava");
    EXPECT_EQ(second.calls,
              std::vector<std::string>{"PurchaseFailed lava [ID_NUVIAP_UNAUTHORISED_PAYMENT_METHOD]"});
}

TEST_F(PurchaseTest, RestoreUnlocksEachNonConsumableThenReportsOnce) {
    {
        RecordingDelegate buyer;
        auto store = OpenStore(&buyer);
        for (const char* id : {"doubler", "lava", "album", "coins", "lava"}) store->Purchase(id);
        Turns(1);
    }
    // A later run on a device where nothing is unlocked, without a delegate.
    WriteSavedCatalogue(kCatalogue);
    NuvSandboxPaymentQueue::Default().Reset();
    {
        auto silent = OpenStore(nullptr);
        silent->RestorePurchases();
        Turns(1);
        EXPECT_TRUE(silent->FindProductById("album")->m_isUnlocked);
        EXPECT_NE(SavedCatalogue().find(R"({"product_id":"album","is_unlocked":"true")"), std::string::npos);
    }
    WriteSavedCatalogue(kCatalogue);
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    delegate.calls.clear();
    store->RestorePurchases();
    Turns(1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{
                                  "RestoreSucceeded doubler", "RestoreCompleted doubler",
                                  "RestoreSucceeded lava", "RestoreCompleted lava", "RestoreSucceeded album",
                                  "RestoreCompleted album", "CatalogueUpdated", "RestoreFinished 3"}));
    EXPECT_FALSE(store->FindProductById("coins")->m_isUnlocked);

    struct Case {
        const char* config;
        std::vector<std::string> expected;
    } failures[] = {
        {R"({"restore":{"outcome":"fail","message":"offline"}})", {"CatalogueUpdated", "RestoreFinished -1"}},
        {R"({"restore":{"outcome":"cancel"}})", {"RestoreCancelled"}},
    };
    for (const Case& c : failures) {
        WriteConfig(c.config);
        NuvSandboxPaymentQueue::Default().Reset();
        RecordingDelegate restorer;
        auto again = OpenStore(&restorer);
        restorer.calls.clear();
        again->RestorePurchases();
        Turns(1);
        EXPECT_EQ(restorer.calls, c.expected);
    }
}

TEST_F(PurchaseTest, TransactionsInFlightFireNothingAndFinishedOnesAreNotGrantedTwice) {
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    delegate.calls.clear();
    NuvSandboxTransaction transaction;
    transaction.transactionId = "t1";
    transaction.appStoreId = "doubler";
    NuvIAPImpl observer(store->GetIAPSystem());
    for (int state : {NuvSandboxPaymentQueue::STATE_PURCHASING, NuvSandboxPaymentQueue::STATE_DEFERRED}) {
        transaction.state = state;
        observer.OnTransactionsUpdated({transaction});
    }
    // Only the deferred one is told, so that nothing waits for it; neither
    // is granted.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"PurchaseDeferred doubler"});
    EXPECT_FALSE(store->FindProductById("doubler")->m_isUnlocked);

    store->Purchase("doubler");
    Turns(1);
    const NuvSandboxTransaction bought = NuvSandboxPaymentQueue::Default().GetLedger().back();
    ASSERT_TRUE(bought.finished);
    delegate.calls.clear();
    observer.OnTransactionsUpdated({bought});  // reported again after its finish
    EXPECT_TRUE(delegate.calls.empty());
}

// A server list that cannot be fetched is reported and changes nothing: the
// known products keep their state and stay unpriced in this run, so a
// purchase is refused for want of a price.
TEST_F(PurchaseTest, AnUnreachableServerListIsReportedAndChangesNothing) {
    storetest::LoopbackServer server;  // knows no list: every fetch fails
    RecordingDelegate delegate;
    NuvStore store(nullptr, 2, server.Url("/list.json").c_str(), &delegate, &CreateQirStoreProduct);
    const int state = store.GetState();
    store.UpdateFromServer();
    ASSERT_TRUE(PumpUntil([&] { return delegate.Count("CatalogueUpdateFailed") > 0; }));
    Turns(5);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"CatalogueUpdateFailed"});
    EXPECT_EQ(store.GetState(), state);
    delegate.calls.clear();
    store.Purchase("coins");
    Turns(1);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"PriceNotFound coins"});
}

TEST_F(PurchaseTest, PaymentNoProductTookStaysUnfinishedForTheNextRun) {
    WriteSavedCatalogue("{");  // damaged, and nothing shipped to stand in
    {
        RecordingDelegate delegate;
        auto store = OpenStore(&delegate);
        ASSERT_EQ(store->GetProductCount(), 0);
        NuvSandboxPaymentQueue::Default().AddPayment("lava");
        Turns(2);
        EXPECT_EQ(delegate.Count("Purchase"), 0);
        EXPECT_EQ(Unfinished(), 1);
    }
    // The next start knows the product: the payment is granted and finished.
    NuvSandboxPaymentQueue::Default().Reset();
    WriteSavedCatalogue(kCatalogue);
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    Turns(1);
    EXPECT_EQ(delegate.Count("PurchaseCompleted lava"), 1);
    EXPECT_EQ(Unfinished(), 0);
}

TEST_F(PurchaseTest, StopBetweenPurchaseEventAndFinishGrantsOnce) {
    const pid_t child = zovtest::ForkWhenOtherThreadsWait();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The purchase is granted and saved, then the process dies before the
        // queue hears of the finish.
        NuvSandboxPaymentQueue::Default().SetFinishHook([](const NuvSandboxTransaction&) { _exit(3); });
        RecordingDelegate delegate;
        auto store = OpenStore(&delegate);
        store->Purchase("coins");
        Turns(1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    ASSERT_EQ(Unfinished(), 1);

    // The next run: the queue delivers the unfinished transaction again; it
    // is finished without a second grant.
    NuvSandboxPaymentQueue::Default().Reset();
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    Turns(1);
    EXPECT_EQ(delegate.Count("Purchase"), 0);
    EXPECT_EQ(Unfinished(), 0);
    EXPECT_EQ(filetest::ReadText(docs + "/iap_granted_transactions.txt"), "");

    // Without the grant record the same delivery grants (the transaction was
    // never reported).
    NuvSandboxPaymentQueue::Default().Reset();
    std::string ledger = filetest::ReadText(docs + "/sandbox_payment_ledger.json");
    const size_t finished = ledger.find(R"("finished":"true")");
    ASSERT_NE(finished, std::string::npos);
    ledger.replace(finished, 17, R"("finished":"false")");
    filetest::WriteText(docs + "/sandbox_payment_ledger.json", ledger);
    RecordingDelegate fresh;
    auto third = OpenStore(&fresh);
    Turns(1);
    EXPECT_EQ(fresh.Count("PurchaseCompleted coins"), 1);
}

// With a sheet on screen the player sees the product and its price before
// anything is charged: a refused payment ends as cancelled, a confirmed one
// is answered as configured, and one left on show when the process ended is
// cancelled at the next start (nothing was paid).
TEST_F(PurchaseTest, ThePlayerConfirmsEveryPaymentOnTheSheetFirst) {
    RecordingDelegate delegate;
    auto store = OpenStore(&delegate);
    NuvSandboxPaymentQueue& queue = NuvSandboxPaymentQueue::Default();
    std::vector<std::string> shown;
    queue.SetConfirmationPresenter([&](const NuvSandboxPaymentRequest& r) {
        shown.push_back(std::string(r.title.c_str()) + " " + r.price.c_str());
    });
    delegate.calls.clear();
    store->Purchase("doubler");
    store->Purchase("coins");
    Turns(3);
    EXPECT_TRUE(delegate.calls.empty()) << "nothing is charged before the answer";
    EXPECT_EQ(shown, (std::vector<std::string>{"doubler $1.99", "com.zov.coins $0.99"}));
    ASSERT_EQ(queue.GetPendingConfirmations().size(), 2u);
    const NuvString doubler = queue.GetPendingConfirmations()[0].transactionId;

    queue.AnswerConfirmation(doubler, false);
    queue.AnswerConfirmation(doubler, true);  // answered already: ignored
    Turns(1);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"PurchaseCancelled doubler"});
    EXPECT_FALSE(store->FindProductById("doubler")->m_isUnlocked);

    // The process ends with the coins still on show.
    queue.Reset();
    store.reset();
    RecordingDelegate next;
    store = OpenStore(&next);
    Turns(2);
    EXPECT_EQ(next.Count("PurchaseCancelled coins"), 1);
    EXPECT_EQ(next.Count("PurchaseCompleted"), 0);
    EXPECT_EQ(Unfinished(), 0);

    queue.SetConfirmationPresenter([](const NuvSandboxPaymentRequest&) {});
    next.calls.clear();
    store->Purchase("doubler");
    ASSERT_EQ(queue.GetPendingConfirmations().size(), 1u);
    queue.AnswerConfirmation(queue.GetPendingConfirmations()[0].transactionId, true);
    Turns(1);
    EXPECT_EQ(next.calls, (std::vector<std::string>{"PurchaseSucceeded doubler held",
                                                    "PurchaseCompleted doubler unlocked"}));
}
