#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "session/ILoginController.h"

namespace ZEV {

class ICrossThreadMarshaller;

// One requester's callback of a login request, delivered on the main thread.
//
// Thread contract: made on the requesting thread; CallCallback runs on the login worker and
// only posts; the function runs on the main thread, in the order the deliveries were posted.
class LoginControllerCallback {
 public:
  static boost::shared_ptr<LoginControllerCallback> CreateInstance(
      boost::function<void(ILoginController::LoginStatus)> function);

  void CallCallback(ILoginController::LoginStatus status);

 private:
  explicit LoginControllerCallback(boost::function<void(ILoginController::LoginStatus)> function);
  void OriginalThreadCallCallback(ILoginController::LoginStatus status);

  boost::weak_ptr<LoginControllerCallback> self_;
  boost::shared_ptr<ICrossThreadMarshaller> marshaller_;
  boost::function<void(ILoginController::LoginStatus)> function_;
};

}  // namespace ZEV
