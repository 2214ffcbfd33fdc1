// Shared pieces of the store tests: a mounted temporary tree with the sandbox
// files in its bundle, a delegate that records every report in order, a
// stored-entry ZIP writer and a loopback HTTP server.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../data/FileSystemFixture.h"
#include "NuvFileSystem.h"
#include "NuvHttpTransfer.h"
#include "NuvMainRunLoop.h"
#include "NuvSandboxPaymentQueue.h"
#include "NuvStore.h"
#include "NuvStoreDelegate.h"
#include "NuvStoreProduct.h"
#include "NuvZipWriter.h"

namespace storetest {

// The MD5 of data as 32 lowercase hex digits (as the catalogue writes it).
inline std::string Md5(const std::string& data) {
    // The buffer has room for the longest digest the library knows; EVP_Digest sets length to the
    // bytes really written, 16 for MD5, which makes the 32 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    // Two digits and the closing null. The format keeps a leading zero, so a byte of 10 gives "0a"
    // and the text never comes out short.
    char two[3];
    for (unsigned i = 0; i < length; ++i) std::snprintf(two, sizeof two, "%02x", digest[i]), hex += two;
    return hex;
}

// Every delegate report as one line, "Operation product [argument]".
class RecordingDelegate : public NuvStoreDelegate {
public:
    // The lines stay in the order the reports came, so a test can compare the whole sequence as
    // well as count single reports.
    std::vector<std::string> calls;
    // Run inside the report, after it was recorded (may be empty).
    std::function<void(const std::string&, NuvStoreProduct*)> onCall;

    // Counts lines by their beginning: "PurchaseSucceeded" counts that report for every product,
    // "PurchaseSucceeded a" for product a, but also for one called ab.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Adds up the last word of the operation's lines: "DownloadProgress a 0.250000" and
    // "DownloadProgress a 0.750000" give 1. The space after the operation keeps longer operation
    // names out. The last word has to be a number, as in the progress reports, because std::stof
    // throws on other text.
    float Sum(const std::string& operation) const {
        float total = 0.0f;
        for (const std::string& c : calls)
            if (c.rfind(operation + " ", 0) == 0) total += std::stof(c.substr(c.rfind(' ') + 1));
        return total;
    }

