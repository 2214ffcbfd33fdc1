/*
 * Builds the online client from the build's keys and the game's parameters, then turns its events
 * into reactions on the game's screens and profile. The constructor makes the client and publishes
 * the manager; Initialise starts it, fetches its services and subscribes the handlers, and Update
 * pumps it. A Facebook login runs from Authenticate through OnFacebookSession and RequestMe to
 * OnFacebookMe, which hands a user record to the user service; that service reports back through
 * OnLoginStatus. Lua reaches the manager through free functions that use g_instance and through
 * methods bound to the object.
 */
#include "QirVantryManager.h"

#include <cstring>

#include "GameProfile.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvTranslationManager.h"
#include "NuvTypeRegistry.h"
#include "NuvURLOpener.h"
#include "QirBannerInbox.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirServiceConfig.h"
#include "QirSystemEvents.h"
#include "QirVantryBuildKeys.h"
#include "QirVantryGameHooks.h"
#include "VantryAuthServiceEmail.h"
#include "VantryAuthServiceFacebook.h"
#include "VantryCurlRequestManager.h"
#include "VantryMessagingService.h"
#include "VantryOnlineServices.h"

namespace {
QirVantryManager* g_instance = nullptr;

const char* const kRenamedAliasPrefix = "Quenlo";
const char* const kNewAliasPrefix = "Unicorn";

// Null while there is no manager or client. The callers test the result, so a script call made
// then does nothing.
std::shared_ptr<VantryAuthServiceEmail> EmailService() {
    if (!g_instance || !g_instance->GetClient()) return nullptr;
    return g_instance->GetClient()->GetService<VantryAuthServiceEmail>();
}

void ScriptCreateEmailAccount(const char* email, const char* password) {
    if (std::shared_ptr<VantryAuthServiceEmail> service = EmailService())
        service->CreateAccount(email ? email : "", password ? password : "");
}

void ScriptAuthWithEmailAccount(const char* email, const char* password) {
    if (std::shared_ptr<VantryAuthServiceEmail> service = EmailService())
        service->LoginWithEmail(email ? email : "", password ? password : "");
}

void ScriptChangeCurrentUsersAlias(const char* alias) {
    if (g_instance && g_instance->GetUserService())
        g_instance->GetUserService()->ChangeAlias(alias ? alias : "");
}

// A logged-in user's alias comes first; without a current user the pending alias is asked for
// instead. With no manager or user service the script gets empty text.
NuvString ScriptGetCurrentUsersAlias() {
    NuvString alias;
    if (!g_instance || !g_instance->GetUserService()) return alias;
    const std::shared_ptr<VantryUserService>& users = g_instance->GetUserService();
    if (users->GetCurrentUser())
        alias = users->GetCurrentUser()->m_alias;
    else
        users->GetPendingAlias(alias);
    return alias;
}

// The game's store page, where a newer version is found.
NuvString UpgradeAddress(const NuvString& gameId) {
    return NuvString(QIR_STUDIO_LINK_ADDRESS) + "/itunes/" + gameId;
}

void ScriptUpgradeGame() {
    if (!g_instance) return;
    OpenURL(UpgradeAddress(g_instance->GetClient()->GetConfiguration().gameId));
}

// The text with each "%s" replaced by the value (the translated login message
// is a format with the user's name; a table's other "%" stay as they are).
NuvString FillName(const NuvString& format, const NuvString& name) {
    NuvString out;
    NuvString::Replace(out, format, "%s", name);
    return out;
}
}  // namespace

QirVantryManager::QirVantryManager(const NuvString& baseAddress, const NuvString& gameId,
                                   const NuvNamedValueList* applicationParameters,
                                   const std::function<void(VantryConfiguration&)>& adjust) {
    uint8_t digestSource[16] = {};
    if (!QirVantryBuildKeys::DigestKeySource(digestSource))
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
               "QirVantryManager: the signing key source is not 32 hex digits");
    VantryConfiguration configuration;
    configuration.gameId = gameId;
    if (applicationParameters) {
        configuration.applicationParameters = *applicationParameters;
        // Without an "app_version" parameter the configuration keeps its own default version.
        if (const NuvNamedValue* version = applicationParameters->GetNamedValue("app_version"))
            configuration.appVersion = version->GetAsString();
    }
    configuration.applicationKey = QirVantryBuildKeys::ApplicationKey();
    // The configuration is given the local array itself, so the array has to stay filled until the
    // client has been built; it is wiped right after that.
    configuration.digestKeySource = digestSource;
    configuration.baseAddress = baseAddress;
    configuration.requestManager = std::make_shared<VantryCurlRequestManager>();
    configuration.storagePassword = QirVantryBuildKeys::StoragePassword();
    configuration.enabledServices = kEnabledServices;
    // The client's own alert when the backend demands a newer game (error
    // 1150): it stays up, and its one button opens the store page.
    configuration.upgradeAlertTitle = "[ID_UPGRADE_GAME_TITLE]";
    configuration.upgradeAlertMessage = "[ID_UPGRADE_GAME_MESSAGE]";
    configuration.upgradeAlertButton = "[ID_UPGRADE_GAME_BUTTON]";
    // Built from the gameId argument, while ScriptUpgradeGame reads gameId from the client's
    // configuration. An adjust callback that changes gameId has to set this address too, or the
    // alert and the script open different pages.
    configuration.upgradeAddress = UpgradeAddress(gameId);
    // Runs after the fields above are filled, so the caller can override them, and before the
    // client is built from the result.
    if (adjust) adjust(configuration);
    m_client = std::make_unique<VantryOnlineServices>(configuration);
    std::memset(digestSource, 0, sizeof(digestSource));
    // Published only once the client exists, because the script functions go from g_instance
    // straight to the client.
    g_instance = this;
    OnlineAccess::Set(this);
    RegisterScriptFunctions();
    QirBannerInbox::RegisterScriptFunctions();
}

