#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// GET "/folders/<id>" with the session token: a folder's sharing information and its
// participants, kept for Response() when the call succeeds (root element "folder").
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WSGetFolderInfoCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSGetFolderInfoCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& folderID,
      Completion completion) {
    return Create<WSGetFolderInfoCall>(std::move(session), folderID, std::move(completion));
  }
  void ExecuteCall();
  // With the fault-injection point "GetFolderInfo401" on, a success is taken as a 401.
  void OnCallComplete(unsigned int httpStatus, boost::shared_ptr<Tree> response) override;

 private:
  friend class OneShotServerCall;
  WSGetFolderInfoCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring folderID,
                      Completion completion);

  std::wstring folderID_;
};

}  // namespace ZEV