    void OnCatalogueUpdated() override { Add("CatalogueUpdated", nullptr); }
    void OnCatalogueUpdateFailed() override { Add("CatalogueUpdateFailed", nullptr); }
    void OnProductAlreadyOwned(NuvStoreProduct* p) override { Add("AlreadyOwned", p); }
    void OnProductDiscontinued(NuvStoreProduct* p) override { Add("Discontinued", p); }
    void OnProductPriceNotFound(NuvStoreProduct* p) override { Add("PriceNotFound", p); }
    // Whether the product holds its transaction is written down at the moment of the report; a
    // test that looked at the product later could find it changed.
    void OnPurchaseSucceeded(NuvStoreProduct* p) override {
        Add("PurchaseSucceeded", p, p->m_currentTransaction ? "held" : "none");
    }
    void OnPurchaseFailed(NuvStoreProduct* p, const NuvString& m) override {
        Add("PurchaseFailed", p, m.c_str());
    }
    void OnPurchaseCancelled(NuvStoreProduct* p) override { Add("PurchaseCancelled", p); }
    void OnPurchaseDeferred(NuvStoreProduct* p) override { Add("PurchaseDeferred", p); }
    void OnRestoreSucceeded(NuvStoreProduct* p) override { Add("RestoreSucceeded", p); }
    void OnRestoreFinished(int count) override { Add("RestoreFinished", nullptr, std::to_string(count)); }
    void OnRestoreCancelled() override { Add("RestoreCancelled", nullptr); }
    // The lock state is also taken at the time of the report, which shows whether the unlock came
    // before it.
    void OnPurchaseCompleted(NuvStoreProduct* p) override {
        Add("PurchaseCompleted", p, p->m_isUnlocked ? "unlocked" : "locked");
    }
    void OnRestoreCompleted(NuvStoreProduct* p) override { Add("RestoreCompleted", p); }
    void OnStorePayloadDownloadStarted(NuvStoreProduct* p) override { Add("StorePayloadStarted", p); }
    void OnStorePayloadProgress(NuvStoreProduct* p, float f) override {
        Add("StorePayloadProgress", p, Num(f));
    }
    void OnStorePayloadInstallProgress(NuvStoreProduct* p, float f) override {
        Add("StorePayloadInstallProgress", p, Num(f));
    }
    void OnStorePayloadInstalled(NuvStoreProduct* p) override { Add("StorePayloadInstalled", p); }
    void OnStorePayloadFailed(NuvStoreProduct* p, const NuvString& m) override {
        Add("StorePayloadFailed", p, m.c_str());
    }
    void OnStorePayloadCancelled(NuvStoreProduct* p) override { Add("StorePayloadCancelled", p); }
    void OnPayloadDownloadStarted(NuvStoreProduct* p) override { Add("DownloadStarted", p); }
    void OnPayloadDownloadProgress(NuvStoreProduct* p, float f) override {
        Add("DownloadProgress", p, Num(f));
    }
    void OnPayloadDownloaded(NuvStoreProduct* p) override { Add("Downloaded", p); }
    void OnPayloadDownloadFailed(NuvStoreProduct* p, const NuvString& m) override {
        Add("DownloadFailed", p, m.c_str());
    }
    void OnPayloadDownloadCancelled(NuvStoreProduct* p) override { Add("DownloadCancelled", p); }
    void OnPayloadInstallStarted(NuvStoreProduct* p) override { Add("InstallStarted", p); }
    void OnPayloadInstallProgress(NuvStoreProduct* p, float f) override { Add("InstallProgress", p, Num(f)); }
    void OnPayloadInstalled(NuvStoreProduct* p) override { Add("Installed", p); }
    void OnPayloadInstallFailed(NuvStoreProduct* p, const NuvString& m) override {
        Add("InstallFailed", p, m.c_str());
    }

private:
    // std::to_string writes six decimals, so 0.5 is recorded as "0.500000" and an expected line
    // has to spell it that way.
    static std::string Num(float f) { return std::to_string(f); }
    // Builds the line and leaves out what is missing: a report with no product is the operation
    // alone or with its argument, such as "RestoreFinished 2", and an empty message adds no
    // trailing space. The line is stored before onCall runs, so the callback finds it at the end
    // of calls, and reports it sets off itself come after. The callback gets a null product for
    // catalogue reports.
    void Add(const std::string& op, NuvStoreProduct* p, const std::string& arg = "") {
        std::string line = op;
        if (p) line += " " + std::string(p->m_productId.c_str());
        if (!arg.empty()) line += " " + arg;
        calls.push_back(line);
        if (onCall) onCall(op, p);
    }
};

// A ZIP archive of stored entries (names taken as given, "../x" included).
inline std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    NuvZipWriter zip;
    // Stored entries keep their bytes uncompressed, so the data can be found, or damaged, as it
    // stands in the archive.
    for (const auto& [name, data] : entries) zip.Add(name, data, NuvZipWriter::kStored);
    return zip.Finish();
}

// An HTTP/1.0 server on 127.0.0.1 (a free port) answering GETs from a table
// of paths; each answer closes its connection.
class LoopbackServer {
public:
    // With contentLength false the header is left out, and the client can tell the end of the body
    // only by the closed connection.
    struct Answer {
        int status = 200;
        std::string body;
        bool contentLength = true;
    };

    // The socket is bound and listening before the constructor returns, so Url() is valid at once
    // and a client that connects before the thread reaches accept waits in the queue.
    LoopbackServer() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The zeroed address leaves the port at 0, which asks the system for a free one;
        // getsockname below reads back which it gave.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 16);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // The stop flag is set before the socket is shut down: the shutdown wakes the waiting accept
    // with an error, and the loop then sees the flag and ends. The join comes last, so the thread
    // is gone before the members it uses are destroyed.
    ~LoopbackServer() {
        m_stop = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }

