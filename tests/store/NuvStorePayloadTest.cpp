// Payload downloads from a loopback server, their check and installation, and
// the server product list connection.
#include <openssl/evp.h>

#include "NuvIAPProductCatalogue.h"
#include "QirStoreProduct.h"
#include "StoreTestSupport.h"

using storetest::LoopbackServer;
using storetest::MakeZip;
using storetest::Md5;
using storetest::RecordingDelegate;
using storetest::StoreTest;

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a plain char can hold.
std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The server and the delegate are fixture members, so they outlive a store that is local to a test
// body. The store holds a pointer to the delegate and must not be left with a dangling one.
class PayloadTest : public StoreTest {
protected:
    // A store with one product per entry: (product id, payload URL path, MD5).
    std::unique_ptr<NuvStore> OpenStore(
        const std::vector<std::tuple<std::string, std::string, std::string>>& rows,
        NuvStoreDelegate* storeDelegate = nullptr) {
        // Both payloads of a product use the same URL but different folders: id "track" installs
        // to music/track and store/track. Only the first payload has an MD5, and an empty one
        // means the archive isn't checked.
        std::string json = R"({"products":[)";
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& [id, path, md5] = rows[i];
            json += (i ? "," : "") + std::string(R"({"product_id":")") + id + R"(","has_payload":"true",)" +
                    R"("payload_destination_path":"music/)" + id + R"(","payload_server_path":")" +
                    server.Url(path) + R"(","payload_md5":")" + md5 + R"(","has_store_payload":"true",)" +
                    R"("store_payload_server_path":")" + server.Url(path) +
                    R"(","store_payload_destination_path":"store/)" + id + R"("})";
        }
        // Has to come before the store is made, since the constructor reads this file.
        WriteSavedCatalogue(json + "]}");
        return std::make_unique<NuvStore>(nullptr, 2, server.Url("/list.json").c_str(),
                                          storeDelegate ? storeDelegate : &delegate, nullptr);
    }
    // True once a download of this id has reached a final result, good or bad. Cancelling is not
    // among them, so tests that cancel wait on DownloadCancelled. Old calls count too: clear
    // delegate.calls before downloading the same id again, or the wait ends at once.
    bool Ended(const std::string& id) {
        for (const char* op : {"Installed ", "InstallFailed ", "DownloadFailed ", "StorePayloadInstalled ",
                               "StorePayloadFailed "})
            if (delegate.Count(op + id) > 0) return true;
        return false;
    }

    LoopbackServer server;
    RecordingDelegate delegate;
};

}  // namespace

TEST_F(PayloadTest, ArchiveIsDownloadedCheckedAndExtracted) {
    // Five bytes over 3 MiB, so the entry needs a fourth, nearly empty chunk. Extraction reports
    // once per chunk, which gives 4 + 1 + 1 = 6 reports for the three entries.
    const std::string big(3 * 1048576 + 5, 'x');
    const std::string zip = MakeZip({{"track.ogg", big}, {"sets/track.xml", "<set/>"}, {"b.txt", "b"}});
    server.Serve("/p.zip", {200, zip, true});
    auto store = OpenStore({{"track", "/p.zip", Md5(zip)}});
    store->DownloadPayload("track");
    // The start is reported from inside DownloadPayload, before any data has arrived.
    ASSERT_EQ(delegate.calls, std::vector<std::string>{"DownloadStarted track"});
    ASSERT_TRUE(PumpUntil([&] { return Ended("track"); }));

    EXPECT_EQ(delegate.Count("Installed track"), 1);
    EXPECT_EQ(delegate.Count("InstallStarted track"), 1);
    // Progress is reported in increments, not as a running total, so the values must add up to 1.
    // The tolerance covers float rounding over many small steps.
    EXPECT_NEAR(delegate.Sum("DownloadProgress"), 1.0f, 1e-4f);
    EXPECT_NEAR(delegate.Sum("InstallProgress"), 1.0f, 1e-4f);
    EXPECT_EQ(delegate.Count("InstallProgress"), 6);  // 4 chunks of the big entry, one each for the others
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print 3 MB of text.
    EXPECT_TRUE(filetest::ReadText(docs + "/music/track/track.ogg") == big);
    EXPECT_EQ(filetest::ReadText(docs + "/music/track/sets/track.xml"), "<set/>");
    // The downloaded archive is removed after a successful installation. After a failed check it
    // stays, as the next test shows.
    EXPECT_FALSE(filetest::PathExists(docs + "/partial_downloads/track"));
    NuvStoreProduct* product = store->FindProductById("track");
    EXPECT_TRUE(product->m_payload.m_isDownloaded);
    EXPECT_FLOAT_EQ(product->m_progress, 1.0f);
    EXPECT_FALSE(store->IsDownloadActive());

    // The store payload reports through its own operations; it has no MD5.
    delegate.calls.clear();
    // Runs the same archive through the second route, which has its own operation names and its
    // own target folder.
    store->DownloadStorePayload("track");
    ASSERT_TRUE(PumpUntil([&] { return Ended("track"); }));
    EXPECT_EQ(delegate.calls.front(), "StorePayloadStarted track");
    EXPECT_EQ(delegate.Count("StorePayloadProgress track 1.000000"), 1);
    EXPECT_EQ(delegate.Count("StorePayloadInstallProgress track 0.000000"), 1);
    EXPECT_EQ(delegate.calls.back(), "StorePayloadInstalled track");
    EXPECT_EQ(filetest::ReadText(docs + "/store/track/b.txt"), "b");
}

