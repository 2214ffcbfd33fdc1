// The server's core: what every online command meets before its handler (the
// envelope, the nonce, the JSON, the session, the size), the nonces kept for
// a day behind a budget of signed requests per address, the reads answered
// without the storage's lock (and those that reach it waiting for a
// transaction), the storage's migrations, the certificate
// authority kept in the data folder, a sign-in whose commit fails, and the
// minimum game version.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "AnswerWait.h"
#include "ZovAccounts.h"
#include "ZovServer.h"
#include "ZovServerCommandLine.h"
#include "ZovServerTestSupport.h"
#include "ZovTestSupport.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using zovservertest::Envelope;
using zovservertest::Nonce;

class ServerCore : public ::testing::Test {
protected:
    void SetUp() override {
        ZovServerOptions options;
        options.dataFolder = m_dir.path() + "/server";
        options.maxBodyBytes = 4096;
        options.clock = [this] { return m_now.load(); };
        m_server = std::make_unique<ZovServer>(options);
        ASSERT_TRUE(m_server->Start());
        // A command that answers who called it, and one only players may use.
        m_server->GetRouter().Online("/test/echo", ZovServerRouter::kSigned, [](ZovOnlineCall& call) {
            call.Reply().GetOrAddChild("user").SetInt64(call.UserId());
        });
        m_server->GetRouter().Online("/test/mine", ZovServerRouter::kNeedsUser, [](ZovOnlineCall& call) {
            call.Reply().GetOrAddChild("user").SetInt64(call.UserId());
        });
        auto& storage = m_server->GetContext().storage;
        storage.Prepare("INSERT INTO users(id, user_key, created_at) VALUES(7, 'u7', 0)").Run();
        storage.Prepare("INSERT INTO sessions VALUES('live-session', 7, strftime('%s', 'now'), 0)").Run();
    }

    // A client whose connections come from a loopback address of its own.
    std::unique_ptr<httplib::SSLClient> Client(const std::string& from = "127.0.0.1") {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_server->GetPort());
        client->set_ca_cert_path(m_server->GetCertificateAuthorityFile().c_str());
        client->enable_server_certificate_verification(true);
        client->set_interface(from);
        client->set_keep_alive(true);
        zovtest::WaitForAnswers(*client);
        return client;
    }
    httplib::Result Post(const std::string& path, const std::string& body) {
        return Client()->Post(path.c_str(), body, "application/json");
    }
    int64_t Count(const char* sql) {
        ZovStatement count = m_server->GetContext().storage.Prepare(sql);
        return count.Step() ? count.ColumnInt64(0) : -1;
    }

    std::atomic<int64_t> m_now{ZovServerContext::SystemNow()};
    zovtest::TempDir m_dir{"server-core"};
    std::unique_ptr<ZovServer> m_server;
};

