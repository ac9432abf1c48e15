#pragma once

#include <QPointer>
#include <string>

#include "session/SAML.h"

namespace ZEV {

class LoginWindowController;

// Carries the answers of the sign-in modes question to the login window that last asked it.
// One per process, made on first use and never freed. It holds the window weakly: an answer
// that arrives after that window is gone is dropped.
//
// Thread contract: main thread only; no lock.
class LoginControllerSymbiote {
 public:
  // Remembers the window as the one to answer, when given, and returns the object.
  static LoginControllerSymbiote* Instance(LoginWindowController* window = nullptr);

  void SetCallbackObject(LoginWindowController* window) { window_ = window; }
  // Sends the answer to doSelectedLogin of the window.
  void SAMLCallback(SAML::UseSAMLRequestStatus status, const std::wstring& message);
  // Sends the answer to switchToDestinationByUserType of the window.
  void SAMLUserTypeCallback(SAML::UseSAMLRequestStatus status, const std::wstring& message);

 private:
  LoginControllerSymbiote() = default;

  QPointer<LoginWindowController> window_;
};

}  // namespace ZEV