// Each row runs one product to its end and compares the last call. A bad transfer ends in
// DownloadFailed; a bad archive ends in InstallFailed, after the download itself has succeeded.
TEST_F(PayloadTest, IntegrityAndTransferFailuresAreReported) {
    const std::string zip = MakeZip({{"a.txt", "a"}});
    server.Serve("/p.zip", {200, zip, true});
    server.Serve("/junk", {200, "not an archive", true});
    server.Serve("/gone", {404, "missing", true});
    server.Serve("/nolength.zip", {200, zip, false});
    // The MD5 comparison is case-sensitive, so the right sum in upper case fails as a wrong one
    // does. "junk" has no MD5 and passes on to extraction, where it fails. "nolength" must stay
    // last, because the checks after the loop read its calls.
    struct Case {
        const char* id;
        std::string path, md5;
        const char* last;
    } cases[] = {
        {"upper", "/p.zip", Upper(Md5(zip)), "InstallFailed upper [ID_DOWNLOAD_INSTALL_FAILED]"},
        {"wrong", "/p.zip", Md5("other"), "InstallFailed wrong [ID_DOWNLOAD_INSTALL_FAILED]"},
        {"unchecked", "/p.zip", "", "Installed unchecked"},
        {"junk", "/junk", "", "InstallFailed junk [ID_DOWNLOAD_INSTALL_FAILED]"},
        {"gone", "/gone", "", "DownloadFailed gone not found"},
        {"nolength", "/nolength.zip", Md5(zip), "Installed nolength"},
    };
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const Case& c : cases) rows.emplace_back(c.id, c.path, c.md5);
    auto store = OpenStore(rows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Leaves only this row's calls in the record, so calls.back() can't belong to an earlier
        // product.
        delegate.calls.clear();
        store->DownloadPayload(c.id);
        ASSERT_TRUE(PumpUntil([&] { return Ended(c.id); }));
        EXPECT_EQ(delegate.calls.back(), c.last);
    }
    // A failed check leaves the download in place; no length, no increments.
    EXPECT_TRUE(filetest::PathExists(docs + "/partial_downloads/wrong"));
    // Without a length there is nothing to divide by, so no progress is reported, yet the download
    // still completes and its MD5 is still checked.
    EXPECT_EQ(delegate.Count("DownloadProgress"), 0);
    EXPECT_EQ(delegate.Count("Downloaded nolength"), 1);
}

// A download with nothing to fetch is refused raising nothing (the caller
// ends its wait on the answer), and nothing is left running or waiting.
TEST_F(PayloadTest, ADownloadWithNothingToFetchIsRefusedRaisingNothing) {
    // Each record lacks something different: "bare" has no payload, "nopath" has a destination but
    // no address, and "nodest" has an address but no destination.
    WriteSavedCatalogue(
        R"({"products":[{"product_id":"bare"},{"product_id":"nopath","has_payload":"true",)"
        R"("payload_destination_path":"music/n","has_store_payload":"true","store_payload_destination_path":"s/n"},)"
        R"({"product_id":"nodest","has_payload":"true","payload_server_path":"http://127.0.0.1:1/x"}]})");
    NuvStore store(nullptr, 2, server.Url("/list.json").c_str(), &delegate, nullptr);
    struct Case {
        const char* id;
        bool storePayload;
    } cases[] = {{"bare", false}, {"nopath", false}, {"nopath", true}, {"nodest", false}, {"unknown", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.storePayload ? " (store payload)" : ""));
        delegate.calls.clear();
        // The return value is the caller's sole signal here. An id that isn't in the catalogue is
        // handled the same way as a product with nothing to fetch.
        EXPECT_FALSE(c.storePayload ? store.DownloadStorePayload(c.id) : store.DownloadPayload(c.id));
        EXPECT_EQ(delegate.calls, std::vector<std::string>{});
        EXPECT_FALSE(store.IsDownloadActive());
        EXPECT_FALSE(store.IsPayloadDownloadPending());
    }
}

