/*
 * Changes whether a folder requires a login, using an asynchronous PUT on the folder's path. The
 * completion learns only success or failure, since neither an answer nor a refusal document is
 * kept.
 */
#include "serverapi/calls/WSPutFolderCall.h"

#include "serverapi/ZOAPI.h"

namespace ZEV {

WSPutFolderCall::WSPutFolderCall(boost::shared_ptr<IWorkspaceSession> session,
                                 std::wstring folderID, bool requiresLogin, Completion completion)
    : OneShotServerCall(std::move(session)),
      folderID_(std::move(folderID)),
      requiresLogin_(requiresLogin) {
  completion_ = std::move(completion);
}

void WSPutFolderCall::ExecuteCall() {
  boost::shared_ptr<Tree> arguments(new Tree);
  // The flag travels as the text "true" or "false", not as a number.
  arguments->push_back(std::make_pair(L"requiresLogin", Tree(requiresLogin_ ? L"true" : L"false")));
  // Since keepsRefusal_ stays false, nothing reads call_ later and the running call needn't be
  // held.
  StartAsynchronous({ServerCallManager::kWorkspaceAPI,
                     ServerCallManager::kPUT,
                     ZOAPI::GetMethodString(ZOAPI::kPutFolder, folderID_),
                     ZOAPI::GetAPIPathString(ZOAPI::kPUT, ZOAPI::kPutFolder, folderID_),
                     arguments,
                     {}},
                    false);
}

}  // namespace ZEV
