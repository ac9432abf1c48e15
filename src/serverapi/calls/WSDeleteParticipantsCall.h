#pragma once

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// DELETE "/folders/<id>/participants/<participant id>" with the session token: removes one
// participant. A participant without an ID is named by the ID "0" and its e-mail address,
// which is then sent as the argument "email". Nothing is kept.
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WSDeleteParticipantsCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSDeleteParticipantsCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& folderID,
      const std::wstring& email, const std::wstring& participantID, Completion completion) {
    return Create<WSDeleteParticipantsCall>(std::move(session), folderID, email, participantID,
                                            std::move(completion));
  }
  void ExecuteCall();

 private:
  friend class OneShotServerCall;
  WSDeleteParticipantsCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring folderID,
                           std::wstring email, std::wstring participantID, Completion completion);

  std::wstring folderID_;
  std::wstring email_;
  std::wstring participantID_;
};

}  // namespace ZEV
