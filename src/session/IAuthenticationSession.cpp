/*
 * Forwards the call framework's requests to the authenticator factory, the login controller and
 * the request signature.
 */
#include "session/IAuthenticationSession.h"

#include "session/AuthenticatorFactory.h"
#include "session/DesktopAPISecuritySignature.h"

namespace ZEV {

boost::shared_ptr<IAuthenticator> IAuthenticationSession::CreateAuthenticator(
    int type, const std::wstring& url, const std::wstring& apiPath) {
  // shared_from_this needs a shared_ptr that already owns the session, so this cannot be called
  // from a constructor.
  return AuthenticatorFactory::CreateAuthenticator(
      static_cast<AuthenticatorFactory::AuthenticationType>(type), shared_from_this(), url,
      apiPath);
}

void IAuthenticationSession::TokenWasInvalid(std::int64_t tokenNumber) {
  // Without a login controller the refusal is dropped.
  if (const boost::shared_ptr<ILoginController> controller = GetLoginController()) {
    controller->TokenWasInvalid(tokenNumber);
  }
}

void IAuthenticationSession::SetServerTime(const std::wstring& txnId) {
  DesktopAPISecuritySignature().SetServerTime(txnId);
}

}  // namespace ZEV