// Handlers come off while their event sources still exist, and only then are the services and the
// client released. The hub is borrowed and used here, so it has to outlive the manager.
QirVantryManager::~QirVantryManager() {
    m_bannerInbox.reset();
    if (m_hub)
        m_hub->ApplicationDidEnterBackground.RemoveMethod(this, &QirVantryManager::OnEnteredBackground);
    if (m_users) {
        m_users->LoginStatusChanged.RemoveMethod(this, &QirVantryManager::OnLoginStatus);
        m_users->AliasChanged.RemoveMethod(this, &QirVantryManager::OnAliasChanged);
    }
    if (m_client) m_client->UpgradeRequired.RemoveMethod(this, &QirVantryManager::OnUpgradeRequired);
    QirFacebook* facebook = QirFacebook::GetInstance();
    // The flag is set only when Initialise found a Facebook instance, so one that appeared later
    // is not asked to remove handlers it never had.
    if (facebook && m_facebookSubscribed) {
        facebook->SessionStateChanged.RemoveMethod(this, &QirVantryManager::OnFacebookSession);
        facebook->MeReceived.RemoveMethod(this, &QirVantryManager::OnFacebookMe);
        facebook->MeFailed.RemoveMethod(this, &QirVantryManager::OnFacebookMeFailed);
    }
    m_users.reset();
    m_facebookAuth.reset();
    m_client.reset();
    m_profileImages.clear();
    FacebookLinked.Clear();
    // Both globals are cleared only if they still point here; a manager created later keeps its
    // place.
    if (g_instance == this) g_instance = nullptr;
    if (OnlineAccess::Get() == this) OnlineAccess::Set(nullptr);
}

QirVantryManager* QirVantryManager::GetInstance() {
    return g_instance;
}

// Only the first call has an effect, so a later call cannot swap the hub or profile. The hooks
// should be set before it, since the leaderboards are registered here once and are skipped when no
// hooks are present.
void QirVantryManager::Initialise(QirEventsManager* hub, GameProfile* profile) {
    if (m_initialised) return;
    m_initialised = true;
    m_hub = hub;
    m_profile = profile;
    m_client->Start();
    m_facebookAuth = m_client->GetService<VantryAuthServiceFacebook>();
    m_users = m_client->GetService<VantryUserService>();
    m_bannerInbox = std::make_unique<QirBannerInbox>(m_client->GetService<VantryMessagingService>(), profile);
    if (QirFacebook* facebook = QirFacebook::GetInstance()) {
        facebook->SessionStateChanged.AddMethod(this, &QirVantryManager::OnFacebookSession);
        facebook->MeReceived.AddMethod(this, &QirVantryManager::OnFacebookMe);
        facebook->MeFailed.AddMethod(this, &QirVantryManager::OnFacebookMeFailed);
        m_facebookSubscribed = true;
        // Comes after the three subscriptions and after m_users and m_facebookAuth are fetched, so
        // that a session reported during this call finds its handlers and the services they need.
        facebook->Authenticate(false);
    }
    if (m_users) {
        m_users->LoginStatusChanged.AddMethod(this, &QirVantryManager::OnLoginStatus);
        m_users->AliasChanged.AddMethod(this, &QirVantryManager::OnAliasChanged);
    }
    m_client->UpgradeRequired.AddMethod(this, &QirVantryManager::OnUpgradeRequired);
    if (m_hooks) m_hooks->RegisterLeaderboards();
    if (m_hub) m_hub->ApplicationDidEnterBackground.AddMethod(this, &QirVantryManager::OnEnteredBackground);
}

