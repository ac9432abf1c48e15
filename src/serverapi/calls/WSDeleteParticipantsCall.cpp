/*
 * Removes a participant from a folder with an asynchronous DELETE. The constructor only stores the
 * values; ExecuteCall fills both identifier slots of the path, folder first, and starts the
 * request.
 */
#include "serverapi/calls/WSDeleteParticipantsCall.h"

#include "serverapi/ZOAPI.h"

namespace ZEV {

WSDeleteParticipantsCall::WSDeleteParticipantsCall(boost::shared_ptr<IWorkspaceSession> session,
                                                   std::wstring folderID, std::wstring email,
                                                   std::wstring participantID,
                                                   Completion completion)
    : OneShotServerCall(std::move(session)),
      folderID_(std::move(folderID)),
      email_(std::move(email)),
      participantID_(std::move(participantID)) {
  completion_ = std::move(completion);
}

void WSDeleteParticipantsCall::ExecuteCall() {
  boost::shared_ptr<Tree> arguments(new Tree);
  // The ID "0" names nobody by itself, so the address goes along. With an ID such as "57" the
  // argument tree stays empty.
  if (participantID_ == L"0") {
    arguments->push_back(std::make_pair(L"email", Tree(email_)));
  }
  // The running call isn't held, since no refusal document is read afterwards.
  StartAsynchronous(
      {ServerCallManager::kWorkspaceAPI,
       ServerCallManager::kDELETE,
       ZOAPI::GetMethodString(ZOAPI::kDeleteFolderParticipant, folderID_, participantID_),
       ZOAPI::GetAPIPathString(ZOAPI::kDELETE, ZOAPI::kDeleteFolderParticipant, folderID_,
                               participantID_),
       arguments,
       {}},
      false);
}

}  // namespace ZEV
