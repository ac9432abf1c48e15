#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// GET "/a2/users" with the session token (and "accept: application/xml"): the signed-in user's
// record, root "usersA2Response", kept for Response() after a success.
//
// Thread contract: synchronous; ExecuteCall runs the request and the completion on the
// caller's thread (option management's).
class WSGetUsersCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSGetUsersCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, Completion completion) {
    return Create<WSGetUsersCall>(std::move(session), std::move(completion));
  }
  void ExecuteCall();

 private:
  friend class OneShotServerCall;
  WSGetUsersCall(boost::shared_ptr<IWorkspaceSession> session, Completion completion);
};

}  // namespace ZEV
