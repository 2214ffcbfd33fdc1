// The game's owner of the online client: fills the client configuration,
// starts the client, ties the Facebook glue and the user service together
// for sign-in, reacts to sign-in results with the game's screens, flushes the
// client's storage when the application goes to the background, and offers
// the "Vtr*" script functions and the script class "QirVantryManager".
//
//     manager = new QirVantryManager(QirServiceEndpoints::GetBaseAddress(), QIR_SERVICE_SHORT_CODE,
//     &parameters); manager->Initialise(hub, profile);     // end of post-initialisation manager->Update();
//     // every late update, main thread
//
// Main thread only. The hub, profile, Facebook glue and hooks are borrowed.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "NuvEvent.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "OnlineAccess.h"
#include "VantryConfiguration.h"
#include "VantryUserService.h"

class GameProfile;
class NuvTextureResource;
class NuvTypeRegistry;
class QirBannerInbox;
class QirEventsManager;
class QirVantryGameHooks;
class VantryAuthServiceFacebook;
class VantryKeyValueStorage;
class VantryOnlineServices;

// Registered as the game's OnlineAccess while it lives.
class QirVantryManager : public NuvObject, public OnlineAccess {
    NUV_RUNTIME_TYPE(QirVantryManager, NuvObject)
public:
    static constexpr uint64_t kEnabledServices = 0x0000000082A0E00Bull;
    static constexpr int kFacebookLinkCoins = 200;

    // Builds the configuration (adjust, when given, changes it last: tests
    // point it at their backend) and the client, not started; registers the
    // "Vtr*" functions.
    QirVantryManager(const NuvString& baseAddress, const NuvString& gameId,
                     const NuvNamedValueList* applicationParameters = nullptr,
                     const std::function<void(VantryConfiguration&)>& adjust = {});
    ~QirVantryManager() override;

    static QirVantryManager* GetInstance();

    void Initialise(QirEventsManager* hub, GameProfile* profile);
    void Update();
    void SetGameHooks(QirVantryGameHooks* hooks) { m_hooks = hooks; }
    QirVantryGameHooks* GetGameHooks() const { return m_hooks; }

    std::shared_ptr<VantryKeyValueStorage> GetKeyValueStorage() const;
    NuvTextureResource* GetProfileImage(const NuvString& userId) const override;
    bool IsFacebookProfileBound() const override;
    bool IsGoogleProfileBound() const;
    bool Online() const override;
    bool IsAuthenticated() const;
    void Logout();
    void FacebookLoginClick(NuvObject* sender, NuvObject* parameters);
    bool DisplayUpsell(const NuvString&) { return false; }
    void SyncUserState() {}
    bool IsFacebookSignInPending() const { return m_facebookPending; }

    VantryOnlineServices* GetClient() const override { return m_client.get(); }
    // The main menu's banner from the inbox; null before Initialise.
    QirBannerInbox* GetBannerInbox() const { return m_bannerInbox.get(); }
    const std::shared_ptr<VantryUserService>& GetUserService() const override { return m_users; }

    // The class "QirVantryManager" and its script methods.
    static void RegisterLuaMethods(NuvTypeRegistry* registry);

    NuvEvent<> FacebookLinked;

private:
    void OnFacebookSession(bool open);
    void OnFacebookMe(const NuvString& id, const NuvString& token);
    void OnFacebookMeFailed();
    void OnLoginStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status);
    void OnAliasChanged(const NuvString& alias);
    void OnUpgradeRequired();
    void OnEnteredBackground();
    bool IsBoundTo(const char* authName) const;
    static void RegisterScriptFunctions();

    bool m_facebookPending = false;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryAuthServiceFacebook> m_facebookAuth;
    std::unique_ptr<VantryOnlineServices> m_client;
    std::unique_ptr<QirBannerInbox> m_bannerInbox;   // goes before the client
    std::map<NuvString, NuvString> m_profileImages;  // user id -> texture resource name
    QirEventsManager* m_hub = nullptr;
    GameProfile* m_profile = nullptr;
    QirVantryGameHooks* m_hooks = nullptr;
    bool m_initialised = false;
    bool m_facebookSubscribed = false;
};
