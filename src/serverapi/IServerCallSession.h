#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "foundation/ISession.h"

namespace ZEV {

class IAuthenticator;

// What the server call framework needs of the signed-in session. The session (authentication
// layer, above this one) implements it; the call framework never reaches the login
// controller, the token or the signature directly.
//
// Thread contract: every operation may be called from any thread.
class IServerCallSession : public ISession {
 public:
  // Authenticator kinds by which a call asks for its authenticator.
  enum AuthenticationType : int {
    kAuthenticationBasicDefault = 0,
    kAuthenticationToken = 1,
    kAuthenticationNone = 2,
    kAuthenticationBasic = 3,
  };

  // The REST base URL (preference "WsServerBase").
  virtual std::wstring WSServerBase() const = 0;
  // A new authenticator for one call: type 1 the sign-in token, 2 none, any other basic
  // credentials; apiPath is the text the request signature signs.
  virtual boost::shared_ptr<IAuthenticator> CreateAuthenticator(int type, const std::wstring& url,
                                                                const std::wstring& apiPath) = 0;
  // After a 401: the token with this number (-1: none) is no longer good.
  virtual void TokenWasInvalid(std::int64_t tokenNumber) = 0;
  // After a 403 refusing the signature's clock: the server time in the answer's txnId.
  virtual void SetServerTime(const std::wstring& txnId) = 0;
  // True while the synchronisation thread is being stopped.
  virtual bool IsSyncStopped() = 0;
};

}  // namespace ZEV
