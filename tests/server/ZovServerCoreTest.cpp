// The server's core: what every online command meets before its handler (the
// envelope, the nonce, the JSON, the session, the size), the storage's
// migrations, the certificate authority kept in the data folder, and a
// sign-in whose commit fails.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ZovAccounts.h"
#include "ZovServer.h"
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

    httplib::Result Post(const std::string& path, const std::string& body) {
        httplib::SSLClient client("127.0.0.1", m_server->GetPort());
        client.set_ca_cert_path(m_server->GetCertificateAuthorityFile().c_str());
        client.enable_server_certificate_verification(true);
        return client.Post(path.c_str(), body, "application/json");
    }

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
        {"player command without one", "/zov2/test/mine", Envelope("{\"nonce\":\"" + Nonce() + "\"}"), 401,
         "\"code\":\"1101\""},
        {"unknown session", "/zov2/test/echo",
         Envelope("{\"session_id\":\"forgotten\",\"nonce\":\"" + Nonce() + "\"}"), 401, "\"code\":\"1101\""},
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
        ASSERT_TRUE(client->Get("/picture"));
        idle.push_back(std::move(client));
    }
    const auto start = std::chrono::steady_clock::now();
    auto result = Post("/zov2/test/echo", Envelope("{\"nonce\":\"" + Nonce() + "\"}"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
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
