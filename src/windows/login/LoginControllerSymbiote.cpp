/*
 * Routes sign-in modes answers to the login window registered last. A window registers through
 * Instance before it asks, and the answer then calls one of the two callbacks, which differ in the
 * window method they reach.
 */
#include "windows/login/LoginControllerSymbiote.h"

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "windows/login/LoginWindowController.h"

namespace ZEV {

LoginControllerSymbiote* LoginControllerSymbiote::Instance(LoginWindowController* window) {
  static LoginControllerSymbiote* const instance = new LoginControllerSymbiote;
  // A null window leaves the registered one in place, so the answering side can fetch the object
  // without changing who is answered.
  if (window != nullptr) {
    instance->SetCallbackObject(window);
  }
  return instance;
}

void LoginControllerSymbiote::SAMLCallback(SAML::UseSAMLRequestStatus status,
                                           const std::wstring& message) {
  // The QPointer turns null when the window is deleted, which makes a late answer harmless to
  // deliver.
  if (!window_) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
                 L"Sign-in modes answer for a closed login window dropped");
    return;
  }
  window_->doSelectedLogin(status, QString::fromStdWString(message));
}

void LoginControllerSymbiote::SAMLUserTypeCallback(SAML::UseSAMLRequestStatus status,
                                                   const std::wstring&) {
  if (!window_) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
                 L"Sign-in modes answer for a closed login window dropped");
    return;
  }
  window_->switchToDestinationByUserType(status);
}

}  // namespace ZEV
