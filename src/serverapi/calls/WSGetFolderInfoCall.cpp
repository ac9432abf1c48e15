/*
 * Fetches a folder's information with an asynchronous GET and keeps the answer of a success. The
 * result passes through an override of OnCallComplete, where a fault-injection test can turn it
 * into a failure before the base class judges the status.
 */
#include "serverapi/calls/WSGetFolderInfoCall.h"

#include "foundation/ExceptionGenerator.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

WSGetFolderInfoCall::WSGetFolderInfoCall(boost::shared_ptr<IWorkspaceSession> session,
                                         std::wstring folderID, Completion completion)
    : OneShotServerCall(std::move(session)), folderID_(std::move(folderID)) {
  completion_ = std::move(completion);
  keepsAnswer_ = true;
}

void WSGetFolderInfoCall::ExecuteCall() {
  StartAsynchronous({ServerCallManager::kWorkspaceAPI,
                     ServerCallManager::kGET,
                     ZOAPI::GetMethodString(ZOAPI::kGetFolderInfo, folderID_),
                     ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetFolderInfo, folderID_),
                     boost::shared_ptr<Tree>(new Tree),
                     {}},
                    true);
}

void WSGetFolderInfoCall::OnCallComplete(unsigned int httpStatus,
                                         boost::shared_ptr<Tree> response) {
  // The generator signals an active fault by throwing, so the exception is caught here and doesn't
  // reach the framework.
  try {
    const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
    if (faults && faults->IsTestEnabled()) {
      faults->GenException(kGenGetFolderInfo401, std::wstring());
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, L"GetFolderInfo401: " << e);
    // 401 lies outside 200-299, so even a real 200 is reported as false and its document isn't
    // kept.
    httpStatus = 401;
  }
  OneShotServerCall::OnCallComplete(httpStatus, std::move(response));
}

}  // namespace ZEV
