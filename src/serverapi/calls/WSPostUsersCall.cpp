/*
 * Creates a user account with an asynchronous POST and turns a refusal into a message and a code.
 * Both callbacks are overridden: they store whatever document arrived, let ProcessErrorResponse
 * read it after a failure, and only then run the completion, which can therefore use
 * ErrorMessage() and ErrorCode().
 */
#include "serverapi/calls/WSPostUsersCall.h"

#include "foundation/DecimalText.h"
#include "foundation/Log.h"
#include "foundation/ProductStrings.h"
#include "foundation/TextUtils.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

WSPostUsersCall::WSPostUsersCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring name,
                                 std::wstring email, std::wstring password)
    : OneShotServerCall(std::move(session)),
      name_(std::move(name)),
      email_(std::move(email)),
      password_(std::move(password)) {}

void WSPostUsersCall::ExecuteCall(Completion completion) {
  completion_ = std::move(completion);
  boost::shared_ptr<Tree> arguments(new Tree);
  arguments->push_back(std::make_pair(L"name", Tree(name_)));
  arguments->push_back(std::make_pair(L"email", Tree(email_)));
  arguments->push_back(std::make_pair(L"password", Tree(password_)));
  // The account doesn't exist yet, so the request goes out as an unauthenticated one. The call is
  // held for OnCallError.
  StartAsynchronous({ServerCallManager::kUnauthenticatedAPI,
                     ServerCallManager::kPOST,
                     ZOAPI::GetMethodString(ZOAPI::kCreateUser),
                     ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kCreateUser),
                     arguments,
                     {}},
                    true);
}

void WSPostUsersCall::OnCallComplete(unsigned int httpStatus, boost::shared_ptr<Tree> response) {
  // Stored before the status is judged, because ProcessErrorResponse reads response_.
  response_ = std::move(response);
  const bool ok = httpStatus >= 200 && httpStatus < 300;
  if (!ok) {
    ProcessErrorResponse();
  }
  Complete(ok);
}

void WSPostUsersCall::OnCallError(ErrorType, unsigned int) {
  response_ = call_ ? call_->GetResponseData() : boost::shared_ptr<Tree>();
  ProcessErrorResponse();
  Complete(false);
}

void WSPostUsersCall::ProcessErrorResponse() {
  // Without a document the message and code keep their earlier values, empty and 0 on a first run.
  if (!response_) {
    return;
  }
  try {
    const Tree& refusal = response_->get_child(L"createUserResponse");
    // A missing element makes get throw, which leads to the handler below.
    errorMessage_ = refusal.get<std::wstring>(L"message");
    long long code = 0;
    if (!ParseDecimalInt64(refusal.get<std::wstring>(L"errorCode"), code)) {
      // Joins the path of a missing element. The message read above is then replaced by the
      // general text, and errorCode_ stays as it was because it is assigned only after a
      // successful parse.
      throw boost::property_tree::ptree_bad_data("errorCode is not a number", code);
    }
    errorCode_ = code;
  } catch (const boost::property_tree::ptree_error& e) {
    // A code that is not a number ends like a missing element.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                 L"OnCallComplete: " << UTF8ToWide(e.what()) << L" - treating as 500");
    errorMessage_ = String::kServerNoAccessErrorMsg;
  }
}

}  // namespace ZEV