TEST_F(PayloadTest, UnsafeNamesAreRefused) {
    // Two entries try to leave the target folder, one by going up and one with an absolute path.
    // They are skipped, and the rest of the archive still installs and counts as a success.
    const std::string zip = MakeZip({{"../escaped.txt", "x"}, {"/abs.txt", "x"}, {"ok.txt", "ok"}});
    server.Serve("/p.zip", {200, zip, true});
    auto store = OpenStore({{"safe", "/p.zip", ""}, {"a/b", "/p.zip", ""}});
    store->DownloadPayload("a/b");
    // Refused before anything starts: there is no DownloadStarted, and the failure arrives during
    // the call. The id names the folder under partial_downloads, where a slash would make a nested
    // path.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"DownloadFailed a/b [ID_DOWNLOAD_FAILURE]"});
    EXPECT_FALSE(store->IsDownloadActive());

    store->DownloadPayload("safe");
    ASSERT_TRUE(PumpUntil([&] { return Ended("safe"); }));
    EXPECT_EQ(delegate.calls.back(), "Installed safe");
    EXPECT_EQ(filetest::ReadText(docs + "/music/safe/ok.txt"), "ok");
    // Seen from music/safe, "../escaped.txt" would land in music, so that is the first place to
    // look for it.
    EXPECT_FALSE(filetest::PathExists(docs + "/music/escaped.txt"));
    EXPECT_FALSE(filetest::PathExists(docs + "/escaped.txt"));

    // A destination that leaves the documents folder is refused as well.
    store->FindProductById("safe")->m_payload.m_destinationPath = "../outside";
    delegate.calls.clear();
    store->DownloadPayload("safe");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"DownloadFailed safe [ID_DOWNLOAD_FAILURE]"});
}

// One download runs at a time and later requests queue up. Asking twice for a waiting product
// queues it once, as the single DownloadStarted shows.
TEST_F(PayloadTest, RequestsDuringADownloadWaitTheirTurn) {
    server.Serve("/a.zip", {200, MakeZip({{"a.txt", "a"}}), true});
    server.Serve("/b.zip", {200, MakeZip({{"b.txt", "b"}}), true});
    auto store = OpenStore({{"first", "/a.zip", ""}, {"second", "/b.zip", ""}});
    store->DownloadPayload("first");
    store->DownloadPayload("second");
    store->DownloadPayload("second");
    EXPECT_EQ(delegate.calls,
              std::vector<std::string>{"DownloadStarted first"});  // nothing for the second yet
    // Waiting for the second is enough, since it can't start before the first has ended.
    ASSERT_TRUE(PumpUntil([&] { return Ended("second"); }));
    EXPECT_EQ(delegate.Count("DownloadStarted second"), 1);
    EXPECT_EQ(delegate.Count("Installed"), 2);
    EXPECT_EQ(filetest::ReadText(docs + "/music/second/b.txt"), "b");

    // A waiting request that is cancelled never starts.
    delegate.calls.clear();
    store->DownloadPayload("first");
    store->DownloadPayload("second");
    // The cancel is reported although the download never began, so a caller that is waiting on it
    // still gets an answer.
    store->CancelPayloadDownload("second");
    ASSERT_TRUE(PumpUntil([&] { return Ended("first"); }));
    // A few more turns after the first has ended, giving a request wrongly left in the queue the
    // chance to start and be noticed.
    Turns(3);
    EXPECT_EQ(delegate.Count("DownloadCancelled second"), 1);
    EXPECT_EQ(delegate.Count("DownloadStarted second"), 0);
}

