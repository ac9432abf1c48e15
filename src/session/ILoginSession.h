#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "session/IAuthenticationSession.h"

namespace ZEV {

class Credentials;
class ILoginUXInterface;
class SAML;
class ServerCallManager;

// What the login controller and the login calls use of the session.
//
// Thread contract: the getters may be called from any thread; LoginSuccessful and
// CreateLoginUX only on the main thread.
class ILoginSession : public IAuthenticationSession {
 public:
  virtual boost::shared_ptr<ServerCallManager> GetCallManager() = 0;
  virtual boost::shared_ptr<Credentials> GetCredentials() = 0;
  virtual boost::shared_ptr<SAML> GetSAML() = 0;
  // After every successful sign-in (main thread).
  virtual void LoginSuccessful() = 0;
  // A new login window (main thread).
  virtual boost::shared_ptr<ILoginUXInterface> CreateLoginUX() = 0;

  void GetBasicCredentials(std::wstring& username, std::wstring& password) override;
};

}  // namespace ZEV
