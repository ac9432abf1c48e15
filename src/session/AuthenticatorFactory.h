#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "serverapi/IAuthenticator.h"
#include "serverapi/IServerCallSession.h"

namespace ZEV {

class IAuthenticationSession;

// Makes the authenticator of one server call from the kind its destination asks for.
class AuthenticatorFactory {
 public:
  using AuthenticationType = IServerCallSession::AuthenticationType;

  AuthenticatorFactory() = delete;

  // Type 1 WsAuth, type 2 WsNoAuth, any other BasicAuth; the URL is not used.
  static boost::shared_ptr<IAuthenticator> CreateAuthenticator(
      AuthenticationType type, const boost::shared_ptr<IAuthenticationSession>& session,
      const std::wstring& url, const std::wstring& apiPath);
};

}  // namespace ZEV
