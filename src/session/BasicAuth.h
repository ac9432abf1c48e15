#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "serverapi/IAuthenticator.h"

namespace ZEV {

class IAuthenticationSession;

// The authenticator of the login-token call and of calls to absolute URLs (the transfer
// host): the stored user name and password as HTTP basic credentials when a password is
// stored, and the request signature. Never resends after a 401.
// Stateless after construction; any thread may use it.
class BasicAuth : public IAuthenticator {
 public:
  static boost::shared_ptr<BasicAuth> CreateInstance(
      boost::shared_ptr<IAuthenticationSession> session, const std::wstring& signedText);

  void FillHeaders(IHTTPRequest* request) override;
  bool Reauthenticate(int, IHTTPRequest*) override { return false; }
  long GetLastTokenNumberUsed() override { return 0; }

 private:
  BasicAuth(boost::shared_ptr<IAuthenticationSession> session, std::wstring signedText);

  boost::shared_ptr<IAuthenticationSession> session_;
  std::wstring signedText_;
};

}  // namespace ZEV