TEST_F(PayloadTest, CancelDuringExtractionStopsSilentlyAndKeepsWrittenFiles) {
    // Two MiB make two chunks, so the second InstallProgress comes when a.bin is complete and
    // z.bin hasn't been opened.
    const std::string big(2 * 1048576, 'y');
    server.Serve("/p.zip", {200, MakeZip({{"a.bin", big}, {"z.bin", big}}), true});
    auto store = OpenStore({{"album", "/p.zip", ""}});
    // The cancel comes from inside the store's own callback, which the store must withstand in the
    // middle of extraction. The call is recorded before onCall runs, so the count is already 2
    // here.
    delegate.onCall = [&](const std::string& op, NuvStoreProduct*) {
        // After the first entry is written, the player cancels.
        if (op == "InstallProgress" && delegate.Count("InstallProgress") == 2)
            store->CancelPayloadDownload("album");
    };
    store->DownloadPayload("album");
    ASSERT_TRUE(PumpUntil([&] { return delegate.Count("DownloadCancelled") > 0; }));
    Turns(5);
    EXPECT_EQ(delegate.Count("DownloadCancelled album"), 1);
    EXPECT_EQ(delegate.Count("InstallFailed"), 0);
    EXPECT_EQ(delegate.Count("Installed"), 0);
    EXPECT_EQ(delegate.Count("InstallProgress"), 2);
    EXPECT_EQ(filetest::ReadText(docs + "/music/album/a.bin").size(), big.size());
    // The second file must not exist at all, not even empty. What was written earlier stays on
    // disk, because a cancel doesn't undo it.
    EXPECT_FALSE(filetest::PathExists(docs + "/music/album/z.bin"));
    EXPECT_FALSE(store->IsDownloadActive());
}

// A completed purchase leads to the payload download without a call to DownloadPayload.
TEST_F(PayloadTest, PurchaseStartsThePayloadDownload) {
    WritePrices(R"({"products":[{"app_store_id":"track","price":"0.99","currency_code":"USD"}]})");
    server.Serve("/p.zip", {200, MakeZip({{"t.txt", "t"}}), true});
    auto store = OpenStore({{"track", "/p.zip", ""}});
    NuvVector<NuvString> ids;
    ids.push_back("track");
    // The price has to be known before the purchase, so it is requested here directly and given
    // one turn to arrive. No server list is needed for that.
    store->GetPriceCatalogue()->UpdateFromServer(ids);
    Turns(1);
    store->Purchase("track");
    ASSERT_TRUE(PumpUntil([&] { return Ended("track"); }));
    EXPECT_EQ(delegate.Count("PurchaseCompleted track unlocked"), 1);
    EXPECT_EQ(delegate.Count("DownloadStarted track"), 1);
    EXPECT_EQ(filetest::ReadText(docs + "/music/track/t.txt"), "t");
}

TEST_F(PayloadTest, WithoutADelegateAPurchaseStillUnlocksSavesAndDownloads) {
    WritePrices(R"({"products":[{"app_store_id":"track","price":"0.99","currency_code":"USD"}]})");
    server.Serve("/p.zip", {200, MakeZip({{"t.txt", "t"}}), true});
    // Overrides nothing, so the base class's own methods run. It is declared before the store and
    // therefore destroyed after it.
    struct : NuvStoreDelegate {
    } none;
    auto store = OpenStore({{"track", "/p.zip", ""}}, &none);
    NuvVector<NuvString> ids;
    ids.push_back("track");
    store->GetPriceCatalogue()->UpdateFromServer(ids);
    Turns(1);
    store->Purchase("track");
    // The fixture's delegate isn't attached to this store, so Ended would never become true. The
    // installed file is watched instead.
    ASSERT_TRUE(PumpUntil([&] { return filetest::PathExists(docs + "/music/track/t.txt"); }));
    EXPECT_TRUE(store->FindProductById("track")->m_isUnlocked);
    EXPECT_NE(SavedCatalogue().find(R"({"product_id":"track","is_unlocked":"true")"), std::string::npos);
}