TEST_F(ServerCore, OnlineCommandsAreCheckedBeforeTheirHandler) {
    const std::string nonce = Nonce();
    const std::string replayed = "{\"nonce\":\"" + nonce + "\"}";
    ASSERT_EQ(Post("/zov2/test/echo", Envelope(replayed))->status, 200);
    struct Case {
        const char* what;
        std::string path, body;
        int status;
        const char* answer;  // part of the body
    };
    const std::string big(5000, ' ');
    const Case cases[] = {
        {"signed, no session", "/zov2/test/echo", Envelope("{\"nonce\":\"" + Nonce() + "\"}"), 200,
         "\"user\":\"0\""},
        {"live session", "/zov2/test/echo",
         Envelope("{\"session_id\":\"live-session\",\"nonce\":\"" + Nonce() + "\"}"), 200, "\"user\":\"7\""},
        {"player command with a session", "/zov2/test/mine",
         Envelope("{\"session_id\":\"live-session\",\"nonce\":\"" + Nonce() + "\"}"), 200, "\"user\":\"7\""},
        // The code that signs the client in again, which it reads from an answer of 200 only.
        {"player command without one", "/zov2/test/mine", Envelope("{\"nonce\":\"" + Nonce() + "\"}"), 200,
         "{\"error\":{\"code\":\"1101\""},
        {"unknown session", "/zov2/test/echo",
         Envelope("{\"session_id\":\"forgotten\",\"nonce\":\"" + Nonce() + "\"}"), 200,
         "{\"error\":{\"code\":\"1101\""},
        {"unsigned", "/zov2/test/echo", "{\"nonce\":\"" + Nonce() + "\"}", 401, "not signed"},
        {"another key", "/zov2/test/echo",
         Envelope("{\"nonce\":\"" + Nonce() + "\"}", "00000000000000000000000000000000"), 401,
         "application key"},
        {"changed message", "/zov2/test/echo",
         [&] {
             std::string body = Envelope("{\"nonce\":\"" + Nonce() + "\",\"x\":\"1\"}");
             body[body.size() - 4] = '2';
             return body;
         }(),
         401, "bad signature"},
        {"replayed nonce", "/zov2/test/echo", Envelope(replayed), 401, "used before"},
        {"no nonce", "/zov2/test/echo", Envelope("{}"), 401, "no nonce"},
        {"malformed JSON", "/zov2/test/echo", Envelope("{\"nonce\":\"" + Nonce() + "\",}x"), 400,
         "not a JSON object"},
        {"not an object", "/zov2/test/echo", Envelope("{\"a\":[1,2}"), 400, "not a JSON object"},
        {"too large", "/zov2/test/echo", Envelope("{\"pad\":\"" + big + "\"}"), 413, "too large"},
        {"a NUL in a text", "/zov2/test/echo", Envelope("{\"nonce\":\"" + Nonce() + "\",\"a\":\"x\\u0000\"}"),
         400, "NUL"},
        {"unknown command", "/zov2/test/nothing", Envelope("{}"), 404, "no such command"},
        {"another game", "/other/test/echo", Envelope("{}"), 404, "no such service"},
    };
    for (const Case& c : cases) {
        auto result = Post(c.path, c.body);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what;
        EXPECT_NE(result->body.find(c.answer), std::string::npos) << c.what << ": " << result->body;
        if (c.status != 200) {
            EXPECT_EQ(result->body.rfind("{\"error\":{\"code\":", 0), 0u) << c.what;
        }
    }
}

