#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// PUT "/folders/<id>" with the session token and "requiresLogin" = "true" or "false": whether
// the recipients of a shared folder must sign in. Nothing is kept.
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WSPutFolderCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSPutFolderCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& folderID,
      bool requiresLogin, Completion completion) {
    return Create<WSPutFolderCall>(std::move(session), folderID, requiresLogin,
                                   std::move(completion));
  }
  void ExecuteCall();

 private:
  friend class OneShotServerCall;
  WSPutFolderCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring folderID,
                  bool requiresLogin, Completion completion);

  std::wstring folderID_;
  bool requiresLogin_;
};

}  // namespace ZEV
