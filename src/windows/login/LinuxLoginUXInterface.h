#pragma once

#include <QPointer>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>

#include "session/ILoginUXInterface.h"
#include "session/ISignUpInterface.h"

namespace ZEV {

class ILoginWindowHost;
class LoginWindowController;
class WSPostUsersCall;

// The bridge between the login flow and the login window: the login controller shows the
// window through it and reports every attempt to it; the window signs up through it. It owns
// the window, which it disposes of when it goes (later, on the event loop: the bridge may go
// while the window is still handling a close or a click).
//
// Thread contract: main thread only. It lives while the login flow holds it or a create-user
// call is in flight.
class LinuxLoginUXInterface : public ILoginUXInterface, public ISignUpInterface {
 public:
  static boost::shared_ptr<LinuxLoginUXInterface> CreateInstance(
      boost::shared_ptr<ILoginWindowHost> host);
  ~LinuxLoginUXInterface() override;

  void ShowLoginUX(boost::shared_ptr<ILoginUXCallbackInterface> callback,
                   const std::wstring& user, const std::wstring& password, bool flag) override;
  void RaiseLoginUX() override {}
  void LoginResult(std::uint32_t category, std::uint32_t status, const std::wstring& message,
                   std::int64_t code) override;
  void OnLWVSetupComplete() override {}

  void SignUp(const std::wstring& name, const std::wstring& email,
              const std::wstring& password) override;
  void OnSignUpComplete(bool ok);

  // Empty before ShowLoginUX.
  LoginWindowController* Window() const;

 private:
  explicit LinuxLoginUXInterface(boost::shared_ptr<ILoginWindowHost> host);

  QPointer<LoginWindowController> mWindowController;
  boost::shared_ptr<ILoginUXCallbackInterface> mLoginCallback;
  boost::shared_ptr<WSPostUsersCall> mSignUpCall;
  boost::weak_ptr<LinuxLoginUXInterface> mSelf;
  boost::shared_ptr<ILoginWindowHost> mHost;
};

}  // namespace ZEV