void QirVantryManager::Update() {
    m_client->Pump();
}

std::shared_ptr<VantryKeyValueStorage> QirVantryManager::GetKeyValueStorage() const {
    return m_client->GetKeyValueStorage();
}

// The map holds resource names, not pointers, so the texture is looked up again on each call. An
// unknown user gives null.
NuvTextureResource* QirVantryManager::GetProfileImage(const NuvString& userId) const {
    auto entry = m_profileImages.find(userId);
    if (entry == m_profileImages.end()) return nullptr;
    return NuvCast<NuvTextureResource>(NuvResourceSet::FindGlobal(entry->second.c_str()));
}

bool QirVantryManager::IsBoundTo(const char* authName) const {
    // The login test comes first because the current user is dereferenced right after it.
    return m_users && m_users->IsLoggedIn() && m_users->GetCurrentUser()->m_authServiceName == authName;
}

bool QirVantryManager::IsFacebookProfileBound() const {
    return IsBoundTo("facebook");
}

bool QirVantryManager::IsGoogleProfileBound() const {
    return IsBoundTo("google");
}

bool QirVantryManager::Online() const {
    return m_client->IsOnline();
}

bool QirVantryManager::IsAuthenticated() const {
    return m_users && m_users->IsLoggedIn();
}

void QirVantryManager::Logout() {
    if (m_users) m_users->Logout();
}

// The two script arguments are not used. Startup passes false to Authenticate and the button
// passes true; in both cases an opened session is handled in OnFacebookSession.
void QirVantryManager::FacebookLoginClick(NuvObject*, NuvObject*) {
    if (QirFacebook* facebook = QirFacebook::GetInstance()) facebook->Authenticate(true);
}

// An open session only asks for the player's id and token; the login itself waits for
// OnFacebookMe. A closed session clears the pending flag, so an answer that arrives late is
// ignored.
void QirVantryManager::OnFacebookSession(bool open) {
    if (!open) {
        m_facebookPending = false;
        return;
    }
    m_facebookPending = true;
    if (QirFacebook* facebook = QirFacebook::GetInstance()) facebook->RequestMe();
}

void QirVantryManager::OnFacebookMe(const NuvString& id, const NuvString& token) {
    // An answer counts only while one is awaited: a closed session, a failed request or an answer
    // already handled has cleared the flag.
    if (!m_facebookPending || !m_users || !m_facebookAuth) return;
    // A player signed in through Google keeps that account.
    if (IsGoogleProfileBound()) return;
    std::shared_ptr<VantryUser> record = m_facebookAuth->MakeUser(token);
    if (m_users->IsLoggedIn()) {
        const std::shared_ptr<VantryUser>& current = m_users->GetCurrentUser();
        // A different service or id means the Facebook account is new to this user and gets bound;
        // the same pair is just a login. For example, a current email user is bound, a Facebook
        // user with id 7 who gets id 7 logs in again, and one who gets id 9 is bound.
        if (current->m_authServiceName != m_facebookAuth->GetName() || current->m_authServiceId != id)
            m_users->BindUser(record);
        else
            m_users->LoginUser(record);
        FacebookLinked.Fire();
        // The profile flag makes the coins a one-time reward, however often the player links or
        // logs in again. The status bar is updated last so that it can show the new balance.
        // Without a profile nothing is paid.
        if (m_profile && !m_profile->IsOnlineFacebookAuthed()) {
            m_profile->AddCurrency(kFacebookLinkCoins);
            m_profile->SetOnlineFacebookAuthed(true);
            if (m_hooks) m_hooks->UpdateStatusBar();
        }
    } else {
        // With nobody logged in there is no account to bind to, so the record is used for a plain
        // login, without the link event or the coins.
        m_users->LoginUser(record);
    }
    m_facebookPending = false;
}

void QirVantryManager::OnFacebookMeFailed() {
    m_facebookPending = false;
}

// Handles every status except a failed login. The system event is offered first, so it goes out
// even without hooks or a current window; the message and the alias change below need both.
void QirVantryManager::OnLoginStatus(const std::shared_ptr<VantryUser>& user,
                                     VantryUserService::LoginStatus status) {
    if (status == VantryUserService::LOGIN_FAILED) return;
    QirSystemEvents::Offer("vantry_login");
    NuvString window;
    if (!m_hooks || !m_hooks->GetCurrentWindowName(window)) return;
    // The greeting is shown on the main menu only, whereas the alias change below applies in
    // whatever window is current. A null user leaves the name in the greeting empty.
    if (window == "MainMenu") {
        NuvString format;
        NuvTranslationManager::Translate(format, nullptr, "[ID_VANTRY_LOGIN_SUCCESS]");
        m_hooks->ShowLoginMessage(FillName(format, user ? user->m_name : NuvString()));
    }
    // Swaps the old prefix for the new one and keeps the rest: "Quenlo123" loses its first 6
    // characters and becomes "Unicorn123". The new alias no longer starts with the old prefix, so
    // a later login does not rename it again. The best scores of types 0, 1 and 2 are then sent
    // again.
    if (user && NuvString::StartsWith(user->m_alias, kRenamedAliasPrefix, 1)) {
        const NuvString alias =
            NuvString(kNewAliasPrefix) + user->m_alias.substr(std::strlen(kRenamedAliasPrefix));
        ScriptChangeCurrentUsersAlias(alias.c_str());
        for (int scoreType = 0; scoreType < 3; ++scoreType) m_hooks->SubmitBestScore(scoreType);
    }
}

