/*
 * Invites people to a folder with an asynchronous POST whose body is assembled here as finished
 * form text. Both the answer and a refusal document are kept for the completion to read.
 */
#include "serverapi/calls/WSPostParticipantsCall.h"

#include "serverapi/ServerCallArguments.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

WSPostParticipantsCall::WSPostParticipantsCall(boost::shared_ptr<IWorkspaceSession> session,
                                               std::wstring folderID, std::wstring recipients,
                                               std::wstring permission, std::wstring message,
                                               Completion completion)
    : OneShotServerCall(std::move(session)),
      folderID_(std::move(folderID)),
      recipients_(std::move(recipients)),
      permission_(std::move(permission)),
      message_(std::move(message)) {
  completion_ = std::move(completion);
  keepsAnswer_ = true;
  keepsRefusal_ = true;
}

void WSPostParticipantsCall::ExecuteCall() {
  boost::shared_ptr<Tree> arguments(new Tree);
  // The recipients are already encoded, and encoding them again would turn "%40" into "%2540".
  // Only permission and message are encoded here, so a "&" in the message can't split the body.
  arguments->push_back(
      std::make_pair(ServerCallArguments::kPostAsIsKey,
                     Tree(recipients_ + L"&" + FormArgument(L"permission", permission_) + L"&" +
                          FormArgument(L"message", message_))));
  // The running call must be held, because OnCallError reads the refusal document from call_.
  StartAsynchronous(
      {ServerCallManager::kWorkspaceAPI,
       ServerCallManager::kPOST,
       ZOAPI::GetMethodString(ZOAPI::kAddFolderParticipants, folderID_),
       ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kAddFolderParticipants, folderID_),
       arguments,
       {}},
      true);
}

}  // namespace ZEV
