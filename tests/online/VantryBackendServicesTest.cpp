/*
 * Runs the online client's optional services against a loopback server whose replies each test
 * scripts per path, then checks the requests sent, the values left in storage and the events
 * raised. A test usually starts the client, scripts replies or prepares storage, logs in or
 * changes the network flags, and waits for a request count. Storage, the request log and the
 * platform notification source are shared by the services within a test, so its steps build on
 * each other and their order matters. The public-state cache test leaves the client unstarted to
 * hold its clock still, and the last test needs no client at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvApplicationParameters.h"
#include "NuvNotificationCenter.h"
#include "NuvPlatformEvents.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "OnlineClientFixture.h"
#include "VantryProfileService.h"
#include "VantryPublicUserStateService.h"
#include "VantryPushNotificationsService.h"
#include "VantryMessage.h"
#include "VantryMessagingService.h"
#include "VantryRewardsService.h"
#include "VantrySettingsService.h"
#include "VantryUserStateService.h"
#include "VantryWalletService.h"

namespace {
using namespace vtest;

// Every service's feature bits lie in the low 32 bits.
constexpr uint64_t kAllServices = 0xFFFFFFFFull;
// With this mask the client has ten services, and the seven that the first test looks up are
// absent.
constexpr uint64_t kGameServices = 0x82A0E00Bull;

// The optional services against the loopback backend, with the platform's
// notification source in place.
class VantryBackendTest : public OnlineClientFixture {
protected:
    // The registration is reached through static calls and so is not tied to one fixture object.
    // Resetting it here lets one test expect 0 registered types and another wait for 7, whichever
    // runs first.
    void SetUp() override {
        OnlineClientFixture::SetUp();
        NuvPlatformEvents::Create();
        NuvNotificationCenter::ResetRegistration();
    }
    // The base is torn down first, so the platform event source outlives whatever the base still
    // has to shut down.
    void TearDown() override {
        OnlineClientFixture::TearDown();
        NuvPlatformEvents::Destroy();
    }

    // Starting does not log in. Tests call LogInDevice or GoOnline afterwards, which leaves room
    // to script replies and prepare storage before the first requests go out.
    void Start(uint64_t mask = kAllServices) { StartClient(Configuration(mask), false); }
    // Gives an empty pointer when the mask left the service out, which the first test relies on.
    template <class T>
    std::shared_ptr<T> Service() {
        return m_client->GetService<T>();
    }
    std::shared_ptr<VantryKeyValueStorage> Storage() { return m_client->GetKeyValueStorage(); }
    // Cuts each path just after its last "/zov2", so a path ending in "/zov2/user/login" becomes
    // "/user/login". Every recorded path must contain that part for the cut to be meaningful.
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const Received& r : m_server->Requests())
            paths.push_back(r.path.substr(r.path.rfind("/zov2") + 5));
        return paths;
    }
    // Counts from the start of the test, so later expectations include the requests of earlier
    // steps.
    size_t Count(const char* path) { return m_server->RequestsFor(path).size(); }
    // Logs the current user in again (same user: a login-status report of 2).
    void LogInAgain(const char* session) {
        // Taken before the login is sent, so the wait below is for this login and is not met by an
        // earlier one.
        const size_t before = Count("/user/login");
        m_server->Script("/user/login", Reply{200, LoginReply("login", "u1", session)});
        Service<VantryUserService>()->LoginUser(Service<VantryUserService>()->GetCurrentUser());
        WaitFor("/user/login", before + 1);
    }
    // Keeps the order of the children, so the results can be compared with an ordered list.
    static std::vector<std::string> Strings(const NuvDataTree& array) {
        std::vector<std::string> out;
        for (size_t i = 0; i < array.GetChildCount(); ++i)
            out.push_back(array.GetChild(i).GetValue().c_str());
        return out;
    }
};

TEST_F(VantryBackendTest, GameMaskDropsTheOptionalServicesAndSendsNothingOfTheirs) {
    Start(kGameServices);
    EXPECT_EQ(m_client->GetServices().size(), 10u);
    EXPECT_FALSE(Service<VantrySettingsService>());
    EXPECT_FALSE(Service<VantryPushNotificationsService>());
    EXPECT_FALSE(Service<VantryPublicUserStateService>());
    EXPECT_FALSE(Service<VantryUserStateService>());
    EXPECT_FALSE(Service<VantryProfileService>());
    EXPECT_FALSE(Service<VantryWalletService>());
    EXPECT_FALSE(Service<VantryRewardsService>());
    // The public-state database was opened by the dropped service.
    EXPECT_EQ(access((m_dir.dir() + "public_user_state.db").c_str(), F_OK), 0);

    // The dropped push service left no subscription behind.
    int userInfos = 0;
    // Stands in for game code that listens to the platform event. With the push service dropped
    // nothing should relay the notification, even though its identifier would otherwise qualify
    // it.
    struct Counter {
        int* count;
        void On(const NuvNamedValueList&) { ++*count; }
    } counter{&userInfos};
    NuvPlatformEvents::Get()->OnNotificationUserInfo.AddMethod(&counter, &Counter::On);
    NuvLocalNotification notification;
    notification.userInfo.Set("identifier", NuvPlatformDictionary::Value::Text("daily"));
    NuvNotificationCenter::DeliverLocalNotification(notification);
    // A delivered token would be stored as "device_apn" by the push service; the storage check at
    // the end shows that nobody took it.
    NuvNotificationCenter::DeliverDeviceToken(NuvPlatformData("\x01\x02", 2));
    EXPECT_EQ(userInfos, 0);
    // The event was given a pointer to a local object, so the subscription has to end while the
    // counter still exists.
    NuvPlatformEvents::Get()->OnNotificationUserInfo.RemoveMethod(&counter, &Counter::On);

    // Dropped services must stay silent through a whole login as well, since that is when the
    // optional ones would send their requests.
    LogInDevice();
    WaitFor("/device/set", 1);
    // Only the game's own services (sign-in, the device report, the inbox)
    // talked to the backend.
    for (const std::string& path : Paths())
        EXPECT_TRUE(path == "/handshake" || path == "/user/login" || path == "/device/set" ||
                    path == "/inbox/get")
            << path;
    // With all services the count of types becomes 7 without any login, so 0 here shows that
    // nothing else registers.
    EXPECT_EQ(NuvNotificationCenter::GetRegisteredTypes(), 0);
    NuvString ignored;
    // Keys used by the dropped services. GetString must report each as absent, which is stricter
    // than finding an empty value.
    for (const char* key : {"previous_version_num", "device_apn", "apn_sent_to_server", "userstate_version",
                            "user_state_user", "profile_dirty", "wallets_dirty"})
        EXPECT_FALSE(Storage()->GetString(key, ignored)) << key;
}

TEST_F(VantryBackendTest, AllServicesCompleteTheLoginCycle) {
    Start();
    std::vector<std::string> names;
    for (const auto& service : m_client->GetServices()) names.push_back(service->GetName().c_str());
    // The comparison is exact and ordered: all 22 services must be there in this sequence, so
    // adding, renaming or moving one changes this list.
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "networkstate", "auth_guid",    "facebook",     "auth_email",        "auth_gamecenter",
                  "google",       "users",        "profile",      "leaderboard",       "push_notifications",
                  "user_state",   "wallet",       "app_settings", "device_info",       "communitystate",
                  "redeem_code",  "inventory",    "payload",      "public_user_state", "messaging",
                  "rewards",      "debug_service"}));
    // The registration happens while the client is pumped and before any login, hence the wait in
    // place of a direct check.
    ASSERT_TRUE(PumpUntil([] { return NuvNotificationCenter::GetRegisteredTypes() == 7; }));

    // The replies are queued before the login because the login itself sets off these requests.
    m_server->Script("/settings/get",
                     Reply{200, R"({"configuration_version_num":"12","key_values":{"tip_rate":"3"}})"});
    m_server->Script("/public/user/state/get", Reply{200, R"({"states":[{"id":"u1","state":"gold"}]})"});
    LogInDevice();
    // Each wait looks only at the count for its own path, so the order in which the five requests
    // reach the server does not matter.
    WaitFor("/user/sync/client", 1);
    WaitFor("/public/user/state/get", 1);
    WaitFor("/device/register/apn", 1);
    WaitFor("/settings/get", 1);
    // A login and a network report can both prompt a service to send. Exactly one request per path
    // shows that the two do not double up.
    for (const char* path : {"/settings/get", "/device/set", "/device/register/apn", "/user/sync/client",
                             "/public/user/state/get"})
        EXPECT_EQ(Count(path), 1u) << path;

    const NuvDataTree settings = Message("/settings/get");
    // No answer has been stored on this device yet, so there is no earlier version to send.
    EXPECT_EQ(Text(settings, "configuration_version_num"), "");
    EXPECT_EQ(Text(settings, "settings_version"), "1.0");
    // First login on the device: a forced upload that holds only the version.
    const NuvDataTree sync = Message("/user/sync/client");
    EXPECT_EQ(Text(sync, "session_id"), "s1");
    EXPECT_EQ(Names(sync.FindChild("user")), std::vector<std::string>{"version"});
    EXPECT_EQ(Text(sync.FindChild("user"), "version"), "0");
    EXPECT_EQ(Strings(Message("/public/user/state/get").FindChild("users")), std::vector<std::string>{"u1"});
    const NuvDataTree apn = Message("/device/register/apn");
    std::vector<std::string> members = Names(apn);
    members.resize(4);  // the envelope's members follow
    EXPECT_EQ(members,
              (std::vector<std::string>{"session_id", "device_id_type", "device_identifier", "push_token"}));
    EXPECT_EQ(Text(apn, "device_id_type"), "odin1_id");  // no vendor identifier without a documents folder
    EXPECT_EQ(Text(apn, "device_identifier"), NuvGetMacAddressHash().c_str());
    // No token was delivered, yet the registration goes out with an empty one and is recorded as
    // sent further down.
    EXPECT_EQ(Text(apn, "push_token"), "");

    // The answer's version is kept under its own key, while each entry of "key_values" becomes a
    // storage key of the same name.
    EXPECT_EQ(Stored("previous_version_num"), "12");
    EXPECT_EQ(Stored("tip_rate"), "3");
    EXPECT_EQ(Stored("user_state_user"), "u1");
    EXPECT_EQ(Storage()->GetByte("apn_sent_to_server", 0), 1);
    // The fetched entry carries the logged-in user's id, u1, so it also serves as the user's own
    // cached state.
    EXPECT_EQ(Service<VantryPublicUserStateService>()->GetOwnCachedState(), "gold");
    EXPECT_EQ(Count("/public/user/state/update"), 0u);  // nothing accepted yet: only the refresh
}

TEST_F(VantryBackendTest, SettingsAreStoredByVersionAndNeverReplaceTheClientsKeys) {
    Start();
    // A first answer that fails, then one for the next network report.
    m_server->Script("/settings/get", Reply{500, "{}"});
    m_server->Script("/settings/get",
                     Reply{200, R"({"configuration_version_num":"7","key_values":{"a":"3","b":"2",)"
                                R"("user_id":"evil","us_f_id_x":"y","previous_version_num":"99"}})"});
    // Being online is enough for the settings request; no login takes place in this test.
    GoOnline();
    WaitFor("/settings/get", 1);
    EXPECT_FALSE(Service<VantrySettingsService>()->HasReceived());
    EXPECT_EQ(Stored("previous_version_num"), kNone);
    // The injected flags turn into a network report on the next pump. The failed answer left
    // HasReceived false, so this report asks again.
    m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
        QirLinuxReachability::kReachable | QirLinuxReachability::kIsWWAN);
    m_client->Pump();
    WaitFor("/settings/get", 2);
    EXPECT_TRUE(Service<VantrySettingsService>()->HasReceived());
    EXPECT_EQ(Stored("a"), "3");
    EXPECT_EQ(Stored("b"), "2");
    // The version comes from "configuration_version_num", 7; the 99 that "key_values" carries
    // under the reserved name is ignored.
    EXPECT_EQ(Stored("previous_version_num"), "7");
    EXPECT_EQ(Stored("user_id"), kNone);
    EXPECT_EQ(Stored("us_f_id_x"), kNone);

    // Received: network reports ask nothing more; a refresh asks with the version.
    m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
        QirLinuxReachability::kReachable);
    m_client->Pump();
    // Expecting no further request only means something once the client has had time to send one.
    Settle();
    EXPECT_EQ(Count("/settings/get"), 2u);
    m_server->Script("/settings/get", Reply{200, R"({"configuration_version_num":"8"})"});
    m_client->Refresh.Fire();
    WaitFor("/settings/get", 3);
    // Message indexes count from 0, so 2 is the third request. It sends the 7 stored from the
    // second answer.
    EXPECT_EQ(Text(Message("/settings/get", 2), "configuration_version_num"), "7");
    EXPECT_EQ(Stored("previous_version_num"), "8");
    EXPECT_EQ(Stored("a"), "3");  // a setting the answer left out keeps its value

    for (const char* key : {"user_id", "auth_service_token", "device_apn", "userstate_version",
                            "us_f_updated", "previous_version_num"})
        EXPECT_TRUE(VantrySettingsService::IsReservedKey(key)) << key;
    // The bare prefix is not reserved although longer keys such as "us_f_updated" are, and
    // "_balance" in the middle of a name does not reserve it either. Settings with such names must
    // still reach the storage.
    EXPECT_FALSE(VantrySettingsService::IsReservedKey("us_"));
    EXPECT_FALSE(VantrySettingsService::IsReservedKey("coin_balance_bonus"));
}

TEST_F(VantryBackendTest, SettingsAnswersToRepeatedReportsApplyInArrivalOrder) {
    Start();
    // The last number of each reply holds it back, 300 for the first and 600 for the second, so
    // both requests are open together and the first answer lands before the second.
    m_server->Script("/settings/get",
                     Reply{200, R"({"key_values":{"mode":"first"}})", false, false, true, 300});
    m_server->Script("/settings/get",
                     Reply{200, R"({"key_values":{"mode":"second"}})", false, false, true, 600});
    GoOnline();
    // The second report has to come while the first request is still open. Once an answer had been
    // received, a report would ask for nothing and there would be no second request.
    ASSERT_TRUE(PumpUntil([&] { return m_manager->GetInFlightCount() == 1; }));
    m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
        QirLinuxReachability::kReachable | QirLinuxReachability::kIsWWAN);
    m_client->Pump();
    WaitFor("/settings/get", 2);
    // Both answers write the same key, so the value tells which was applied last.
    EXPECT_EQ(Stored("mode"), "second");
}

TEST_F(VantryBackendTest, PushTokenIsRegisteredOncePerTokenAndLocalNotificationsAreRelayed) {
    Start();
    // A token before any login waits in the storage.
    NuvNotificationCenter::DeliverDeviceToken(NuvPlatformData("\x0a\x1b\x2c\x3d\x4e", 5));
    // The token is stored as lowercase hex with two digits per byte and no separators, so byte
    // 0x0a becomes "0a".
    EXPECT_EQ(Stored("device_apn"), "0a1b2c3d4e");
    // The default of 9 is never a stored value, so a 0 read here was really written and is not
    // just an absent key.
    EXPECT_EQ(Storage()->GetByte("apn_sent_to_server", 9), 0);

    // The first registration fails; the next login-status report retries.
    m_server->Script("/device/register/apn", Reply{200, ErrorReply(40000)});
    LogInDevice();
    WaitFor("/device/register/apn", 1);
    EXPECT_EQ(Text(Message("/device/register/apn"), "push_token"), "0a1b2c3d4e");
    EXPECT_EQ(Storage()->GetByte("apn_sent_to_server", 9), 0);
    LogInAgain("s2");
    WaitFor("/device/register/apn", 2);
    EXPECT_EQ(Storage()->GetByte("apn_sent_to_server", 9), 1);

    // Registered: later logins send nothing until the token changes.
    LogInAgain("s3");
    // Gives a wrongly repeated registration time to show up before the count is checked.
    Settle();
    EXPECT_EQ(Count("/device/register/apn"), 2u);
    {
        // With a vendor identifier, that is the device's identity.
        const char* const vendor = "12345678-ABCD-4EF0-8123-456789ABCDEF";
        FILE* file = fopen((m_dir.dir() + "identifier_for_vendor").c_str(), "w");
        ASSERT_TRUE(file);
        fprintf(file, "%s\n", vendor);
        fclose(file);
        // The object is handed to nobody; its existence within this block is what gives the
        // identifier lookup a documents folder, the one that holds the file just written.
        NuvApplicationParameters parameters;
        parameters.m_privateDocumentsPath = m_dir.dir().c_str();
        // A new token is registered straight away because the user is logged in. Its second byte
        // is zero, so the length must be passed, and the token text must be "ff00" rather than
        // stop at "ff".
        NuvNotificationCenter::DeliverDeviceToken(NuvPlatformData("\xff\x00", 2));
        WaitFor("/device/register/apn", 3);
        const NuvDataTree apn = Message("/device/register/apn", 2);
        EXPECT_EQ(Text(apn, "device_id_type"), "vendor_udid");
        // The file ends with a newline, which must not become part of the identifier.
        EXPECT_EQ(Text(apn, "device_identifier"), vendor);
        EXPECT_EQ(Text(apn, "push_token"), "ff00");
    }
    // A failed login does not register, even while the backend lacks the token.
    Storage()->SetByte("apn_sent_to_server", 0);
    // An empty object with status 200 lacks the login data, and the service treats it as a failed
    // login.
    m_server->Script("/user/login", Reply{200, "{}"});
    Service<VantryUserService>()->LoginUser(Service<VantryUserService>()->GetCurrentUser());
    // The fourth login of this test: the device login, s2, s3 and this failed one.
    WaitFor("/user/login", 4);
    EXPECT_EQ(Service<VantryUserService>()->GetLoginStatus(), VantryUserService::LOGIN_FAILED);
    EXPECT_EQ(Count("/device/register/apn"), 3u);

    // Local notifications: only those with an identifier are relayed.
    std::vector<VantryLocalNotification> received;
    std::vector<NuvString> userInfos;
    struct Listener {
        std::vector<VantryLocalNotification>* received;
        std::vector<NuvString>* userInfos;
        void OnRecord(VantryLocalNotification& record) { received->push_back(record); }
        // The list's text form leaves numbers blank, so a count of 2 shows as "count=" there.
        // Reading it separately gives "identifier=daily|count=|count:2", which checks both the
        // order of the entries and the number.
        void OnUserInfo(const NuvNamedValueList& info) {
            NuvString text;
            info.ToString(text, "|");  // text values only; the count is read on its own
            NuvString count;
            if (const NuvNamedValue* value = info.GetNamedValue("count")) value->GetStringInto(count);
            text.append("|count:");
            text.append(count);
            userInfos->push_back(text);
        }
    } listener{&received, &userInfos};
    // A notification is passed on in two ways, as a record from the service and as a value list
    // from the platform events. Both are followed so that the anonymous one can be shown to reach
    // neither.
    Service<VantryPushNotificationsService>()->LocalNotificationReceived.AddMethod(&listener,
                                                                                   &Listener::OnRecord);
    NuvPlatformEvents::Get()->OnNotificationUserInfo.AddMethod(&listener, &Listener::OnUserInfo);
    NuvLocalNotification anonymous;
    anonymous.userInfo.Set("kind", NuvPlatformDictionary::Value::Text("bonus"));
    NuvNotificationCenter::DeliverLocalNotification(anonymous);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(userInfos.empty());

    NuvLocalNotification daily;
    daily.applicationIconBadgeNumber = 3;
    // The fraction of .75 tells cutting off from rounding, which would give 1700000124.
    daily.fireDate = 1700000123.75;
    daily.alertBody = "Your wish is back";
    daily.soundName = "chime.caf";
    daily.userInfo.Set("identifier", NuvPlatformDictionary::Value::Text("daily"));
    daily.userInfo.Set("count", NuvPlatformDictionary::Value::Number(NuvPlatformDictionary::INT32, 2));
    NuvNotificationCenter::DeliverLocalNotification(daily);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].identifier, "daily");
    EXPECT_EQ(received[0].badgeNumber, 3);
    EXPECT_EQ(received[0].fireTime, 1700000123);  // to the second
    EXPECT_EQ(received[0].alertBody, "Your wish is back");
    EXPECT_EQ(received[0].soundName, "chime.caf");
    ASSERT_EQ(userInfos.size(), 1u);
    EXPECT_EQ(userInfos[0], "identifier=daily|count=|count:2");
    // The platform event source lives on until TearDown, while the listener ends with this test.
    NuvPlatformEvents::Get()->OnNotificationUserInfo.RemoveMethod(&listener, &Listener::OnUserInfo);
}

// Counts the user-state service's announcements.
struct SyncEvents {
    int applied = 0, synced = 0, resolveReceived = 0, resolved = 0, conflicts = 0;
    // Versions in the order they were applied, so the test can check which server copies took
    // effect and not just how many.
    std::vector<std::string> appliedVersions;
    void OnApply(const NuvDataTree& user) {
        ++applied;
        appliedVersions.push_back(user.FindChild("version").GetValue().c_str());
    }
    void OnSynced() { ++synced; }
    void OnResolveReceived() { ++resolveReceived; }
    void OnResolved() { ++resolved; }
    void OnConflict() { ++conflicts; }
    // Registers this very object with the service, so it must stay at its address for as long as
    // the service can announce something to it.
    void Follow(VantryUserStateService& service) {
        service.ApplyState.AddMethod(this, &SyncEvents::OnApply);
        service.Synced.AddMethod(this, &SyncEvents::OnSynced);
        service.ResolveReceived.AddMethod(this, &SyncEvents::OnResolveReceived);
        service.Resolved.AddMethod(this, &SyncEvents::OnResolved);
        service.Conflict.AddMethod(this, &SyncEvents::OnConflict);
    }
};

// One long sequence in which each step starts from the version and flags the last one left: the
// applied versions run 3, 5, 6. Moving or removing a step changes the numbers expected later.
TEST_F(VantryBackendTest, UserStateSyncsWithProfileAndWalletSections) {
    Start();
    auto state = Service<VantryUserStateService>();
    SyncEvents events;
    events.Follow(*state);
    // No wallet is registered, so this flag adds no wallet section to the upload; it is set to see
    // that the finished sync puts it back to 0.
    Storage()->SetByte("wallets_dirty", 1);

    // First login: a forced upload of the version alone (nothing dirty); the
    // server's newer copy is applied, and the wallets are clean afterwards.
    m_server->Script("/user/sync/client", Reply{200, R"({"user":{"version":"3"}})"});
    LogInDevice();
    WaitFor("/user/sync/client", 1);
    EXPECT_EQ(state->GetVersion(), 3);
    EXPECT_EQ(events.applied, 1);
    EXPECT_EQ(events.synced, 1);
    EXPECT_EQ(Storage()->GetByte("wallets_dirty", 9), 0);

    // A changed profile travels as the empty object text; an equal version
    // without force_sync applies nothing.
    Storage()->SetByte("profile_dirty", 1);
    m_server->Script("/user/sync/client", Reply{200, R"({"user":{"version":"3"}})"});
    // Logging in the same user again is what prompts the next sync; the service is not called
    // directly.
    LogInAgain("s2");
    WaitFor("/user/sync/client", 2);
    const NuvDataTree user = Message("/user/sync/client", 1).FindChild("user");
    EXPECT_EQ(Names(user), (std::vector<std::string>{"profile", "version"}));
    EXPECT_EQ(Text(user, "profile"), "{}");
    EXPECT_EQ(Text(user, "version"), "3");
    EXPECT_EQ(Storage()->GetByte("profile_dirty", 9), 0);
    EXPECT_EQ(events.applied, 1);
    // Synced is not raised for every answered upload: the equal version 3 leaves this count at 1
    // as well.
    EXPECT_EQ(events.synced, 1);

    // force_sync replaces a newer local version with the server's.
    state->SetVersion(9);
    EXPECT_EQ(Storage()->GetInt32("userstate_version", 0), 9);
    // The mere presence of "force_sync" counts, even with the value "0". Without it the server's 5
    // would lose to the local 9.
    m_server->Script("/user/sync/client", Reply{200, R"({"user":{"version":"5","force_sync":"0"}})"});
    LogInAgain("s3");
    WaitFor("/user/sync/client", 3);
    EXPECT_EQ(Text(Message("/user/sync/client", 2).FindChild("user"), "version"), "9");
    EXPECT_EQ(state->GetVersion(), 5);
    EXPECT_EQ(events.applied, 2);

    // Another user than last time on this device: a resolve without local
    // pairs, even with a dirty profile.
    Storage()->SetString("user_state_user", "u0");
    Storage()->SetByte("profile_dirty", 1);
    Storage()->SetByte("wallets_dirty", 1);
    m_server->Script("/user/resolve", Reply{200, R"({"user":{"version":"6"}})"});
    LogInAgain("s4");
    WaitFor("/user/resolve", 1);
    const NuvDataTree resolve = Message("/user/resolve").FindChild("user");
    // The names are compared exactly as sent, "resilve" included, and the list holds no "profile"
    // although the profile is dirty.
    EXPECT_EQ(Names(resolve), (std::vector<std::string>{"version", "resilve"}));
    EXPECT_EQ(Text(resolve, "resilve"), "server");
    EXPECT_EQ(Count("/user/sync/client"), 3u);
    EXPECT_EQ(events.resolveReceived, 1);
    EXPECT_EQ(events.resolved, 1);
    EXPECT_EQ(state->GetVersion(), 6);
    EXPECT_EQ(Storage()->GetByte("wallets_dirty", 9), 0);
    EXPECT_EQ(Storage()->GetByte("profile_dirty", 9), 1);  // not collected by the resolve
    // The resolve stores the current user, so the next login of u1 counts as the same user again.
    EXPECT_EQ(Stored("user_state_user"), "u1");
    EXPECT_EQ(events.appliedVersions, (std::vector<std::string>{"3", "5", "6"}));

    // A refusal while nothing else is in flight is a conflict.
    m_server->Script("/user/sync/client", Reply{200, ErrorReply(30001)});
    state->SyncClient(false);
    WaitFor("/user/sync/client", 4);
    EXPECT_EQ(events.conflicts, 1);
    // A refused request must leave the count too, because a refusal is a conflict only while
    // nothing else is in flight.
    EXPECT_EQ(state->GetInFlightCount(), 0);

    // An answer that arrives after the user changed is dropped.
    m_server->Script("/user/sync/client",
                     Reply{200, R"({"user":{"version":"100"}})", false, false, true, 200});
    state->SyncClient(true);
    // The request is counted within the call itself, before any pumping, so the logout below is
    // certain to happen while it is open.
    EXPECT_EQ(state->GetInFlightCount(), 1);
    Service<VantryUserService>()->Logout();
    WaitFor("/user/sync/client", 5);
    // A dropped answer still ends its request. The version stays at 6, although 100 would have
    // been applied as newer had the user not changed.
    EXPECT_EQ(state->GetInFlightCount(), 0);
    EXPECT_EQ(state->GetVersion(), 6);
    EXPECT_EQ(events.applied, 3);
    // Without a logged-in user nothing is uploaded.
    state->SyncClient(true);
    Settle();
    EXPECT_EQ(Count("/user/sync/client"), 5u);
}

TEST_F(VantryBackendTest, WalletBalancesAndSectionText) {
    Start();
    VantryWallet coins("coins", nullptr, Storage());
    // The quote in the name checks two things: the name goes unchanged into the storage key, and
    // it is escaped in the section text.
    VantryWallet odd("ge\"ms", nullptr, Storage());
    EXPECT_EQ(coins.GetBalance(), 0);
    coins.SetBalance(12);
    odd.SetBalance(-5);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Storage()->Get("ge\"ms_balance", bytes));
    // The balance is stored as eight bytes, lowest first, in two's complement: -5 is
    // 0xfffffffffffffffb, so fb comes first and seven ff follow.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xfb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(odd.GetBalance(), -5);
    EXPECT_EQ(Storage()->GetByte("wallets_dirty", 0), 1);
    EXPECT_EQ(VantryWalletService::SectionText({}), "[]");
    // These are new wallet objects with the same names, so the balances 12 and -5 can only come
    // from the storage. The text writes them as strings, not as numbers.
    EXPECT_EQ(
        VantryWalletService::SectionText({std::make_shared<VantryWallet>("coins", nullptr, Storage()),
                                          std::make_shared<VantryWallet>("ge\"ms", nullptr, Storage())}),
        R"([{"name":"coins","balance":"12"},{"name":"ge\"ms","balance":"-5"}])");
    // No wallet is registered: nothing to find, no section collected.
    EXPECT_FALSE(Service<VantryWalletService>()->FindWallet("coins"));
    VantryUserState collected;
    // "wallets_dirty" is 1 at this point from the SetBalance calls, so the section stays out for
    // want of registered wallets and not because nothing changed.
    Service<VantryWalletService>()->OnCollect(collected);
    EXPECT_TRUE(collected.GetPairs().empty());
}

// Answers of the public-state service, as the callback saw them.
struct StateAnswers : VantryPublicUserStateService::StateCallback {
    // Answers go into the test's own vector and not into this object, so they can be read without
    // touching the callback again after it was handed over.
    explicit StateAnswers(std::vector<std::string>* seen) : m_seen(seen) {}
    void OnState() override {
        // Written as number, text and state. The id "100" gives "100|100|fresh", while an id that
        // is no number, such as "u7", gives "0|u7|x".
        m_seen->push_back(std::to_string(m_userId) + "|" + m_userIdText.c_str() + "|" + m_state.c_str());
    }
    std::vector<std::string>* m_seen;
};

// Failed (offline) requests of an unstarted client, by path and body.
struct OfflineRequests {
    std::vector<std::string> users;
    // Reads the requested ids from the body of the failed request, which shows what the service
    // asked for although no server ever received it.
    void OnFailed(int64_t, std::shared_ptr<VantryRequest> request) {
        const NuvDataTree& list = request->GetBody().FindChild("users");
        for (size_t i = 0; i < list.GetChildCount(); ++i)
            users.push_back(list.GetChild(i).GetValue().c_str());
    }
};

// Builds a cache entry in the layout the service reads: "t" is the time as eight bytes, lowest
// first, and "s" the state text. A time of 258 (0x102) gives 02 01 followed by six zero bytes.
// Without a time the "t" field is left out altogether.
NuvKeyValueHash CachedState(int64_t time, const char* state, bool withTime = true) {
    NuvKeyValueHash fields;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(uint64_t(time) >> (8 * i));
    if (withTime) fields["t"] = NuvKeyValueBuffer(bytes, 8);
    fields["s"] = NuvKeyValueBuffer(NuvString(state));
    return fields;
}

TEST_F(VantryBackendTest, PublicStatesAreCachedForHalfAnHour) {
    // No worker: the client's clock stands still.
    m_client = std::make_unique<VantryOnlineServices>(Configuration(kAllServices));
    OfflineRequests failed;
    // Requests of the unstarted client fail with 408 when it is pumped, and this handler collects
    // them.
    m_client->GetServer()->AddErrorHandler(408,
                                           VantryServer::ErrorHandler(&failed, &OfflineRequests::OnFailed));
    auto service = Service<VantryPublicUserStateService>();
    NuvKeyValueStorage& database = service->GetDatabase();
    const int64_t now = FakeNow();
    // The two ages meet at the limit: 1800 seconds is still fresh, 1801 is stale. The third entry
    // has no time and is treated as stale.
    database.SetHash("u:100", CachedState(now - 1800, "fresh"));
    database.SetHash("u:101", CachedState(now - 1801, "stale"));
    database.SetHash("u:102", CachedState(0, "timeless", false));

    std::vector<std::string> seen;
    NuvVector<NuvString> ids;
    for (const char* id : {"100", "101", "102"}) ids.push_back(id);
    service->GetStates(ids, new StateAnswers(&seen));
    // The fresh entry is answered inside the call, before any pump; the other two wait for the
    // request.
    EXPECT_EQ(seen, std::vector<std::string>{"100|100|fresh"});
    m_client->Pump();
    EXPECT_EQ(failed.users, (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(seen.size(), 1u);  // a failed fetch answers nothing and keeps the cache
    EXPECT_EQ(database.GetHash("u:101")->Get("s").ToString(), "stale");

    // Fresh entries alone: answered at once, nothing asked.
    NuvVector<NuvString> fresh;
    fresh.push_back("100");
    // A null callback is accepted. It adds no answer, so only the next call raises the total from
    // 1 to 2.
    service->GetStates(fresh, nullptr);
    service->GetStates(fresh, new StateAnswers(&seen));
    m_client->Pump();
    EXPECT_EQ(failed.users.size(), 2u);
    EXPECT_EQ(seen.size(), 2u);
    // The handler points to a local object while the client lives on past this test body. It is
    // found again by an equal pair of object and method.
    m_client->GetServer()->RemoveErrorHandler(
        408, VantryServer::ErrorHandler(&failed, &OfflineRequests::OnFailed));
}

TEST_F(VantryBackendTest, OwnPublicStateIsPublishedWhenItDiffersFromTheAcceptedOne) {
    Start();
    auto service = Service<VantryPublicUserStateService>();
    NuvKeyValueStorage& database = service->GetDatabase();
    // "r" holds the state the backend last accepted, and "u:" plus the id holds a user's cached
    // state. Silver against gold makes a publish due at login.
    database.Set("r", NuvKeyValueBuffer(NuvString("silver")));
    database.SetHash("u:u1", CachedState(FakeNow(), "gold"));

    // The network report before the login already republishes for the
    // restored device user, who has no user id yet (its cached state is empty);
    // that request fails. The login publishes the logged-in user's state.
    LogInDevice();
    WaitFor("/public/user/state/update", 2);
    EXPECT_EQ(Text(Message("/public/user/state/update", 0), "state"), "");
    EXPECT_EQ(Text(Message("/public/user/state/update", 1), "state"), "gold");
    EXPECT_EQ(Text(Message("/public/user/state/update", 1), "session_id"), "s1");
    // "r" moves on only once the backend has accepted the state.
    EXPECT_EQ(database.GetSingle("r")->Get().ToString(), "gold");
    // The cached entry was stamped with the current time, so the login has no reason to fetch it.
    EXPECT_EQ(Count("/public/user/state/get"), 0u);

    // Unchanged: a network report publishes nothing. A failed publish keeps
    // "r", and the next report tries again.
    auto report = [&](uint32_t flags) {
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(flags);
        m_client->Pump();
        Settle();
    };
    report(QirLinuxReachability::kReachable | QirLinuxReachability::kIsWWAN);
    EXPECT_EQ(Count("/public/user/state/update"), 2u);
    database.SetHash("u:u1", CachedState(FakeNow(), "platinum"));
    m_server->Script("/public/user/state/update", Reply{503, "{}"});
    report(QirLinuxReachability::kReachable);
    EXPECT_EQ(Count("/public/user/state/update"), 3u);
    EXPECT_EQ(database.GetSingle("r")->Get().ToString(), "gold");
    // No reply is scripted for this retry. The server's standard answer counts as accepted, so "r"
    // becomes platinum.
    report(QirLinuxReachability::kReachable | QirLinuxReachability::kIsWWAN);
    EXPECT_EQ(Count("/public/user/state/update"), 4u);
    EXPECT_EQ(database.GetSingle("r")->Get().ToString(), "platinum");

    // Fetched states fill the cache; incomplete elements are skipped.
    m_server->Script("/public/user/state/get",
                     Reply{200, R"({"states":[{"id":"u7","state":"x"},{"id":"u8"},{"state":"y"}]})"});
    std::vector<std::string> seen;
    NuvVector<NuvString> ids;
    ids.push_back("u7");
    ids.push_back("u8");
    service->GetStates(ids, new StateAnswers(&seen));
    WaitFor("/public/user/state/get", 1);
    EXPECT_EQ(seen, std::vector<std::string>{"0|u7|x"});
    EXPECT_EQ(database.GetHash("u:u7")->Get("s").ToString(), "x");
    EXPECT_FALSE(database.GetHash("u:u8"));
}

// An inbox message as the rewards service sees it.
struct FakeMessage : VantryRewardMessage {
    // A null reward leaves the data without children, which GetData then reports as invalid.
    FakeMessage(int type, bool read, const char* reward) : m_type(type), m_read(read) {
        if (reward) m_data.GetOrAddChild("reward").SetValue(reward);
    }
    int GetType() const override { return m_type; }
    bool IsRead() const override { return m_read; }
    // Returns the invalid tree for a message without content, so the service has to cope with data
    // it cannot look into.
    const NuvDataTree& GetData() const override {
        return m_data.GetChildCount() ? m_data : NuvDataTree::Invalid();
    }
    // Changes only this object, so the flag shows exactly when the service marks the message as
    // read.
    void SetRead(bool read) override { m_read = read; }
    int m_type;
    bool m_read;
    NuvDataTree m_data;
};

struct RewardLog {
    std::vector<std::string> results;  // "type,amount,data;..." per announcement
    // Turns one announcement into one string. An item of type 2 with amount 15 and k set to "v"
    // becomes "2,15,v;", and an item without data ends in "-". An empty claim still adds an empty
    // string, which sets it apart from no announcement.
    void On(const VantryRewardResult& result) {
        std::string text;
        for (const VantryRewardItem& item : result.items) {
            NuvString k;
            if (item.data) item.data->FindChild("k").GetString(k);
            text += std::to_string(item.type) + "," + std::to_string(item.amount) + "," +
                    (item.data ? k.c_str() : "-") + ";";
        }
        results.push_back(text);
    }
};

TEST_F(VantryBackendTest, RewardsAreClaimedFromUnreadRewardMessages) {
    Start();
    auto rewards = Service<VantryRewardsService>();
    RewardLog log;
    rewards->RewardsAwarded.AddMethod(&log, &RewardLog::On);
    LogInDevice();

    // Read, reward-less and other messages are left alone.
    std::vector<std::shared_ptr<FakeMessage>> ignored = {
        std::make_shared<FakeMessage>(0, true, "g0"), std::make_shared<FakeMessage>(0, false, nullptr),
        std::make_shared<FakeMessage>(100, false, "g0"), std::make_shared<FakeMessage>(110, false, "g0")};
    for (const auto& message : ignored) rewards->OnMessageReceived(message);
    Settle();
    EXPECT_EQ(Count("/reward/award"), 0u);
    EXPECT_TRUE(ignored[0]->IsRead());
    EXPECT_FALSE(ignored[1]->IsRead());

    // A claim: items with leading numbers (atoll), defaults and data copies.
    m_server->Script(
        "/reward/award",
        Reply{200, R"({"items":[{"type":"2","amount":"15abc","data":{"k":"v"}},{"amount":"x9"}]})"});
    auto first = std::make_shared<FakeMessage>(0, false, "g1");
    rewards->OnMessageReceived(first);
    EXPECT_FALSE(first->IsRead());  // not before the backend accepted the claim
    WaitFor("/reward/award", 1);
    EXPECT_EQ(Text(Message("/reward/award"), "guid"), "g1");
    EXPECT_EQ(Text(Message("/reward/award"), "session_id"), "s1");
    EXPECT_TRUE(first->IsRead());
    EXPECT_EQ(log.results, std::vector<std::string>{"2,15,v;0,0,-;"});

    // A failed claim keeps the message unread and announces nothing; the
    // message offered again is claimed again. A claim on its way is not sent
    // twice.
    m_server->Script("/reward/award", Reply{200, ErrorReply(40400)});
    m_server->Script("/reward/award", Reply{200, R"({"items":[]})"});
    auto second = std::make_shared<FakeMessage>(0, false, "g2");
    rewards->OnMessageReceived(second);
    WaitFor("/reward/award", 2);
    EXPECT_FALSE(second->IsRead());
    EXPECT_EQ(log.results.size(), 1u);
    rewards->OnMessageReceived(second);
    // Another object with the same reward id. It must not cause a fourth request, so open claims
    // are told apart by the id and not by the message object.
    rewards->OnMessageReceived(std::make_shared<FakeMessage>(0, false, "g2"));
    WaitFor("/reward/award", 3);
    Settle();
    EXPECT_EQ(Count("/reward/award"), 3u);
    EXPECT_TRUE(second->IsRead());
    // A successful claim without items is announced all the same, as the empty second entry.
    EXPECT_EQ(log.results, (std::vector<std::string>{"2,15,v;0,0,-;", ""}));
    rewards->RewardsAwarded.RemoveMethod(&log, &RewardLog::On);
}

TEST_F(VantryBackendTest, RewardMessagesFromTheInboxAreClaimed) {
    Start();
    auto rewards = Service<VantryRewardsService>();
    RewardLog log;
    rewards->RewardsAwarded.AddMethod(&log, &RewardLog::On);
    // Here the messages travel the real way, from the inbox answer through the messaging service
    // to the rewards service. They differ in their read flag, which decides whether a claim is
    // made.
    m_server->Script("/inbox/get",
                     Reply{200, R"({"messages":[{"guid":"m1","type":0,"read":false,"data":{"reward":"g7"}},)"
                                R"({"guid":"m2","type":0,"read":true,"data":{"reward":"g8"}}]})"});
    m_server->Script("/reward/award", Reply{200, R"({"items":[{"type":"1","amount":"5"}]})"});
    LogInDevice();
    WaitFor("/reward/award", 1);
    // A second claim, for the read message or for g7 again, would show up during this time.
    Settle();
    // Only the unread reward is claimed, once, and its message is then read.
    EXPECT_EQ(Count("/reward/award"), 1u);
    EXPECT_EQ(Text(Message("/reward/award"), "guid"), "g7");
    EXPECT_EQ(log.results, std::vector<std::string>{"1,5,-;"});
    auto inbox = Service<VantryMessagingService>();
    // The claimed message stays in the inbox and is only marked as read. The messages keep the
    // order of the answer, so index 0 is m1.
    ASSERT_EQ(inbox->GetMessages().size(), 2u);
    EXPECT_TRUE(inbox->GetMessages()[0]->IsRead());
    rewards->RewardsAwarded.RemoveMethod(&log, &RewardLog::On);
}

TEST(VantryPlatformNotifications, DictionaryValuesConvertByKind) {
    typedef NuvPlatformDictionary D;
    // Describes one entry and its expected result. A type above 0 is compared with the converted
    // value's base type, while -1 checks only that the value exists. A null text skips the text
    // comparison.
    struct Case {
        const char* name;
        D::Value value;
        int type;  // NuvVariant type, 0: skipped
        const char* text;
    };
    // Integer kinds give an int, apart from INT64, whose 5000000000 does not fit in 32 bits.
    // Arrays of three or four numbers become vectors even when the number kinds differ; one of two
    // numbers, or one with a text in it, is skipped.
    const Case cases[] = {
        {"flag", D::Value::Number(D::BOOLEAN, 1), NuvVariant::TYPE_BOOL, "1"},
        {"tiny", D::Value::Number(D::INT8, -3), NuvVariant::TYPE_INT, "-3"},
        {"small", D::Value::Number(D::INT16, 300), NuvVariant::TYPE_INT, "300"},
        {"int", D::Value::Number(D::INT32, 70000), NuvVariant::TYPE_INT, "70000"},
        {"long", D::Value::Number(D::LONG, 12), NuvVariant::TYPE_INT, "12"},
        {"big", D::Value::Number(D::INT64, 5000000000.0), NuvVariant::TYPE_INT64, "5000000000"},
        {"real", D::Value::Number(D::DOUBLE, 0.5), NuvVariant::TYPE_FLOAT, nullptr},
        {"cg", D::Value::Number(D::PLATFORM_FLOAT, 1.5), NuvVariant::TYPE_FLOAT, nullptr},
        {"text", D::Value::Text("hi"), -1, "hi"},
        {"v3",
         D::Value::Array(
             {D::Value::Number(D::INT32, 1), D::Value::Number(D::FLOAT, 2), D::Value::Number(D::DOUBLE, 3)}),
         NuvVariant::TYPE_VECTOR3, nullptr},
        {"v4",
         D::Value::Array({D::Value::Number(D::INT32, 1), D::Value::Number(D::INT32, 2),
                          D::Value::Number(D::INT32, 3), D::Value::Number(D::INT32, 4)}),
         NuvVariant::TYPE_VECTOR4, nullptr},
        {"pair", D::Value::Array({D::Value::Number(D::INT32, 1), D::Value::Number(D::INT32, 2)}), 0, nullptr},
        {"mixed",
         D::Value::Array({D::Value::Number(D::INT32, 1), D::Value::Text("x"), D::Value::Number(D::INT32, 3)}),
         0, nullptr},
        {"when", D::Value(), 0, nullptr},
    };
    D dictionary;
    for (const Case& c : cases) {
        D::Value value = c.value;
        // The date case starts as a default value and gets its kind here, as the table has no
        // ready-made date.
        if (std::string(c.name) == "when") value.kind = D::DATE;
        dictionary.Set(c.name, value);
    }
    NuvNamedValueList list;
    NuvNamedValueListFromDictionary(dictionary, list);
    for (const Case& c : cases) {
        const NuvNamedValue* value = list.GetNamedValue(c.name);
        if (c.type == 0) {
            EXPECT_EQ(value, nullptr) << c.name;
            continue;
        }
        // Stops the test here, since the checks below read through the pointer.
        ASSERT_NE(value, nullptr) << c.name;
        if (c.type > 0) {
            EXPECT_EQ(value->GetBaseType(), c.type) << c.name;
        }
        if (c.text) {
            EXPECT_STREQ(value->GetAsString().c_str(), c.text) << c.name;
        }
    }
    // Of the 14 cases, "pair", "mixed" and "when" are skipped, which leaves 11. The total also
    // shows that no extra entries were added.
    EXPECT_EQ(list.GetCount(), 11);
    // The description puts the bytes in groups of four between angle brackets, so the fifth byte
    // stands apart. The token text of the push service is the bare hex digits.
    EXPECT_EQ(NuvPlatformData("\x0a\x1b\x2c\x3d\x4e", 5).GetDescription(), "<0a1b2c3d 4e>");
    EXPECT_EQ(VantryPushNotificationsServiceImp::TokenText(NuvPlatformData("\x0a\x1b\x2c\x3d", 4)),
              "0a1b2c3d");
}

}  // namespace
