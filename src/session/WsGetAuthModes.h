#pragma once

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <vector>

#include "serverapi/IServerCallback.h"

namespace ZEV {

class ILoginSession;
class IServerCall;

// The sign-in modes question: GET /users/auth-modes?email=..., unauthenticated and signed,
// run asynchronously. One object per question; the call framework keeps it until its
// callback has run.
//
// Thread contract: ExecuteCall and the two callbacks run on the main thread.
class WsGetAuthModes : public IServerCallback {
 public:
  static constexpr std::int64_t kNotRegisteredErrorCode = 6025;

  static boost::shared_ptr<WsGetAuthModes> CreateInstance(boost::shared_ptr<ILoginSession> session,
                                                          const std::wstring& email,
                                                          boost::function<void(bool)> completion);

  void ExecuteCall();
  // The mode words in answer order.
  std::vector<std::wstring> GetAuthModes() const { return modes_; }
  // The server answered 500: the address has no account.
  bool UserNotRegistered() const { return notRegistered_; }
  // The server's message for an unknown address (error code 6025), else empty.
  std::wstring ErrorMessage() const { return errorMessage_; }

  void OnCallComplete(unsigned int httpStatus,
                      boost::shared_ptr<boost::property_tree::wptree> response) override;
  void OnCallError(ErrorType error, unsigned int httpStatus) override;

 private:
  WsGetAuthModes(boost::shared_ptr<ILoginSession> session, std::wstring email,
                 boost::function<void(bool)> completion);
  void Complete(bool success);

  boost::weak_ptr<WsGetAuthModes> self_;
  boost::shared_ptr<ILoginSession> session_;
  boost::shared_ptr<IServerCall> serverCall_;
  boost::function<void(bool)> completion_;
  std::wstring email_;
  std::vector<std::wstring> modes_;
  bool notRegistered_ = false;
  std::wstring errorMessage_;
};

}  // namespace ZEV
