/*
 * Sends one asynchronous PUT that changes the permission of a folder's participants: the
 * constructor stores the texts and sets the base-class options, and ExecuteCall turns them into a
 * request body and starts it.
 */
#include "serverapi/calls/WSPutParticipantsCall.h"

#include "serverapi/ServerCallArguments.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

WSPutParticipantsCall::WSPutParticipantsCall(boost::shared_ptr<IWorkspaceSession> session,
                                             std::wstring folderID, std::wstring recipients,
                                             std::wstring permission, Completion completion)
    : OneShotServerCall(std::move(session)),
      folderID_(std::move(folderID)),
      recipients_(std::move(recipients)),
      permission_(std::move(permission)) {
  completion_ = std::move(completion);
  keepsAnswer_ = true;
  keepsRefusal_ = true;
}

void WSPutParticipantsCall::ExecuteCall() {
  boost::shared_ptr<Tree> arguments(new Tree);
  // The recipient list goes in untouched, so it must arrive already form-encoded; only the
  // permission is encoded here. Recipients "r=1" with permission "A&B" give the body
  // "r=1&permission=A%26B".
  arguments->push_back(
      std::make_pair(ServerCallArguments::kPostAsIsKey,
                     Tree(recipients_ + L"&" + FormArgument(L"permission", permission_))));
  StartAsynchronous(
      {ServerCallManager::kWorkspaceAPI,
       ServerCallManager::kPUT,
       ZOAPI::GetMethodString(ZOAPI::kUpdateParticipantPermissions, folderID_),
       ZOAPI::GetAPIPathString(ZOAPI::kPUT, ZOAPI::kUpdateParticipantPermissions, folderID_),
       arguments,
       {}},
      true);
}

}  // namespace ZEV