// The new alias itself is not needed here; the screens are only told to end their waiting state
// and refresh.
void QirVantryManager::OnAliasChanged(const NuvString&) {
    if (!m_hooks) return;
    m_hooks->HideActivityIndicator();
    // The leaderboards show the new name when they are open (the refresh
    // does nothing over another window).
    m_hooks->RefreshLeaderboard();
    m_hooks->DismissPopUp("PopupEnterVantryName");
}

// Without hooks the popup is left out, and the alert configured in the constructor is all that
// remains.
void QirVantryManager::OnUpgradeRequired() {
    if (m_hooks) m_hooks->LaunchPopUp("UpgradeGame");
}

// The system may end a suspended app without further notice, so stored values are flushed now
// instead of at exit.
void QirVantryManager::OnEnteredBackground() {
    m_client->GetKeyValueStorage()->Flush();
}

// These are free functions that look up g_instance when called, so they hold no pointer to a
// manager and do nothing once it is gone. The type strings have to match the C++ signatures.
void QirVantryManager::RegisterScriptFunctions() {
    NuvLuaTypeDatabase::RegisterFunction("VtrCreateEmailAccount", "void", "const char*,const char*",
                                         NuvLuaMakeInvoker(&ScriptCreateEmailAccount), "");
    NuvLuaTypeDatabase::RegisterFunction("VtrAuthWithEmailAccount", "void", "const char*,const char*",
                                         NuvLuaMakeInvoker(&ScriptAuthWithEmailAccount), "");
    NuvLuaTypeDatabase::RegisterFunction("VtrChangeCurrentUsersAlias", "void", "const char*",
                                         NuvLuaMakeInvoker(&ScriptChangeCurrentUsersAlias), "");
    NuvLuaTypeDatabase::RegisterFunction("VtrGetCurrentUsersAlias", "string", "void",
                                         NuvLuaMakeInvoker(&ScriptGetCurrentUsersAlias), "");
    NuvLuaTypeDatabase::RegisterFunction("VtrUpgradeGame", "void", "void",
                                         NuvLuaMakeInvoker(&ScriptUpgradeGame), "");
}

void QirVantryManager::RegisterLuaMethods(NuvTypeRegistry* registry) {
    typedef QirVantryManager M;
    // The invokers are static because the binder is given their addresses, which have to stay
    // valid after this function returns.
    static NuvLuaObjectInvoker<M, void, NuvObject*, NuvObject*> s_facebookLoginClick(&M::FacebookLoginClick);
    static NuvLuaConstObjectInvoker<M, bool> s_isFacebookProfileBound(&M::IsFacebookProfileBound);
    static NuvLuaConstObjectInvoker<M, bool> s_isAuthenticated(&M::IsAuthenticated);
    static NuvLuaConstObjectInvoker<M, bool> s_online(&M::Online);
    static NuvLuaObjectInvoker<M, void> s_logout(&M::Logout);
    static NuvLuaObjectInvoker<M, bool, const NuvString&> s_displayUpsell(&M::DisplayUpsell);
    static NuvLuaObjectInvoker<M, void> s_syncUserState(&M::SyncUserState);
    NuvLuaTypeDatabase::RegisterAlias("QirVantryManager", "NuvObject");
    NuvLuaClassBinder::Begin<QirVantryManager>(registry, "NuvObject")
        .AddMethod("FacebookLoginClick", "void", "NuvObject,NuvObject", &s_facebookLoginClick, "")
        .AddMethod("IsFacebookProfileBound", "bool", "void", &s_isFacebookProfileBound, "")
        .AddMethod("IsAuthenticated", "bool", "void", &s_isAuthenticated, "")
        .AddMethod("Online", "bool", "void", &s_online, "")
        .AddMethod("Logout", "void", "void", &s_logout, "")
        .AddMethod("DisplayUpsell", "bool", "string&", &s_displayUpsell, "")
        .AddMethod("SyncUserState", "void", "void", &s_syncUserState, "");
}
