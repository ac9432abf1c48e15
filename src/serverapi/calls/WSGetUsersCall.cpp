/*
 * Fetches the signed-in user's record with a blocking GET that asks for XML and keeps the answer
 * of a success.
 */
#include "serverapi/calls/WSGetUsersCall.h"

#include "serverapi/ZOAPI.h"

namespace ZEV {

WSGetUsersCall::WSGetUsersCall(boost::shared_ptr<IWorkspaceSession> session, Completion completion)
    : OneShotServerCall(std::move(session)) {
  completion_ = std::move(completion);
  keepsAnswer_ = true;
}

void WSGetUsersCall::ExecuteCall() {
  // Null arguments are allowed: MakeCall puts an empty tree in their place.
  RunSynchronous({ServerCallManager::kWorkspaceAPI,
                  ServerCallManager::kGET,
                  ZOAPI::GetMethodString(ZOAPI::kGetUser),
                  ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetUser),
                  nullptr,
                  {{L"accept", L"application/xml"}}});
}

}  // namespace ZEV
