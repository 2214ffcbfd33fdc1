/*
 * Fills an account record with its auth credentials and the client's app version; session and ids
 * stay empty.
 */
#include "VantryUser.h"

#include "VantryAppVersion.h"

VantryUser::VantryUser(const NuvString& authServiceName, const NuvString& authServiceId,
                       const NuvString& authServiceToken)
    : m_authServiceName(authServiceName),
      m_authServiceId(authServiceId),
      m_authServiceToken(authServiceToken),
      m_appVersion(VantryAppVersion::Get()) {}
