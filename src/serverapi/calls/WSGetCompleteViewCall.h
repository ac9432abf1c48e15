#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// GET "/workspace/completeView" with the session token: the workspace's whole folder tree,
// root "folder" with nested "folders", kept for Response() after a success.
//
// Thread contract: synchronous; ExecuteCall runs the request and the completion on the
// caller's thread (the initial population's worker).
class WSGetCompleteViewCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSGetCompleteViewCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, Completion completion) {
    return Create<WSGetCompleteViewCall>(std::move(session), std::move(completion));
  }
  void ExecuteCall();

 private:
  friend class OneShotServerCall;
  WSGetCompleteViewCall(boost::shared_ptr<IWorkspaceSession> session, Completion completion);
};

}  // namespace ZEV
