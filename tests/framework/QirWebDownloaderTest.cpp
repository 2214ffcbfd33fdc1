// The web downloader against a loopback HTTPS server: events in order, error
// pages delivered as data, certificates verified, addresses that cannot be
// fetched, and silence after the downloader is deleted.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnswerWait.h"
#include "LoopbackFileServer.h"
#include "NuvMainRunLoop.h"
#include "QirWebDownloader.h"
#include "ZovTestSupport.h"

namespace {
using namespace vtest;

// Writes the downloader's three events down as strings in order of arrival. It subscribes with its
// own address, so it must stay alive for as long as the main loop can still deliver events to it.
struct Recorder {
    explicit Recorder(QirWebDownloader* d) : downloader(d) {
        d->ResponseReceived.AddMethod(this, &Recorder::OnResponse);
        d->DataReceived.AddMethod(this, &Recorder::OnData);
        d->DownloadFinished.AddMethod(this, &Recorder::OnFinished);
    }
    void OnResponse() { events.push_back("response"); }
    void OnData(const char* bytes, int length) {
        // A body may arrive in any number of pieces. Consecutive pieces count as one "data" entry,
        // so response, data, data is recorded as response, data, while the body still collects
        // every byte.
        if (events.empty() || events.back() != "data") events.push_back("data");
        body.append(bytes, size_t(length));
    }
    void OnFinished(bool success) {
        events.push_back(success ? "finished:true" : "finished:false");
        // Deletes the downloader from inside its own event, which requires one made with new. The
        // null pointer then tells the waiting test that it happened.
        if (deleteOnFinish) {
            delete downloader;
            downloader = nullptr;
        }
    }
    QirWebDownloader* downloader;
    std::vector<std::string> events;
    std::string body;
    bool deleteOnFinish = false;
};

class WebDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Writing to a connection the other side has closed raises SIGPIPE, which would end the
        // whole test process; abandoned transfers can cause that.
        signal(SIGPIPE, SIG_IGN);
        s_dir = new zovtest::TempDir("webdl");
        // The certificates are made inside the temporary directory, so the directory is created
        // first and deleted last.
        s_pki = new TestPki(s_dir->path());
    }
    static void TearDownTestSuite() {
        delete s_pki;
        delete s_dir;
    }
    void SetUp() override {
        ASSERT_TRUE(s_pki->IsValid());
        // The trust file belongs to the class rather than to one downloader, so TearDown resets it
        // to keep it from leaking into later tests.
        QirWebDownloader::SetTrustFile(s_pki->caFile.c_str());
        m_files = std::make_unique<LoopbackFileServer>(*s_pki);
    }
    void TearDown() override { QirWebDownloader::SetTrustFile(NuvString()); }

    // Turns the main loop until done or the tests' wait for an answer passed.
    template <class F>
    bool PumpUntil(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
        // The condition is tested before the deadline, so an answer brought by the last turn of
        // the loop still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            NuvMainRunLoop::RunOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Used where silence is expected: there is no event to wait for, so the loop simply turns for
    // a fixed time.
    void PumpFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            NuvMainRunLoop::RunOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static inline zovtest::TempDir* s_dir = nullptr;
    static inline TestPki* s_pki = nullptr;
    std::unique_ptr<LoopbackFileServer> m_files;
};

}  // namespace

TEST_F(WebDownloaderTest, BodiesAndErrorPagesArriveAsDataThenSuccess) {
    const std::string big(300000, 'x');
    m_files->Publish("/picture", big);
    struct Case {
        const char* path;
        std::string body;
    };
    // The second path is never published. Its error page must arrive as an ordinary body, and the
    // download still finishes with true.
    const Case cases[] = {{"/picture", big}, {"/missing", "missing"}};
    for (const Case& c : cases) {
        QirWebDownloader downloader;
        Recorder recorder(&downloader);
        downloader.Start(m_files->Url(c.path).c_str());
        // Waits for either kind of finish, so a failed download shows up in the comparison below
        // instead of running into the time limit.
        ASSERT_TRUE(PumpUntil([&] {
            return !recorder.events.empty() && recorder.events.back() != "data" &&
                   recorder.events.back() != "response";
        })) << c.path;
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"response", "data", "finished:true"})) << c.path;
        EXPECT_EQ(recorder.body, c.body) << c.path;
    }
}

TEST_F(WebDownloaderTest, UnfetchableAddressesFailLaterWithoutData) {
    // The system's authorities do not know the test server.
    QirWebDownloader::SetTrustFile(NuvString());
    // The last address is well formed and reachable; it fails only because the server's
    // certificate is not trusted here.
    const std::string cases[] = {"", "ftp://127.0.0.1/x", "not an address", m_files->Url("/picture")};
    for (const std::string& url : cases) {
        QirWebDownloader downloader;
        Recorder recorder(&downloader);
        downloader.Start(url.c_str());
        // Even an address that can be rejected at once must report its failure from a later turn
        // of the main loop, never before Start returns.
        EXPECT_TRUE(recorder.events.empty()) << "no event from inside Start: " << url;
        ASSERT_TRUE(PumpUntil([&] { return !recorder.events.empty(); })) << url;
        EXPECT_EQ(recorder.events, std::vector<std::string>{"finished:false"}) << url;
    }
}

TEST_F(WebDownloaderTest, NoEventAfterDeletionOrARestart) {
    m_files->Publish("/slow", "late", 300);
    m_files->Publish("/fast", "quick");
    {
        // Deleted mid-transfer and deleted while its failure is queued.
        for (const std::string& url : {m_files->Url("/slow"), std::string()}) {
            auto* downloader = new QirWebDownloader();
            Recorder recorder(downloader);
            downloader->Start(url.c_str());
            // Only the slow transfer gets time to begin. The other downloader is deleted without a
            // loop turn, so its failure is still waiting for delivery.
            if (!url.empty()) PumpFor(50);
            delete downloader;
            PumpFor(500);
            // The response event may have come before the deletion, but neither data nor a finish
            // may follow.
            EXPECT_TRUE(recorder.events.empty() || recorder.events == std::vector<std::string>{"response"})
                << url;
        }
    }
    // A second Start replaces the first transfer: only the second answers.
    QirWebDownloader downloader;
    // One recorder hears both transfers, so anything left over from the first would show up in the
    // body or as extra events.
    Recorder recorder(&downloader);
    downloader.Start(m_files->Url("/slow").c_str());
    PumpFor(20);
    downloader.Start(m_files->Url("/fast").c_str());
    ASSERT_TRUE(
        PumpUntil([&] { return !recorder.events.empty() && recorder.events.back() == "finished:true"; }));
    // Keeps the loop turning after the finish, giving a late answer from the replaced transfer the
    // chance to appear.
    PumpFor(500);
    EXPECT_EQ(recorder.body, "quick");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"response", "data", "finished:true"}));

    // A handler may delete its downloader.
    auto* owned = new QirWebDownloader();
    Recorder deleting(owned);
    deleting.deleteOnFinish = true;
    owned->Start(m_files->Url("/fast").c_str());
    // The condition reads the recorder, not the downloader, which no longer exists once the
    // handler has run.
    ASSERT_TRUE(PumpUntil([&] { return deleting.downloader == nullptr; }));
}
