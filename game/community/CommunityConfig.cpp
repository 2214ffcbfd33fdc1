/*
 * Hands out the settings given to Set, or else a shared static that Get refills on every call, so
 * a changed server address is picked up the next time Get is called.
 */
#include "CommunityConfig.h"

#include "CommunityRequestSigner.h"
#include "QirServiceEndpoints.h"

namespace {

CommunityConfig* g_config = nullptr;  // set by Set

}  // namespace

const CommunityConfig& CommunityConfig::Get() {
    if (g_config) return *g_config;
    static CommunityConfig current;
    current.baseAddress = QirServiceEndpoints::GetBaseAddress();
    current.salt = CommunityRequestSigner::kBuildSalt;
    current.key = CommunityRequestSigner::kBuildKey;
    return current;
}

void CommunityConfig::Set(const CommunityConfig& config) {
    if (!g_config)
        g_config = new CommunityConfig(config);
    else
        *g_config = config;
}
