/*
 * Fetches the workspace's folder tree with a blocking GET, so the completion has run before
 * ExecuteCall returns.
 */
#include "serverapi/calls/WSGetCompleteViewCall.h"

#include "serverapi/ZOAPI.h"

namespace ZEV {

WSGetCompleteViewCall::WSGetCompleteViewCall(boost::shared_ptr<IWorkspaceSession> session,
                                             Completion completion)
    : OneShotServerCall(std::move(session)) {
  completion_ = std::move(completion);
  // Without this a success would still report true but leave Response() empty.
  keepsAnswer_ = true;
}

void WSGetCompleteViewCall::ExecuteCall() {
  RunSynchronous({ServerCallManager::kWorkspaceAPI,
                  ServerCallManager::kGET,
                  ZOAPI::GetMethodString(ZOAPI::kGetCompleteView),
                  ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetCompleteView),
                  nullptr,
                  {}});
}

}  // namespace ZEV
