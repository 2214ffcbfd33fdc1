// The social stand-in's accounts as the real server makes them: the hourly
// budgets of new accounts, one per client address and one for the whole
// server, so that one caller spending its own leaves a new game its sign-in.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "AnswerWait.h"
#include "CommunityRequestSigner.h"
#include "NuvString.h"
#include "ZovServer.h"
#include "ZovSocialAccounts.h"
#include "ZovTestSupport.h"

namespace {

class SocialAccountBudgets : public ::testing::Test {
protected:
    void SetUp() override {
        ZovServerOptions options;
        options.dataFolder = m_dir.path() + "/server";
        options.clock = [this] { return m_now.load(); };
        m_server = std::make_unique<ZovServer>(options);
        ASSERT_TRUE(m_server->Start());
    }

    // The sign-in that makes the key's account, as the game sends it, from a
    // loopback address of the caller's.
    int SignIn(const std::string& from, const std::string& key) {
        const NuvString signature = CommunityRequestSigner::Sign(
            NuvString(ZovSocialAccounts::SignedText(key, "Sam").c_str()), CommunityRequestSigner::kBuildSalt,
            CommunityRequestSigner::kBuildKey);
        NuvString encoded;
        NuvString::UrlEncode(encoded, signature.c_str(), int(signature.size()));
        return Get(from, "/social/signin?key=" + key + "&name=Sam&create=1&signature=" + encoded.c_str());
    }
    // A GET on the address's own kept-alive connection; 0 when unanswered.
    int Get(const std::string& from, const std::string& target) {
        std::unique_ptr<httplib::SSLClient>& client = m_clients[from];
        if (!client) {
            client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_server->GetPort());
            client->set_ca_cert_path(m_server->GetCertificateAuthorityFile().c_str());
            client->set_interface(from);
            client->set_url_encode(false);
            client->set_keep_alive(true);
            zovtest::WaitForAnswers(*client);
        }
        const httplib::Result result = client->Get(target.c_str());
        if (!result)
            ADD_FAILURE() << "GET " << target.substr(0, target.find('?')) << " from " << from
                          << " got no answer: " << httplib::to_string(result.error());
        return result ? result->status : 0;
    }

    std::atomic<int64_t> m_now{1700000000};
    zovtest::TempDir m_dir{"social-budgets"};
    std::unique_ptr<ZovServer> m_server;
    std::map<std::string, std::unique_ptr<httplib::SSLClient>> m_clients;
};

TEST_F(SocialAccountBudgets, OneCallerSpendingItsBudgetLeavesTheOthersTheirs) {
    // One caller makes as many accounts as its address may in an hour; the
    // next is refused and nothing is made for it.
    const std::string caller = "127.0.0.2";
    for (int i = 0; i < ZovSocialAccounts::kMaxNewAccountsPerAddress; ++i)
        ASSERT_EQ(SignIn(caller, "flood-" + std::to_string(i)), 200) << i;
    EXPECT_EQ(SignIn(caller, "flood-last"), 429);
    EXPECT_EQ(Get(caller, "/social/signin?key=flood-last"), 404);
    EXPECT_EQ(SignIn(caller, "flood-0"), 200) << "an account it has still signs in";

    // A new game on the machine still gets its account.
    EXPECT_EQ(SignIn("127.0.0.1", "fresh-game"), 200);
    EXPECT_EQ(Get("127.0.0.1", "/social/signin?key=fresh-game"), 200);

    // An hour on, the caller's budget is whole again.
    m_now += 3601;
    EXPECT_EQ(SignIn(caller, "flood-last"), 200);

    // The whole server's budget: once the hour's accounts from every address
    // reach it, a new one is refused wherever it comes from.
    int made = 1;
    for (int host = 1; made < ZovSocialAccounts::kMaxNewAccountsPerHour; ++host) {
        const std::string from = "127.0.1." + std::to_string(host);
        for (int i = 0; i < ZovSocialAccounts::kMaxNewAccountsPerAddress &&
                        made < ZovSocialAccounts::kMaxNewAccountsPerHour;
             ++i, ++made)
            ASSERT_EQ(SignIn(from, "many-" + std::to_string(made)), 200) << from;
    }
    EXPECT_EQ(SignIn("127.0.2.1", "one-more"), 429);
    EXPECT_EQ(SignIn("127.0.0.1", "another-game"), 429);
    EXPECT_EQ(SignIn("127.0.0.1", "fresh-game"), 200) << "a known key needs no new account";
}

}  // namespace
