#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// PUT "/folders/<id>/participants" with the session token: changes the permission of people
// already invited. The body is the recipient list as given and "&permission=" with the value
// percent-encoded. Response() holds the answer after a success and the server's refusal
// document ("updateParticipantPermissionsResponse") after a refusal.
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WSPutParticipantsCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSPutParticipantsCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& folderID,
      const std::wstring& recipients, const std::wstring& permission, Completion completion) {
    return Create<WSPutParticipantsCall>(std::move(session), folderID, recipients, permission,
                                         std::move(completion));
  }
  void ExecuteCall();

 private:
  friend class OneShotServerCall;
  WSPutParticipantsCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring folderID,
                        std::wstring recipients, std::wstring permission, Completion completion);

  std::wstring folderID_;
  std::wstring recipients_;
  std::wstring permission_;
};

}  // namespace ZEV
