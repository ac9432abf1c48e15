/*
 * Carries a login outcome from the worker to the main thread. CreateInstance stores the function
 * and a marshaller, and CallCallback posts a call that runs the function there.
 */
#include "session/LoginControllerCallback.h"

#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"

namespace ZEV {

boost::shared_ptr<LoginControllerCallback> LoginControllerCallback::CreateInstance(
    boost::function<void(ILoginController::LoginStatus)> function) {
  boost::shared_ptr<LoginControllerCallback> callback(
      new LoginControllerCallback(std::move(function)));
  // The reference to itself is weak, as a shared one would keep the object alive for ever.
  // CallCallback can lock it while its caller holds a shared_ptr.
  callback->self_ = callback;
  return callback;
}

LoginControllerCallback::LoginControllerCallback(
    boost::function<void(ILoginController::LoginStatus)> function)
    : marshaller_(ICrossThreadMarshaller::CreateInstance()), function_(std::move(function)) {}

void LoginControllerCallback::CallCallback(ILoginController::LoginStatus status) {
  // The posted function keeps this object alive until it has run.
  const boost::shared_ptr<LoginControllerCallback> self = self_.lock();
  marshaller_->CallInMainThread([self, status] { self->OriginalThreadCallCallback(status); });
}

void LoginControllerCallback::OriginalThreadCallCallback(ILoginController::LoginStatus status) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
               L"LoginControllerCallback::OriginalThreadCallCallback: Calling callback");
  // An empty boost::function would throw when called.
  if (function_) {
    function_(status);
  }
}

}  // namespace ZEV
