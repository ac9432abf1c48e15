/*
 * Creates the login window, passes it the callbacks and turns server outcomes into calls on it.
 * ShowLoginUX makes a fresh window, LoginResult reports each sign-in attempt, and SignUp starts a
 * create-user call whose end arrives in OnSignUpComplete. The window is held by a QPointer, so
 * results that come after its deletion are ignored.
 */
#include "windows/login/LinuxLoginUXInterface.h"

#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/calls/WSPostUsersCall.h"
#include "windows/login/ILoginWindowHost.h"
#include "windows/login/LoginWindowController.h"

namespace ZEV {

LinuxLoginUXInterface::LinuxLoginUXInterface(boost::shared_ptr<ILoginWindowHost> host)
    : mHost(std::move(host)) {}

boost::shared_ptr<LinuxLoginUXInterface> LinuxLoginUXInterface::CreateInstance(
    boost::shared_ptr<ILoginWindowHost> host) {
  boost::shared_ptr<LinuxLoginUXInterface> bridge(new LinuxLoginUXInterface(std::move(host)));
  // A constructor cannot make a weak pointer to its own object, so it is set here; ShowLoginUX and
  // SignUp lock it later.
  bridge->mSelf = bridge;
  return bridge;
}

LinuxLoginUXInterface::~LinuxLoginUXInterface() {
  if (mWindowController) {
    mWindowController->hide();
    mWindowController->deleteLater();
  }
}

LoginWindowController* LinuxLoginUXInterface::Window() const { return mWindowController; }

void LinuxLoginUXInterface::ShowLoginUX(boost::shared_ptr<ILoginUXCallbackInterface> callback,
                                        const std::wstring& user, const std::wstring& password,
                                        bool) {
  mLoginCallback = callback;
  // A second call replaces the window. The old one is hidden at once but deleted from the event
  // loop, since it may be on the call stack.
  if (mWindowController) {
    mWindowController->hide();
    mWindowController->deleteLater();
  }
  mWindowController = new LoginWindowController(mHost);
  mWindowController->setUserEmail(QString::fromStdWString(user));
  mWindowController->setUserPassword(QString::fromStdWString(password));
  mWindowController->setLoginCallback(callback);
  // The window gets only a weak reference: the bridge owns the window, and a strong one back would
  // keep both alive.
  mWindowController->setSignUpCallback(boost::weak_ptr<ISignUpInterface>(mSelf.lock()));
  // The address and password must be set before this, because run copies them into the fields and
  // picks the first page from the address.
  mWindowController->run();
  mWindowController->setAccountVerified(
      IPreferences::Instance()->GetBoolSetting(kAccountVerified, false));
}

void LinuxLoginUXInterface::LoginResult(std::uint32_t, std::uint32_t status,
                                        const std::wstring& message, std::int64_t code) {
  if (!mWindowController) {
    return;
  }
  // Any 2xx status is a success, so 204 closes the window while 401 goes to loginFailed.
  if (status >= 200 && status <= 299) {
    // The window is hidden first, then the login flow hears of the closing, and the host goes on
    // to the next windows last.
    mWindowController->loginSuccess();
    if (mLoginCallback) {
      mLoginCallback->Closing();
    }
    mHost->LoginWindowClosed();
    return;
  }
  mWindowController->loginFailed(status, QString::fromStdWString(message), code);
}

void LinuxLoginUXInterface::SignUp(const std::wstring& name, const std::wstring& email,
                                   const std::wstring& password) {
  const boost::shared_ptr<IWorkspaceSession> session = mHost->GetWorkspaceSession();
  if (!session) {
    OnSignUpComplete(false);
    return;
  }
  mSignUpCall = WSPostUsersCall::CreateInstance(session, name, email, password);
  // The call holds the bridge until it reports, so the outcome always has a window to go to.
  const boost::shared_ptr<LinuxLoginUXInterface> self = mSelf.lock();
  mSignUpCall->ExecuteCall([self](bool ok) { self->OnSignUpComplete(ok); });
}

void LinuxLoginUXInterface::OnSignUpComplete(bool ok) {
  if (!mWindowController) {
    return;
  }
  if (ok) {
    mWindowController->signUpSuccess();
    return;
  }
  // Without a session no call may ever have been made; the message is then empty and the code 0.
  mWindowController->signUpFailed(
      mSignUpCall ? QString::fromStdWString(mSignUpCall->ErrorMessage()) : QString(),
      mSignUpCall ? mSignUpCall->ErrorCode() : 0);
}

}  // namespace ZEV