TEST_F(PayloadTest, ServerListIsMergedAndErrorsAreReportedOnce) {
    WritePrices(R"({"products":[]})");
    auto store = OpenStore({});
    // The body is a valid list on purpose: with a 404 status it must be ignored, so "never" must
    // not show up in the store.
    server.Serve("/list.json", {404, R"({"products":[{"product_id":"never"}]})", true});
    store->UpdateFromServer();
    ASSERT_TRUE(PumpUntil([&] { return delegate.Count("CatalogueUpdateFailed") > 0; }));
    // Keeps the loop running after the first report, so that a second report of the same failure
    // would be caught.
    Turns(20);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"CatalogueUpdateFailed"});
    EXPECT_EQ(store->GetProductCount(), 0);

    // Two fetches in a row: only the newer answer arrives.
    delegate.calls.clear();
    server.Serve("/list.json", {200, R"({"products":[{"product_id":"new_item"}]})", true});
    store->UpdateFromServer();
    // Replaces the request made just before it. The extra turns below would show a late answer
    // from the first one as a second CatalogueUpdated.
    store->UpdateFromServer();
    ASSERT_TRUE(PumpUntil([&] { return delegate.Count("CatalogueUpdated") > 0; }));
    Turns(20);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"CatalogueUpdated"});
    ASSERT_EQ(store->GetProductCount(), 1);
    EXPECT_TRUE(store->GetProductAt(0)->m_isNew);
    EXPECT_TRUE(store->GetProductAt(0)->m_isDiscontinued);  // not in the price table

    // Nobody listening on the port: the connection error is reported.
    delegate.calls.clear();
    int port = 0;
    {
        // Lives just long enough to be given a port. Its destructor runs at the closing brace,
        // before the request is made, so nothing answers there.
        LoopbackServer gone;
        port = std::stoi(gone.Url("").substr(17));
    }
    // Shares the fixture's delegate with the store above, which is why the calls were cleared
    // first.
    NuvStore offline(nullptr, 2, ("http://127.0.0.1:" + std::to_string(port) + "/list.json").c_str(),
                     &delegate, nullptr);
    offline.UpdateFromServer();
    ASSERT_TRUE(PumpUntil([&] { return delegate.Count("CatalogueUpdateFailed") > 0; }));
}

// The sandbox serves payloads from the bundle ("bundle:<path>") through the
// same downloader: checked and installed alike; a missing file fails as a
// download, an address leaving the bundle is refused.
TEST_F(PayloadTest, BundleAddressesDownloadFromTheBundleOnly) {
    const std::string zip = MakeZip({{"track.xml", "<set/>"}, {"bank.fsb", std::string(200000, 'b')}});
    ASSERT_EQ(mkdir((bundle + "/content").c_str(), 0755), 0);
    filetest::WriteText(bundle + "/content/t.pak", zip);
    // A real, valid archive lies at the address that leaves the bundle. The refusal therefore
    // can't be mistaken for a missing file.
    filetest::WriteText(m_tmp.path() + "/outside.pak", zip);
    std::string json = R"({"products":[)";
    const std::pair<const char*, const char*> rows[] = {{"track", "bundle:content/t.pak"},
                                                        {"gone", "bundle:content/none.pak"},
                                                        {"escape", "bundle:../outside.pak"}};
    // The comma test compares pointers, not text. It works because id refers to the element in
    // rows itself, so for the first row both sides are the same pointer.
    for (const auto& [id, address] : rows)
        json += std::string(id == rows[0].first ? "" : ",") + R"({"product_id":")" + id +
                R"(","has_payload":"true","payload_destination_path":"music/)" + id +
                R"(","payload_server_path":")" + address + R"(","payload_md5":")" + Md5(zip) + R"("})";
    WriteSavedCatalogue(json + "]}");
    NuvStore store(nullptr, 2, server.Url("/list.json").c_str(), &delegate, nullptr);

    store.DownloadPayload("track");
    ASSERT_TRUE(PumpUntil([&] { return Ended("track"); }));
    EXPECT_EQ(delegate.Count("Installed track"), 1);
    EXPECT_EQ(filetest::ReadText(docs + "/music/track/track.xml"), "<set/>");
    EXPECT_NEAR(delegate.Sum("DownloadProgress"), 1.0f, 1e-4f);

    store.DownloadPayload("gone");
    ASSERT_TRUE(PumpUntil([&] { return Ended("gone"); }));
    // The missing file ends as a transfer failure, like a 404 from a server, and not as a failed
    // installation.
    EXPECT_EQ(delegate.Count("DownloadFailed gone"), 1);

    store.DownloadPayload("escape");
    ASSERT_TRUE(PumpUntil([&] { return Ended("escape"); }));
    // The text is the one used for an id or a destination that is refused, and no target folder is
    // created.
    EXPECT_EQ(delegate.Count("DownloadFailed escape [ID_DOWNLOAD_FAILURE]"), 1);
    EXPECT_FALSE(filetest::PathExists(docs + "/music/escape"));
}
