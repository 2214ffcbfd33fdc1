#pragma once
// What the social folder and the screens ask of the game's online glue
// (game/online), which lies above them: the glue registers itself here while
// it lives, so that their includes run down.
//
//     OnlineAccess* online = OnlineAccess::Get();
//     bool connected = online && online->Online();
//
// Null while no glue lives (tests, a game without its online client). Main
// thread only.

#include <memory>

#include "NuvString.h"

class NuvTextureResource;
class VantryOnlineServices;
class VantryUserService;

class OnlineAccess {
public:
    virtual ~OnlineAccess() = default;

    // The registered glue, or null.
    static OnlineAccess* Get() { return s_online; }
    // The glue, from its construction to its destruction (null ends it).
    static void Set(OnlineAccess* online) { s_online = online; }

    virtual VantryOnlineServices* GetClient() const = 0;
    virtual const std::shared_ptr<VantryUserService>& GetUserService() const = 0;
    // The cached picture of that user's profile, or null.
    virtual NuvTextureResource* GetProfileImage(const NuvString& userId) const = 0;
    virtual bool IsFacebookProfileBound() const = 0;
    virtual bool Online() const = 0;

private:
    static inline OnlineAccess* s_online = nullptr;
};
