#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "serverapi/IAuthenticator.h"

namespace ZEV {

class IAuthenticationSession;

// The authenticator of workspace calls: the session's sign-in token in "X-Auth-Token" and the
// request signature; signs in (through the login controller) when no token is held and again
// after a 401, at most MAX_LOGINS_ATTEMPTS times for the life of its call.
//
// Thread contract: FillHeaders runs on each request's worker thread, Reauthenticate and
// GetLastTokenNumberUsed on the thread running the call; the sends of one call never overlap,
// so the two counters need no lock.
class WsAuth : public IAuthenticator {
 public:
  static constexpr int MAX_LOGINS_ATTEMPTS = 2;

  static boost::shared_ptr<WsAuth> CreateInstance(boost::shared_ptr<IAuthenticationSession> session,
                                                  const std::wstring& signedText);

  void FillHeaders(IHTTPRequest* request) override;
  bool Reauthenticate(int httpStatus, IHTTPRequest* request) override;
  long GetLastTokenNumberUsed() override { return static_cast<long>(tokenNumberUsed_); }

 private:
  WsAuth(boost::shared_ptr<IAuthenticationSession> session, std::wstring signedText);
  // Throws AuthenticationLoopingException once the sign-ins of this call are used up.
  void CheckAttemptLimit();
  [[noreturn]] void ThrowLoginFailure(int status);

  boost::shared_ptr<IAuthenticationSession> session_;
  int attemptCount_ = 0;
  std::int64_t tokenNumberUsed_ = 0;
  std::wstring signedText_;
};

}  // namespace ZEV