// A game opens many connections at once (a friend list's pictures) and keeps
// them alive; a request of the online client must not wait behind them until
// it times out.
TEST_F(ServerCore, ConnectionsKeptAliveDoNotHoldUpOtherRequests) {
    std::vector<std::unique_ptr<httplib::SSLClient>> idle;
    for (int i = 0; i < 24; ++i) {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_server->GetPort());
        client->set_ca_cert_path(m_server->GetCertificateAuthorityFile().c_str());
        client->set_keep_alive(true);
        zovtest::WaitForAnswers(*client);
        ASSERT_TRUE(client->Get("/picture"));
        idle.push_back(std::move(client));
    }
    const auto start = std::chrono::steady_clock::now();
    auto result = Post("/zov2/test/echo", Envelope("{\"nonce\":\"" + Nonce() + "\"}"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Every nonce is kept for a day, however many signed requests follow it. A
// flood from one address runs out of its budget (429, before any nonce is
// kept) while the game elsewhere is answered, and a captured request
// replayed after more than 50,000 newer nonces is still refused.
TEST_F(ServerCore, ACapturedRequestStaysRefusedForADayWhateverFollowsIt) {
    const auto echo = [] { return Envelope("{\"nonce\":\"" + Nonce() + "\"}"); };
    const std::string captured = Envelope("{\"nonce\":\"" + Nonce() + "\"}");
    ASSERT_EQ(Post("/zov2/test/echo", captured)->status, 200);

    auto flood = Client("127.0.0.2");
    int answered = 0, refused = 0;
    for (int i = 0; i < 150; ++i) {
        const httplib::Result result = flood->Post("/zov2/test/echo", echo(), "application/json");
        ASSERT_TRUE(result) << i;
        answered += result->status == 200;
        refused += result->status == 429;
    }
    EXPECT_EQ(answered, 60) << "the burst of one address";
    EXPECT_EQ(refused, 90);
    EXPECT_EQ(flood->Post("/zov2/test/echo", captured, "application/json")->status, 429);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 61) << "a refused request keeps no nonce";
    EXPECT_EQ(Post("/zov2/test/echo", echo())->status, 200) << "another address is answered meanwhile";

    // 50,100 newer nonces, as that many requests from other addresses leave
    // them, then an hour on (the prune has run): nothing is forgotten.
    {
        ZovServerStorage& storage = m_server->GetContext().storage;
        std::lock_guard<std::recursive_mutex> hold(storage.Lock());
        ASSERT_TRUE(storage.Execute("BEGIN"));
        ZovStatement insert = storage.Prepare("INSERT INTO nonces(nonce, seen_at) VALUES(?, ?)");
        for (int i = 0; i < 50100; ++i) {
            insert.Reset();
            ASSERT_TRUE(insert.Bind(1, "newer-" + std::to_string(i)).Bind(2, m_now + 1 + i % 600).Run());
        }
        ASSERT_TRUE(storage.Execute("COMMIT"));
    }
    m_now += 3600;
    EXPECT_EQ(flood->Post("/zov2/test/echo", echo(), "application/json")->status, 200)
        << "its budget is back";
    const httplib::Result replayed = flood->Post("/zov2/test/echo", captured, "application/json");
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->status, 401);
    EXPECT_NE(replayed->body.find("used before"), std::string::npos) << replayed->body;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces"), 61 + 2 + 50100);

    // Still refused at the end of its day; a prune after that forgets it.
    m_now += 86400 - 3600 - 1;
    EXPECT_EQ(Post("/zov2/test/echo", captured)->status, 401);
    m_now += 120;
    EXPECT_EQ(Post("/zov2/test/echo", echo())->status, 200);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nonces WHERE nonce NOT LIKE 'newer-%'"), 2);
}

// Reads that write nothing (pages, pictures, payload files, the day's goal,
// the store's product list) take no storage lock: they are answered while a
// long write holds it.
TEST_F(ServerCore, ReadsAreAnsweredWhileTheStorageIsHeld) {
    ZovServerStorage& storage = m_server->GetContext().storage;
    std::lock_guard<std::recursive_mutex> hold(storage.Lock());
    auto client = Client();
    for (const char* path : {"/mobile/tools/feeds/news.plist", "/news/pictures/1.png", "/news/1",
                             "/xpromo/?last_id=0", "/moregames/ios", "/api-v1/ZOV2/get/goal",
                             "/zov2/payloads/sponsor_banner.zip", "/catalogue_6.0/staticProductList.json"}) {
        const httplib::Result result = client->Get(path);
        ASSERT_TRUE(result) << path << " waited for the storage";
        EXPECT_EQ(result->status, 200) << path;
    }
}