    // May be called while the server runs. A second answer for the same path replaces the first
    // from the next request on. The path is compared exactly as the request line has it, any query
    // included.
    void Serve(const std::string& path, const Answer& answer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[path] = answer;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Counts unknown paths too. The count rises before the answer is sent, so a client that has
    // its answer is already in it.
    int Requests() const { return m_requests; }

private:
    // One thread serves one connection at a time; others wait in the listen queue until the
    // current answer is sent and closed.
    void Run() {
        while (!m_stop) {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // A request may arrive in several pieces, so reading goes on to the blank line that
            // ends the headers; a GET has no body to read after it.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, size_t(got));
            }
            ++m_requests;
            // In "GET /a.zip HTTP/1.0" the first space is at 3, so the path starts at 4 and runs 6
            // characters to the space at 10. A connection closed without a request gives an empty
            // path.
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            // The 404 stands unless the table knows the path. The answer is copied under the lock,
            // so a slow client does not hold up Serve().
            Answer answer{404, "missing", true};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_answers.count(path)) answer = m_answers[path];
            }
            std::string response = "HTTP/1.0 " + std::to_string(answer.status) + " X\r\n";
            if (answer.contentLength)
                response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
            response += "Connection: close\r\n\r\n" + answer.body;
            size_t sent = 0;
            // One send may take only part of a long response. MSG_NOSIGNAL turns a client that
            // hung up into an error that ends the loop, where a SIGPIPE would end the test
            // process.
            while (sent < response.size()) {
                const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    // Guards m_answers, which the test's thread writes and the server's thread reads; the flag and
    // the counter are atomic and need no lock.
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::thread m_thread;
};

// The mounted tree with the sandbox's files in the bundle ("fs:" is on the
// search path), the payment queue fresh for each test.
class StoreTest : public filetest::MountedTree {
protected:
    // The base comes first because it provides the bundle folder. The sandbox folder has to exist
    // before WritePrices or WriteConfig puts a file in it.
    void SetUp() override {
        filetest::MountedTree::SetUp();
        NuvFileSystem::AddSearchPath("fs:");
        ASSERT_EQ(mkdir((bundle + "/sandbox").c_str(), 0755), 0);
        NuvSandboxPaymentQueue::Default().Reset();
    }
    void TearDown() override {
        // The default queue is shared by the whole process, so it is also emptied at the end,
        // before the base takes the tree down.
        NuvSandboxPaymentQueue::Default().Reset();
        filetest::MountedTree::TearDown();
    }

    void WritePrices(const std::string& json) {
        filetest::WriteText(bundle + "/sandbox/price_table.json", json);
    }
    void WriteConfig(const std::string& json) {
        filetest::WriteText(bundle + "/sandbox/store_config.json", json);
    }
    void WriteSavedCatalogue(const std::string& json) {
        filetest::WriteText(docs + "/product_catalogue.json", json);
    }
    std::string SavedCatalogue() const { return filetest::ReadText(docs + "/product_catalogue.json"); }

    // Turns the main loop until done() holds (at most a few seconds).
    template <class F>
    bool PumpUntil(F done, int maxTurns = 20000) {
        // The condition is tested before the first turn, so one that already holds costs nothing.
        // Each turn sleeps a millisecond to let other threads work: 300 turns take at least 0.3
        // seconds, the default 20000 at least 20.
        for (int i = 0; i < maxTurns; ++i) {
            if (done()) return true;
            NuvMainRunLoop::RunOnce();
            usleep(1000);
        }
        // Tested once more, so what the last turn brought about still counts.
        return done();
    }
    // No sleep and no condition: this runs the loop a fixed number of times, and does not wait for
    // work on other threads.
    void Turns(int n) {
        for (int i = 0; i < n; ++i) NuvMainRunLoop::RunOnce();
    }
};

}  // namespace storetest
