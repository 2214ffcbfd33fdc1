/*
 * Signs a player in by e-mail in two steps. CreateAccount and LoginWithEmail send the address and
 * password through SendEmailAuth, which notes the address under the request id.
 * OnEmailAuthResponse joins that address with the access token from the answer into a user and
 * hands it to the user service. From then on Login and Bind identify the player by address and
 * token, without the password. The events for 20001 to 20004 depend on the handlers added in
 * Start.
 */
#include "VantryAuthServiceEmail.h"

#include "VantryOnlineServices.h"
#include "VantryServer.h"
#include "VantryUserService.h"

namespace {
constexpr int64_t kFirstEmailError = 20001;
constexpr int64_t kLastEmailError = 20004;
}  // namespace

VantryAuthServiceEmail::VantryAuthServiceEmail(VantryOnlineServices* root)
    : VantryAuthService("auth_email", 0x1000003, root) {}

VantryAuthServiceEmail::~VantryAuthServiceEmail() {
    Error20001.Clear();
    Error20002.Clear();
    Error20003.Clear();
    Event4.Clear();
    Error20004.Clear();
}

void VantryAuthServiceEmail::Start(VantryOnlineServices*) {
    // The range includes both ends, so one handler is added four times, for 20001, 20002, 20003
    // and 20004. Stop must walk the same range with the same object and method.
    for (int64_t code = kFirstEmailError; code <= kLastEmailError; ++code)
        m_server->AddErrorHandler(code,
                                  VantryServer::ErrorHandler(this, &VantryAuthServiceEmail::OnEmailError));
}

void VantryAuthServiceEmail::Stop(VantryOnlineServices*) {
    for (int64_t code = kFirstEmailError; code <= kLastEmailError; ++code)
        m_server->RemoveErrorHandler(code,
                                     VantryServer::ErrorHandler(this, &VantryAuthServiceEmail::OnEmailError));
}

bool VantryAuthServiceEmail::LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices*) {
    // The id of these users is the e-mail address that Login sends, so a stored user without one
    // is of no use.
    return LoadStoredUser(out, true);
}

uint64_t VantryAuthServiceEmail::Login(std::shared_ptr<VantryUser>& user) {
    // The lambda only refers to this local copy, so SendAuthRequest has to run it before it
    // returns.
    const VantryUser record = *user;
    return SendAuthRequest(false, user, [&record](NuvDataTree& login) {
        login.GetOrAddChild("type").SetValue("email");
        login.GetOrAddChild("email").SetValue(record.m_authServiceId);
        login.GetOrAddChild("access_token").SetValue(record.m_authServiceToken);
        login.GetOrAddChild("platform").SetValue("ios");
    });
}

uint64_t VantryAuthServiceEmail::Bind(std::shared_ptr<VantryUser>& user) {
    const VantryUser record = *user;
    return SendAuthRequest(true, user, [&record](NuvDataTree& login) {
        login.GetOrAddChild("type").SetValue("email");
        login.GetOrAddChild("email").SetValue(record.m_authServiceId);
        login.GetOrAddChild("access_token").SetValue(record.m_authServiceToken);
    });
}

void VantryAuthServiceEmail::CreateAccount(const NuvString& email, const NuvString& password) {
    SendEmailAuth("/user/email/create", email, password);
}

void VantryAuthServiceEmail::LoginWithEmail(const NuvString& email, const NuvString& password) {
    SendEmailAuth("/user/email/login", email, password);
}

void VantryAuthServiceEmail::SendEmailAuth(const char* path, const NuvString& email,
                                           const NuvString& password) {
    std::shared_ptr<VantryUser> current;
    if (std::shared_ptr<VantryUserService> users = GetUserService()) current = users->GetCurrentUser();
    auto request = std::make_shared<VantryRequest>(path, current);
    NuvDataTree& auth = request->GetBody().GetOrAddChild("email_auth");
    auth.GetOrAddChild("email").SetValue(email);
    auth.GetOrAddChild("password").SetValue(password);
    request->SetCompletion([this](VantryRequest& answered) { OnEmailAuthResponse(answered); });
    const uint64_t id = m_server->Send(request);
    // The id is known only after Send returns. The completion must therefore not run inside Send,
    // or it would find no entry and drop the answer.
    m_pendingEmails[id] = email;
}

void VantryAuthServiceEmail::OnEmailAuthResponse(VantryRequest& request) {
    if (request.GetError() != 0) return;
    auto entry = m_pendingEmails.find(request.GetRequestId());
    if (entry == m_pendingEmails.end()) return;
    // Copied because the erase below destroys the string in the map.
    const NuvString email = entry->second;
    m_pendingEmails.erase(entry);
    NuvString token;
    request.GetResponse().FindChild("email_auth").FindChild("access_token").GetString(token);
    std::shared_ptr<VantryUser> user = std::make_shared<VantryUser>(GetName(), email, token);
    if (std::shared_ptr<VantryUserService> users = GetUserService()) users->BindUser(user);
}

void VantryAuthServiceEmail::OnEmailError(int64_t code, std::shared_ptr<VantryRequest> request) {
    // Removed before an event fires, so a listener that reads GetPendingCount or starts another
    // attempt no longer meets the failed request. An id that is not in the map changes nothing.
    m_pendingEmails.erase(request->GetRequestId());
    switch (code) {
        case 20001:
            Error20001.Fire();
            break;
        case 20002:
            Error20002.Fire();
            break;
        case 20003:
            Error20003.Fire();
            break;
        case 20004:
            Error20004.Fire();
            break;
        default:
            break;
    }
}
