/*
 * Posts a user's problem report as form fields: creation only stores the e-mail and the
 * description, and ExecuteCall takes the completion, builds the fields and starts the call.
 */
#include "serverapi/calls/WsPostLogFile.h"

#include "foundation/Redact.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

WsPostLogFile::WsPostLogFile(boost::shared_ptr<IWorkspaceSession> session, std::wstring email,
                             std::wstring problem)
    : OneShotServerCall(std::move(session)),
      email_(std::move(email)),
      problem_(std::move(problem)) {}

void WsPostLogFile::ExecuteCall(Completion completion) {
  // Stored before the start, so that the call has its completion whenever it finishes.
  completion_ = std::move(completion);
  boost::shared_ptr<Tree> arguments(new Tree);
  arguments->push_back(std::make_pair(L"email", Tree(email_)));
  // Redaction works on the text being sent; problem_ keeps the raw description, so another use of
  // it has to redact again.
  arguments->push_back(std::make_pair(L"message", Tree(ZEVLOG::Redact(problem_))));
  arguments->push_back(std::make_pair(L"logfile", Tree(kLogFilePlaceholder)));
  StartAsynchronous({ServerCallManager::kWorkspaceAPI,
                     ServerCallManager::kPOST,
                     ZOAPI::GetMethodString(ZOAPI::kLogException),
                     ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kLogException),
                     arguments,
                     {{L"Content-Type", L"application/x-www-form-urlencoded"}}},
                    false);
}

}  // namespace ZEV
