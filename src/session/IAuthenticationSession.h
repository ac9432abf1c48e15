#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

#include "serverapi/IServerCallSession.h"
#include "session/AuthtokenData.h"
#include "session/ILoginController.h"

namespace ZEV {

// What the authenticators and the login calls use of the session, on top of what the call
// framework uses. The session implements the getters; the three call-framework services are
// served here from them (authenticators by the factory, token refusals by the login
// controller, clock corrections by the request signature).
//
// The session must be owned by a boost::shared_ptr (authenticators keep one).
// Thread contract: every operation may be called from any thread; GetAuthtoken and
// GetBasicCredentials hand out copies.
class IAuthenticationSession : public IServerCallSession,
                               public boost::enable_shared_from_this<IAuthenticationSession> {
 public:
  // A copy of the token held, or empty when none is held.
  virtual boost::shared_ptr<AuthtokenData> GetAuthtoken() = 0;
  virtual void SetAuthToken(const boost::shared_ptr<AuthtokenData>& token) = 0;
  virtual boost::shared_ptr<ILoginController> GetLoginController() = 0;
  // The stored user name and password, read together.
  virtual void GetBasicCredentials(std::wstring& username, std::wstring& password) = 0;

  boost::shared_ptr<IAuthenticator> CreateAuthenticator(int type, const std::wstring& url,
                                                        const std::wstring& apiPath) override;
  void TokenWasInvalid(std::int64_t tokenNumber) override;
  void SetServerTime(const std::wstring& txnId) override;
};

}  // namespace ZEV
