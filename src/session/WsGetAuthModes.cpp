/*
 * Asks the server which sign-in modes an e-mail address has and reports success or failure through
 * a completion. ExecuteCall sends the question; OnCallComplete or OnCallError then stores the
 * modes or the error details and ends in Complete, so the getters are already filled when the
 * completion runs. Complete lets go of the session, which makes ExecuteCall a one-time call.
 */
#include "session/WsGetAuthModes.h"

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/ILoginSession.h"
#include "session/WsGetLoginTokenCall.h"

namespace ZEV {

boost::shared_ptr<WsGetAuthModes> WsGetAuthModes::CreateInstance(
    boost::shared_ptr<ILoginSession> session, const std::wstring& email,
    boost::function<void(bool)> completion) {
  boost::shared_ptr<WsGetAuthModes> query(
      new WsGetAuthModes(std::move(session), email, std::move(completion)));
  // Weak, because a shared pointer to itself would keep the object alive for good; ExecuteCall
  // locks it to hand out the callback.
  query->self_ = query;
  return query;
}

WsGetAuthModes::WsGetAuthModes(boost::shared_ptr<ILoginSession> session, std::wstring email,
                               boost::function<void(bool)> completion)
    : session_(std::move(session)), completion_(std::move(completion)), email_(std::move(email)) {}

void WsGetAuthModes::ExecuteCall() {
  boost::shared_ptr<boost::property_tree::wptree> arguments(new boost::property_tree::wptree);
  arguments->put(L"email", email_);
  serverCall_ = session_->GetCallManager()->CreateCall(
      ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kGET,
      ZOAPI::GetMethodString(ZOAPI::kGetAuthModes),
      ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetAuthModes), arguments,
      boost::shared_ptr<IServerCallback>(self_.lock()));
  serverCall_->ExecuteAsynchronousCall();
}

void WsGetAuthModes::OnCallComplete(unsigned int httpStatus,
                                    boost::shared_ptr<boost::property_tree::wptree> response) {
  if (httpStatus == 401 || httpStatus < 200 || httpStatus > 299) {
    Complete(false);
    return;
  }
  // An answer without a body and one without the authModes node both leave this empty and count as
  // failure; a node without children is a success with no modes.
  boost::optional<boost::property_tree::wptree&> modes;
  if (response) {
    modes = response->get_child_optional(L"userAuthModesResponse.authModes");
  }
  if (!modes) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                 L"CATCH: WsGetAuthModes::OnCallCompleteException: No such node "
                 L"(userAuthModesResponse.authModes)");
    Complete(false);
    return;
  }
  for (const auto& mode : *modes) {
    modes_.push_back(mode.second.data());
  }
  Complete(true);
}

void WsGetAuthModes::OnCallError(ErrorType error, unsigned int httpStatus) {
  // A 500 marks the address as unregistered whatever its body says; the message is kept only if
  // the body also carries error code 6025. So a 500 with code 7000 sets the flag and leaves
  // ErrorMessage empty.
  if (error != kNetworkNotAvailable && httpStatus == 500) {
    notRegistered_ = true;
    const boost::shared_ptr<boost::property_tree::wptree> answer =
        serverCall_ ? serverCall_->GetResponseData() : nullptr;
    std::int64_t code = 0;
    const boost::optional<std::wstring> message =
        answer ? answer->get_optional<std::wstring>(L"userAuthModesResponse.message") : boost::none;
    if (message && ReadAnswerNumber(answer, L"userAuthModesResponse.errorCode", code) &&
        code == kNotRegisteredErrorCode) {
      errorMessage_ = *message;
    }
  }
  Complete(false);
}

void WsGetAuthModes::Complete(bool success) {
  // Emptied before it runs, so that it runs once.
  const boost::function<void(bool)> completion = completion_;
  completion_.clear();
  serverCall_.reset();
  session_.reset();  // the question is answered; the session may hold this object
  if (completion) {
    completion(success);
  }
}

}  // namespace ZEV
