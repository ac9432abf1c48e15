#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "serverapi/IAuthenticator.h"

namespace ZEV {

class IAuthenticationSession;

// The authenticator of calls that need no account: the request signature only.
// Stateless after construction; any thread may use it.
class WsNoAuth : public IAuthenticator {
 public:
  static boost::shared_ptr<WsNoAuth> CreateInstance(
      boost::shared_ptr<IAuthenticationSession> session, const std::wstring& signedText);

  void FillHeaders(IHTTPRequest* request) override;
  // False: a call without credentials has nothing to renew, so resending it after a 401 would
  // only repeat the refusal.
  bool Reauthenticate(int httpStatus, IHTTPRequest* request) override;
  long GetLastTokenNumberUsed() override { return 0; }

 private:
  WsNoAuth(boost::shared_ptr<IAuthenticationSession> session, std::wstring signedText);

  boost::shared_ptr<IAuthenticationSession> session_;
  std::wstring signedText_;
};

}  // namespace ZEV
