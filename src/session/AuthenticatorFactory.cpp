/*
 * Picks the authenticator class for a server call from its authentication type and passes on the
 * session and API path.
 */
#include "session/AuthenticatorFactory.h"

#include "session/BasicAuth.h"
#include "session/IAuthenticationSession.h"
#include "session/WsAuth.h"
#include "session/WsNoAuth.h"

namespace ZEV {

boost::shared_ptr<IAuthenticator> AuthenticatorFactory::CreateAuthenticator(
    AuthenticationType type, const boost::shared_ptr<IAuthenticationSession>& session,
    const std::wstring&, const std::wstring& apiPath) {
  switch (type) {
    case IServerCallSession::kAuthenticationToken:
      return WsAuth::CreateInstance(session, apiPath);
    case IServerCallSession::kAuthenticationNone:
      return WsNoAuth::CreateInstance(session, apiPath);
    // Any type without a case of its own gets BasicAuth, so a newly added type needs a case here
    // to behave differently.
    default:
      return BasicAuth::CreateInstance(session, apiPath);
  }
}

}  // namespace ZEV