// A read that does reach the storage waits for a transaction under way:
// it never runs inside one, and reads what was committed.
TEST_F(ServerCore, AReadOfTheStorageWaitsForATransactionUnderWay) {
    m_server->GetRouter().Read("/test/users", [this](const ZovGetCall&, ZovRawReply& reply) {
        ZovStatement count = m_server->GetContext().storage.Prepare("SELECT COUNT(*) FROM users");
        reply.body = count.Step() ? std::to_string(count.ColumnInt64(0)) : "failed";
    });
    ZovServerStorage& storage = m_server->GetContext().storage;
    std::unique_lock<std::recursive_mutex> transaction(storage.Lock());
    ASSERT_TRUE(storage.Execute("BEGIN IMMEDIATE"));
    ASSERT_TRUE(storage.Execute("INSERT INTO users(id, user_key, created_at) VALUES(8, 'u8', 0)"));
    std::atomic<bool> answered{false};
    std::string body;
    std::thread reader([&] {
        auto client = Client();
        const httplib::Result result = client->Get("/test/users");
        body = result ? result->body : "no answer";
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(answered) << "read inside the transaction: " << body;
    ASSERT_TRUE(storage.Execute("ROLLBACK"));
    transaction.unlock();
    reader.join();
    EXPECT_EQ(body, "1") << "the rolled-back row was never read";
}

TEST_F(ServerCore, TheAuthorityIsMadeOnceAndADamagedOneStopsTheStart) {
    const std::string folder = m_dir.path() + "/server";
    const std::string authority = ReadFile(folder + "/ca.pem");
    ASSERT_NE(authority.find("BEGIN CERTIFICATE"), std::string::npos);
    struct stat keyStat {};
    ASSERT_EQ(stat((folder + "/ca.key").c_str(), &keyStat), 0);
    EXPECT_EQ(keyStat.st_mode & 0077, 0u) << "the authority's key is the owner's alone";
    m_server->Stop();

    // A second start keeps the authority the clients already trust, and the
    // storage keeps its rows and its schema version.
    ZovServerOptions options;
    options.dataFolder = folder;
    {
        ZovServer again(options);
        ASSERT_TRUE(again.Start());
        EXPECT_EQ(ReadFile(folder + "/ca.pem"), authority);
        EXPECT_EQ(again.GetContext().storage.GetVersion(), int(ZovServerStorage::Migrations().size()));
        ZovStatement user = again.GetContext().storage.Prepare("SELECT user_key FROM users WHERE id = ?");
        user.Bind(1, 7);
        ASSERT_TRUE(user.Step());
        EXPECT_EQ(user.ColumnText(0), "u7");
    }
    std::ofstream(folder + "/ca.key", std::ios::trunc) << "damaged";
    ZovServer damaged(options);
    EXPECT_FALSE(damaged.Start());
    EXPECT_EQ(ReadFile(folder + "/ca.pem"), authority) << "a damaged authority is not replaced";
}

// A storage that cannot grow (a full disk) is a failure of the server's, not a
// refusal of the request.
TEST_F(ServerCore, AFullStorageAnswers503) {
    ZovServerStorage& storage = m_server->GetContext().storage;
    {
        std::lock_guard<std::recursive_mutex> hold(storage.Lock());
        ZovStatement pages = storage.Prepare("PRAGMA page_count");
        ASSERT_TRUE(pages.Step());
        const std::string cap = "PRAGMA max_page_count=" + std::to_string(pages.ColumnInt64(0));
        ASSERT_TRUE(storage.Execute(cap.c_str()));
        bool full = false;
        for (int i = 0; i < 2000 && !full; ++i) {
            ZovStatement insert = storage.Prepare("INSERT INTO nonces VALUES(?, strftime('%s', 'now'))");
            full = !insert.Bind(1, Nonce()).Run();
        }
        ASSERT_TRUE(full);
    }
    auto result = Post("/zov2/test/echo", Envelope("{\"nonce\":\"" + Nonce() + "\"}"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_NE(result->body.find("storage failure"), std::string::npos) << result->body;
}

// A sign-in whose commit fails (a deferred check that only the commit meets)
// reports the storage failure and leaves no session or link behind.
TEST_F(ServerCore, ASignInWhoseCommitFailsSaysSo) {
    ZovServerStorage& storage = m_server->GetContext().storage;
    ASSERT_TRUE(storage.Execute(
        "INSERT INTO social_accounts(social_id, access_token, name, user_id, created_at) "
        "VALUES('5550001', 'token-1', 'Ann', NULL, 0);"
        "CREATE TABLE commit_guard(user_id INTEGER REFERENCES users(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER guard_sessions AFTER INSERT ON sessions BEGIN INSERT INTO commit_guard VALUES(-1); "
        "END;"
        "CREATE TRIGGER guard_links AFTER UPDATE ON social_accounts "
        "BEGIN INSERT INTO commit_guard VALUES(-1); END;"));
    ZovAccounts accounts(m_server->GetContext());
    ZovAccount out;
    EXPECT_EQ(accounts.LoginDevice("device-1", out), ZovAccounts::kStorageFailed);
    EXPECT_EQ(accounts.LoginSocial("token-1", out), ZovAccounts::kStorageFailed);
    EXPECT_EQ(accounts.BindSocial(7, "live-session", "token-1", out), ZovAccounts::kStorageFailed);
    EXPECT_EQ(accounts.LoginSocial("token-2", out), ZovAccounts::kUnknownToken);
    const auto Count = [&](const char* sql) {
        ZovStatement count = storage.Prepare(sql);
        return count.Step() ? count.ColumnInt64(0) : -1;
    };
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM social_accounts WHERE user_id IS NULL"), 1);
}

}  // namespace

// The minimum game version: read from the command line, compared number by
// number, and a game below it (or naming none) gets the upgrade demand
// before any handler runs.
TEST(ServerVersion, TheMinimumIsReadComparedAndEnforced) {
    struct Order {
        const char *a, *b;
        int order;
    };
    for (const Order& c :
         {Order{"2.10", "2.9", 1}, Order{"1.0", "1", 0}, Order{"0.1", "0.1.1", -1}, Order{"007.2", "7.2", 0},
          Order{"", "0.1", -1}, Order{"abc", "0", -1}, Order{"1..2", "0", -1},
          Order{"99999999999999999999.1", "99999999999999999999", 1}})
        EXPECT_EQ(ZovCompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;

    struct Line {
        std::vector<std::string> args;
        bool ok;
        const char* version;
    };
    const Line lines[] = {{{"--min-client-version=1.2"}, true, "1.2"},
                          {{"--min-client-version", "3"}, true, "3"},
                          {{"--min-client-version=1.x"}, false, ""},
                          {{"--min-client-version=.1"}, false, ""},
                          {{"--min-client-version"}, false, ""}};
    for (const Line& line : lines) {
        std::vector<char*> argv{const_cast<char*>("zovrun2-server")};
        for (const std::string& arg : line.args) argv.push_back(const_cast<char*>(arg.c_str()));
        ZovServerOptions options;
        std::string problem;
        EXPECT_EQ(ZovParseServerCommandLine(int(argv.size()), argv.data(), options, problem), line.ok)
            << line.args[0] << ": " << problem;
        if (line.ok) {
            EXPECT_EQ(options.minClientVersion, line.version);
        }
    }

    zovtest::TempDir dir{"server-version"};
    ZovServerOptions options;
    options.dataFolder = dir.path();
    options.minClientVersion = "1.2";
    ZovServer server(options);
    ASSERT_TRUE(server.Start());
    int handled = 0;
    server.GetRouter().Online("/test/version", ZovServerRouter::kUnsignedAllowed,
                              [&](ZovOnlineCall&) { ++handled; });
    httplib::SSLClient client("127.0.0.1", server.GetPort());
    client.set_ca_cert_path(server.GetCertificateAuthorityFile().c_str());
    client.enable_server_certificate_verification(true);
    zovtest::WaitForAnswers(client);
    struct Call {
        const char* body;
        bool served;
    };
    for (const Call& c : {Call{R"({"app_version":"1.1"})", false}, Call{"{}", false},
                          Call{R"({"app_version":"1.2"})", true}, Call{R"({"app_version":"1.10"})", true}}) {
        const int before = handled;
        auto result = client.Post("/zov2/test/version", c.body, "application/json");
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(result->status, 200) << c.body << ": the client reads the code from a 200 answer";
        EXPECT_EQ(result->body.find("\"code\":\"1150\"") == std::string::npos, c.served) << c.body;
        EXPECT_EQ(handled - before, c.served ? 1 : 0) << c.body;
    }
}
