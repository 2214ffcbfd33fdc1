// E-mail accounts: the backend creates or checks an e-mail account and
// returns an access token, which is then bound to the current account (or
// logged in when there is none). Registered only when the enabled-services
// mask holds its bits.
#pragma once

#include <map>

#include "NuvEvent.h"
#include "VantryAuthService.h"

class VantryRequest;

class VantryAuthServiceEmail : public VantryAuthService {
    NUV_RUNTIME_TYPE(VantryAuthServiceEmail, VantryAuthService)
public:
    explicit VantryAuthServiceEmail(VantryOnlineServices* root);
    ~VantryAuthServiceEmail() override;

    // Worker: registers the handlers of 20001 to 20004; Stop removes them.
    void Start(VantryOnlineServices* root) override;
    void Stop(VantryOnlineServices* root) override;

    bool LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices* root) override;
    uint64_t Login(std::shared_ptr<VantryUser>& user) override;
    uint64_t Bind(std::shared_ptr<VantryUser>& user) override;

    void CreateAccount(const NuvString& email, const NuvString& password);
    void LoginWithEmail(const NuvString& email, const NuvString& password);

    size_t GetPendingCount() const { return m_pendingEmails.size(); }

    NuvEvent<> Error20001;
    NuvEvent<> Error20002;
    NuvEvent<> Error20003;
    NuvEvent<> Event4;  // never fired
    NuvEvent<> Error20004;

private:
    void SendEmailAuth(const char* path, const NuvString& email, const NuvString& password);
    void OnEmailAuthResponse(VantryRequest& request);
    void OnEmailError(int64_t code, std::shared_ptr<VantryRequest> request);

    std::map<uint64_t, NuvString> m_pendingEmails;  // request id -> e-mail
};
