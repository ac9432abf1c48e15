#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// POST "/folders/<id>/participants" with the session token: invites people to a folder. The
// body is the recipient list as given (form text, "email=<encoded>" items joined by "&"),
// "&permission=" and "&message=" with their values percent-encoded. Response() holds the
// answer after a success and the server's refusal document ("inviteParticipantsResponse")
// after a refusal.
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WSPostParticipantsCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSPostParticipantsCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& folderID,
      const std::wstring& recipients, const std::wstring& permission, const std::wstring& message,
      Completion completion) {
    return Create<WSPostParticipantsCall>(std::move(session), folderID, recipients, permission,
                                          message, std::move(completion));
  }
  void ExecuteCall();

 private:
  friend class OneShotServerCall;
  WSPostParticipantsCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring folderID,
                         std::wstring recipients, std::wstring permission, std::wstring message,
                         Completion completion);

  std::wstring folderID_;
  std::wstring recipients_;
  std::wstring permission_;
  std::wstring message_;
};

}  // namespace ZEV
