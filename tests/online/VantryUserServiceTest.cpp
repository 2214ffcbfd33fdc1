/*
 * Follows accounts through sign-in, binding, failure and restart by comparing three records: the
 * messages the backend received, the keys left in storage and the login statuses told to a
 * listener. A test starts the client offline, scripts the replies, then goes online or calls the
 * user service and waits until the backend has seen a given number of requests for a path. Those
 * numbers count from the start of the test, and messages are picked by an index that starts at 0.
 * Session names such as s1 and s2 differ from reply to reply, so a later message shows which login
 * it was built on. Storage outlives the client, which is what the restart tests rely on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OnlineClientFixture.h"
#include "VantryAuthServiceFacebook.h"
#include "VantryAuthServiceGUID.h"
#include "VantryAuthServiceGoogle.h"
#include "VantryDeviceInformationService.h"
#include "VantryKeyValueStorage.h"
#include "VantryUserService.h"

namespace {
using namespace vtest;

// Accounts against the loopback backend: the device, Facebook and Google
// sign-ins, the user service's storage keys, its error handlers and friends.
class VantryAccountsTest : public OnlineClientFixture {
protected:
    struct Status {
        std::string auth;
        int status;
    };

    // The listener is attached while the client is offline, before any login can be sent, so the
    // first status is not missed. It belongs to this client's user service and has to be attached
    // again after each start.
    void Start() {
        StartClient(Configuration(), false);
        Users()->LoginStatusChanged.AddMethod(this, &VantryAccountsTest::OnStatus);
    }
    // The old client is destroyed before the new one is made, so the new one starts from what was
    // left in storage. Statuses are cleared so that a test counts those of the new run alone.
    void Restart() {
        m_client.reset();
        m_statuses.clear();
        Start();
    }
    std::shared_ptr<VantryUserService> Users() { return m_client->GetService<VantryUserService>(); }
    std::shared_ptr<VantryAuthServiceFacebook> Facebook() {
        return m_client->GetService<VantryAuthServiceFacebook>();
    }
    // The user may be null; the entry then has an empty service name, so the status itself is
    // still recorded.
    void OnStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status) {
        m_statuses.push_back({user ? user->m_authServiceName.c_str() : "", int(status)});
    }
    std::vector<Status> m_statuses;
};

TEST_F(VantryAccountsTest, FirstStartLogsTheDeviceInWhenTheNetworkComesUp) {
    Start();
    // Restored but not logged in; nothing is sent while offline.
    std::shared_ptr<VantryUser> device = Users()->GetCurrentUser();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->m_authServiceName, "auth_guid");
    // The length of a GUID in its usual text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(device->m_authServiceId.length(), 36u);
    EXPECT_EQ(Stored("device_guid"), device->m_authServiceId.c_str());
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::NOT_LOGGED_IN);

    LogInDevice();
    const NuvDataTree login = Message("/user/login").FindChild("login");
    // The names are compared in order, so this fixes the layout of the message as well as its
    // content.
    EXPECT_EQ(Names(login), (std::vector<std::string>{"platform", "type", "id"}));
    EXPECT_EQ(Text(login, "type"), "guid");
    EXPECT_EQ(Text(login, "platform"), "ios");
    EXPECT_EQ(Text(login, "id"), device->m_authServiceId.c_str());
    EXPECT_EQ(Text(Message("/user/login"), "session_id"), kNone);  // a login carries no session
    EXPECT_NE(Text(Message("/user/login"), "device_id"), kNone);

    EXPECT_EQ(Stored("user_id"), "u1");
    EXPECT_EQ(Stored("user_alias"), "Alias u1");
    EXPECT_EQ(Stored("user_name"), "Name u1");
    EXPECT_EQ(Stored("auth_service_name"), "auth_guid");
    EXPECT_EQ(Stored("auth_service_id"), device->m_authServiceId.c_str());
    // An empty value and a missing key are different results: the token of a device account is
    // stored as an empty text, while a key that is not there reads as kNone.
    EXPECT_EQ(Stored("auth_service_token"), "");
    // One login gives one notification. Restoring the device account at the start must not have
    // told the listener anything.
    ASSERT_EQ(m_statuses.size(), 1u);
    EXPECT_EQ(m_statuses[0].status, 2);

    // The device report follows the login, with the session; a device
    // account asks for no friends.
    WaitFor("/device/set", 1);
    const NuvDataTree report = Message("/device/set");
    EXPECT_EQ(Text(report, "session_id"), "s1");
    EXPECT_EQ(Text(report, "device_type"), "iphone");
    EXPECT_TRUE(m_server->RequestsFor("/user/friends").empty());

    // The next start keeps the same device identity.
    const NuvString guid = device->m_authServiceId;
    Restart();
    // The restart builds a new user record, so the identity is compared by value. A new GUID here
    // would turn each start into a new account on the backend.
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceId, guid);
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::NOT_LOGGED_IN);
}

TEST_F(VantryAccountsTest, IdentityAndANewUserAreOnDiskBeforeTheTimedWrite) {
    // What a run that stops now (no flush on the way out) leaves: the file as
    // it is, read as the next start would.
    auto onDisk = [this](const char* key) {
        // Works on a copy, so the running client keeps its own file to itself. The helper is
        // called twice, hence the overwriting.
        std::filesystem::copy_file(m_dir.dir() + "/vantry_storage_zov2.db", m_dir.dir() + "/stopped.db",
                                   std::filesystem::copy_options::overwrite_existing);
        VantryKeyValueStorage stopped(std::make_shared<VantryStorage>());
        stopped.Open("stopped.db", "0123456789abcdef", "0123456789abcdef", true);
        NuvString value;
        // A key that has not reached the disk comes back as kNone, so a failed comparison shows
        // what was missing.
        return stopped.GetString(key, value) ? std::string(value.c_str()) : std::string(kNone);
    };
    Start();
    // Read while the client is still running. Had the new identity been left to the timed write, a
    // run that stopped here would come back as another device.
    EXPECT_EQ(onDisk("device_guid"), Users()->GetCurrentUser()->m_authServiceId.c_str());
    LogInDevice();
    EXPECT_EQ(onDisk("user_id"), "u1");
}

TEST_F(VantryAccountsTest, FacebookBindQueuedUntilTheDeviceLoginThenFriendsCached) {
    Start();
    const int64_t before = FakeNow();
    // Requested before the device login: queued, not sent.
    std::shared_ptr<VantryUser> facebook = Facebook()->MakeUser("fb-token");
    Users()->LoginUser(facebook);
    EXPECT_EQ(Users()->GetPendingBindCount(), 1u);
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceName, "auth_guid");

    // Both replies are scripted before the device logs in, because the queued bind goes out as
    // soon as that login succeeds and the request for friends follows the bind.
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "u1", "s2", ",\"facebook\":{\"id\":\"fb7\"}")});
    m_server->Script(
        "/user/friends",
        Reply{200,
              "{\"friends\":[{\"user_id\":\"u1\",\"alias\":\"me\",\"auths\":[{\"auth_id\":\"fb7\","
              "\"auth_type\":\"facebook\"}]},"
              "{\"user_id\":\"u9\",\"alias\":\"Pal\",\"auths\":[{\"auth_id\":\"f9\",\"auth_type\":"
              "\"facebook\"},{\"auth_id\":\"g9\",\"auth_type\":\"google\"}]},"
              "{\"user_id\":\"u8\",\"alias\":\"NoAuths\",\"auths\":[]}]}"});
    LogInDevice();
    WaitFor("/user/bind", 1);
    EXPECT_EQ(Users()->GetPendingBindCount(), 0u);
    const NuvDataTree bind = Message("/user/bind");
    EXPECT_EQ(Names(bind).front(), "session_id");
    // The bind carries the session of the device login, s1. This is why it had to wait: before the
    // login there was no session to bind the account to.
    EXPECT_EQ(Text(bind, "session_id"), "s1");
    EXPECT_EQ(Names(bind.FindChild("login")), (std::vector<std::string>{"type", "token"}));
    EXPECT_EQ(Text(bind.FindChild("login"), "token"), "fb-token");

    // The bound record is current, with the id the backend told.
    EXPECT_EQ(Users()->GetCurrentUser(), facebook);
    EXPECT_EQ(facebook->m_sessionId, "s2");
    EXPECT_EQ(Stored("auth_service_name"), "facebook");
    EXPECT_EQ(Stored("auth_service_id"), "fb7");
    EXPECT_EQ(Stored("auth_service_token"), "fb-token");

    // Friends: own entry skipped, an entry without auths skipped, two auths
    // make two records; all cached.
    WaitFor("/user/friends", 1);
    // Of three entries, u1 is the user itself, u8 has no auths, and u9 has two, which gives 0 + 0
    // + 2 = 2 records.
    ASSERT_EQ(facebook->m_friends.size(), 2u);
    EXPECT_EQ(facebook->m_friends[0]->m_authServiceName, "facebook");
    EXPECT_EQ(facebook->m_friends[1]->m_authServiceId, "g9");
    // Friends are cached under one key for the user id and further keys for each combination of
    // user and service, so the two records of u9 do not overwrite each other.
    EXPECT_EQ(Stored("us_f_id_u9"), "u9");
    EXPECT_EQ(Stored("us_f_u9_google_alias"), "Pal");
    EXPECT_EQ(Stored("us_f_u9_facebook_auth"), "f9");
    EXPECT_EQ(Stored("us_f_id_u1"), kNone);
    const int64_t updated = m_client->GetKeyValueStorage()->GetInt64("us_f_updated", 0);
    // The time of the update is bracketed by two readings of the fake clock, since its exact value
    // depends on how long the exchange took.
    EXPECT_GE(updated, before);
    EXPECT_LE(updated, FakeNow());

    // Logging in again reloads the cached friends and a second answer adds
    // nothing twice.
    m_server->Script("/user/login",
                     Reply{200, LoginReply("login", "u1", "s3", ",\"facebook\":{\"id\":\"fb7\"}")});
    m_server->Script(
        "/user/friends",
        Reply{200,
              "{\"friends\":[{\"user_id\":\"u9\",\"alias\":\"Pal2\",\"auths\":[{\"auth_id\":\"f9\","
              "\"auth_type\":\"facebook\"}]}]}"});
    Users()->LoginUser(Users()->GetCurrentUser());
    WaitFor("/user/friends", 2);
    // Still two records: the Facebook one is matched and takes the new alias, and the Google one
    // stays although the second answer leaves it out.
    ASSERT_EQ(facebook->m_friends.size(), 2u);
    EXPECT_EQ(facebook->m_friends[0]->m_alias, "Pal2");

    // Logout drops the credentials and keeps the friends for the next user.
    Users()->Logout();
    EXPECT_FALSE(Users()->GetCurrentUser());
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::NOT_LOGGED_IN);
    for (const char* key :
         {"user_id", "user_alias", "user_name", "auth_service_name", "auth_service_id", "auth_service_token"})
        EXPECT_EQ(Stored(key), kNone) << key;
    EXPECT_EQ(Stored("us_f_id_u9"), "u9");
    m_server->Script("/user/login", Reply{200, LoginReply("login", "u1", "s4")});
    std::shared_ptr<VantryUser> device;
    // After the logout there is no current user, so the device account is loaded explicitly and
    // passed to LoginUser.
    ASSERT_TRUE(m_client->GetService<VantryAuthServiceGUID>()->LoadCredentials(device, m_client.get()));
    Users()->LoginUser(device);
    WaitFor("/user/login", 3);
    // A device account does not ask for friends, so these two records come from the cache that the
    // logout left behind.
    EXPECT_EQ(device->m_friends.size(), 2u);
}

TEST_F(VantryAccountsTest, FailedLoginsAndBindsReportStatusThree) {
    Start();
    // A device login without the four members fails; coming online again does not retry it.
    m_server->Script("/user/login", Reply{200, "{\"login\":{\"user_id\":\"u1\"}}"});
    GoOnline();
    WaitFor("/user/login", 1);
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGIN_FAILED);
    m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(0);
    // One pump lets the client see that it is offline. Without it the next GoOnline would be no
    // change at all and the test would prove nothing.
    m_client->Pump();
    GoOnline();
    WaitFor("/user/login", 1);
    EXPECT_EQ(m_server->RequestsFor("/user/login").size(), 1u);

    // A failed bind still makes the bound record current.
    m_server->Script("/user/login", Reply{200, LoginReply("login", "u1", "s1")});
    // An explicit login is still allowed after the failure; what must not happen is a new attempt
    // merely because the network came back.
    Users()->LoginUser(Users()->GetCurrentUser());
    WaitFor("/user/login", 2);
    ASSERT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGGED_IN);
    m_server->Script("/user/bind", Reply{500, "{}"});
    std::shared_ptr<VantryUser> facebook = Facebook()->MakeUser("t");
    Users()->BindUser(facebook);
    WaitFor("/user/bind", 1);
    EXPECT_EQ(Users()->GetCurrentUser(), facebook);
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGIN_FAILED);
    // The three are the failed device login, the successful one and the failed bind. The bind's
    // status has to name the account being bound and not the device.
    ASSERT_EQ(m_statuses.size(), 3u);
    EXPECT_EQ(m_statuses[2].auth, "facebook");
    EXPECT_EQ(m_statuses[2].status, 3);
}

TEST_F(VantryAccountsTest, ErrorCodesLogInAgainOrFallBackToTheDevice) {
    Start();
    // The sessions count up through this test: s1 from the device login, s2 from this bind, and
    // later ones from each fallback, so a message's session shows what came before it.
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "u1", "s2", ",\"facebook\":{\"id\":\"fb7\"}")});
    LogInDevice();
    Users()->LoginUser(Facebook()->MakeUser("fb-token"));
    WaitFor("/user/bind", 1);
    ASSERT_EQ(Stored("auth_service_name"), "facebook");

    // 1201 on any request: Facebook dropped, device logged in, listeners told.
    int rejected = 0;
    struct Counter {
        int* count;
        void On(const std::shared_ptr<VantryUser>&) { ++*count; }
    } counter{&rejected};
    Facebook()->TokenRejected.AddMethod(&counter, &Counter::On);
    // The error arrives in the answer to a change of alias, not to a login, which shows that the
    // handler applies to requests in general.
    m_server->Script("/user/alias", Reply{200, ErrorReply(1201)});
    m_server->Script("/user/login", Reply{200, LoginReply("login", "u1", "s3")});
    Users()->ChangeAlias("x");
    WaitFor("/user/login", 2);
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceName, "auth_guid");
    EXPECT_EQ(Stored("auth_service_name"), "auth_guid");
    // Index 1 is the second login. Its type shows that the fallback signed in with the device and
    // did not offer the rejected token again.
    EXPECT_EQ(Text(Message("/user/login", 1).FindChild("login"), "type"), "guid");
    // The counter is a local variable and the service lives as long as the client, so the listener
    // is taken off before the rest of the test goes on.
    Facebook()->TokenRejected.RemoveMethod(&counter, &Counter::On);

    // 50001 while signed in with Facebook: device login first, then the
    // Facebook account bound again with the new session.
    // The friends request after the bind answers 50001.
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "u1", "s4", ",\"facebook\":{\"id\":\"fb7\"}")});
    m_server->Script("/user/friends", Reply{200, ErrorReply(50001)});
    m_server->Script("/user/login", Reply{200, LoginReply("login", "u1", "s5")});
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "u1", "s6", ",\"facebook\":{\"id\":\"fb7\"}")});
    Users()->LoginUser(Facebook()->MakeUser("fb-token"));
    WaitFor("/user/bind", 3);
    // Index 2 is the third bind of the test. That it carries s5 proves that the device login had
    // finished before the account was bound again.
    EXPECT_EQ(Text(Message("/user/bind", 2), "session_id"), "s5");
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceName, "facebook");
    EXPECT_EQ(Users()->GetCurrentUser()->m_sessionId, "s6");

    // 1101: the current user logs in again.
    m_server->Script("/user/alias", Reply{200, ErrorReply(1101)});
    m_server->Script("/user/login",
                     Reply{200, LoginReply("login", "u1", "s7", ",\"facebook\":{\"id\":\"fb7\"}")});
    Users()->ChangeAlias("y");
    // The logins so far are the device at the start, the fallback after 1201, the device again
    // after 50001, and this one. It has to use the Facebook account, since 1101 does not drop the
    // current user.
    WaitFor("/user/login", 4);
    EXPECT_EQ(Text(Message("/user/login", 3).FindChild("login"), "type"), "facebook");
    EXPECT_EQ(Users()->GetCurrentUser()->m_sessionId, "s7");
}

TEST_F(VantryAccountsTest, AliasIsSanitisedAndKeptUntilTheServerConfirms) {
    struct Case {
        const char* given;
        const char* sent;
    };
    // The sequence "--;" is removed first and the single characters after it. "x--;y" therefore
    // becomes "xy", where the other order would leave "x--y". Removal makes one pass: the "--"
    // that appears once the characters between two hyphens are gone stays.
    const Case cases[] = {{"Bob", "Bob"},
                          {"a'b\"c;d[e]f", "abcdef"},
                          {"x--;y", "xy"},
                          {"-'-;x", "--x"},  // "--;" goes before the single characters
                          {"-[-];", "--"}};
    for (const Case& c : cases) EXPECT_EQ(VantryUserService::SanitiseAlias(c.given), c.sent) << c.given;

    Start();
    // Offline: the change fails and waits for the next login.
    Users()->ChangeAlias("Ne[w]");
    Settle();
    NuvString pending;
    Users()->GetPendingAlias(pending);
    EXPECT_EQ(pending, "New");
    EXPECT_EQ(Users()->GetCurrentUser()->m_alias, "New");

    std::vector<std::string> confirmed;
    struct Listener {
        std::vector<std::string>* out;
        void On(const NuvString& alias) { out->push_back(alias.c_str()); }
    } listener{&confirmed};
    Users()->AliasChanged.AddMethod(&listener, &Listener::On);
    m_server->Script("/user/alias", Reply{200, "{\"alias\":\"New\"}"});
    // The login's answer brings an alias of its own, but the pending change is sent right after
    // it, so the stored alias ends up as "New".
    LogInDevice();
    WaitFor("/user/alias", 1);
    EXPECT_EQ(Text(Message("/user/alias"), "alias"), "New");
    EXPECT_EQ(Text(Message("/user/alias"), "session_id"), "s1");
    EXPECT_EQ(confirmed, std::vector<std::string>{"New"});
    // The pending key goes once the server has confirmed; if it stayed, the next login would send
    // the change again.
    EXPECT_EQ(Stored("change_alias"), kNone);
    EXPECT_EQ(Stored("user_alias"), "New");
    Users()->AliasChanged.RemoveMethod(&listener, &Listener::On);
}

TEST_F(VantryAccountsTest, StoredCredentialsRestoreOnlyCompleteUsers) {
    struct Case {
        const char* service;
        const char* id;
        const char* token;
        bool restored;
    };
    // Facebook needs both an id and a token, while Google can do without the id but not without
    // the token. The last row is complete, but no service of that name is among those this
    // configuration registers, so nothing can restore it.
    const Case cases[] = {
        {"facebook", "fb7", "tok", true},
        {"facebook", "", "tok", false},
        {"google", "", "tok", true},
        {"google", "g1", "", false},
        {"auth_gamecenter", "G:1", "tok", false},
    };
    // Each case takes two starts: the first gives access to the storage and overwrites the
    // credentials, and the second reads them as a new run would. The reference to the storage must
    // not be used after the client is destroyed.
    for (const Case& c : cases) {
        m_client.reset();
        StartClient(Configuration(), false);
        VantryKeyValueStorage& storage = *m_client->GetKeyValueStorage();
        storage.SetString("auth_service_name", c.service);
        storage.SetString("auth_service_id", c.id);
        storage.SetString("auth_service_token", c.token);
        m_client.reset();
        StartClient(Configuration(), false);
        std::shared_ptr<VantryUser> user = Users()->GetCurrentUser();
        // Rejected credentials leave no current user at all; the start does not quietly replace
        // them with the device account.
        EXPECT_EQ(bool(user), c.restored) << c.service << " " << c.id;
        if (user) {
            EXPECT_EQ(user->m_authServiceName, c.service);
            EXPECT_EQ(user->m_authServiceToken, c.token);
        }
    }
}

TEST_F(VantryAccountsTest, DeviceReportMembersAndWhenItIsSent) {
    NuvNamedValueList none;
    NuvDataTree body;
    // FillBody needs no running client: it takes the configured values as an argument and writes
    // into the tree it is given, so the content of the report is checked without a network.
    VantryDeviceInformationServiceImp::FillBody(body, none);
    EXPECT_EQ(Names(body),
              (std::vector<std::string>{"device_id_type", "device_identifier", "device_type", "device",
                                        "os_version", "standard_odin1_id", "vendor_udid", "openudid",
                                        "apple_advertiserudid", "locale"}));
    // The locale is reported even when nothing is configured, with an empty value.
    EXPECT_EQ(Text(body, "locale"), "");
    NuvNamedValueList configured;
    configured.SetValue("locale", NuvString("GB"));
    configured.SetValue("carrier", NuvString(""));
    NuvDataTree withCarrier;
    VantryDeviceInformationServiceImp::FillBody(withCarrier, configured);
    // The carrier is the opposite case: it is left out unless configured, and then appended at the
    // end even if its value is empty.
    EXPECT_EQ(Names(withCarrier).back(), "carrier");
    EXPECT_EQ(Text(withCarrier, "carrier"), "");
    EXPECT_EQ(Text(withCarrier, "locale"), "GB");

    // A failed login sends no report.
    Start();
    m_server->Script("/user/login", Reply{200, "{}"});
    GoOnline();
    // Waits for the failed login itself, so the missing report is checked after the moment that
    // could have caused one.
    WaitFor("/user/login", 1);
    ASSERT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGIN_FAILED);
    EXPECT_TRUE(m_server->RequestsFor("/device/set").empty());
}

}  // namespace

namespace {

// The client destroyed with a device report still queued: the report, its
// user and its body go with it, even though the request manager is shared
// (the fixture keeps it) and lives on.
TEST_F(VantryAccountsTest, TheClientLetsGoOfItsQueuedRequestsWhenDestroyed) {
    Start();
    LogInDevice();
    // A weak pointer watches the user without keeping it alive, so it expires when the last owner,
    // whether service or queued request, lets go.
    std::weak_ptr<VantryUser> user = Users()->GetCurrentUser();
    m_client->GetService<VantryDeviceInformationService>()->GetImplementation().SendDeviceInformation();
    // Checked without pumping in between, so the report is known to be outstanding when the client
    // is destroyed. Without this the checks below could pass with nothing queued.
    EXPECT_GT(m_manager->GetOutstandingCount(), 0u);
    m_client.reset();
    EXPECT_TRUE(user.expired()) << "the queued report kept its user";
    EXPECT_EQ(m_manager->GetOutstandingCount(), 0u);
    // The manager lives on, so its queues can still be asked: neither a waiting nor a running
    // request of the destroyed client may remain.
    EXPECT_EQ(m_manager->GetPendingCount() + m_manager->GetInFlightCount(), 0u);
}

}  // namespace
