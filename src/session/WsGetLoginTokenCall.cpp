/*
 * Fetches the login token, either blocking in ExecuteSynchronousCall or, after ExecuteCall,
 * through OnCallComplete and OnCallError. A successful answer goes to ProcessResponse, which looks
 * for the token; when the node is missing, or the server refused, ProcessErrorResponse fills the
 * message and code instead. Results stay in the object's fields, which must be set before the
 * completion runs because it may read them.
 */
#include "session/WsGetLoginTokenCall.h"

#include <cerrno>
#include <cwchar>

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/ProductStrings.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/ILoginSession.h"

namespace ZEV {

boost::shared_ptr<WsGetLoginTokenCall> WsGetLoginTokenCall::CreateInstance(
    boost::shared_ptr<ILoginSession> session) {
  boost::shared_ptr<WsGetLoginTokenCall> call(new WsGetLoginTokenCall(std::move(session)));
  call->self_ = call;
  return call;
}

WsGetLoginTokenCall::WsGetLoginTokenCall(boost::shared_ptr<ILoginSession> session)
    : session_(std::move(session)) {}

// Null for the synchronous form, which reads the result from the call itself.
boost::shared_ptr<IServerCallback> WsGetLoginTokenCall::SelfAsCallback(bool asynchronous) {
  return asynchronous ? boost::shared_ptr<IServerCallback>(self_.lock()) : nullptr;
}

boost::shared_ptr<IServerCall> WsGetLoginTokenCall::CreateServerCall(
    const boost::shared_ptr<ILoginSession>& session, bool asynchronous) {
  return session->GetCallManager()->CreateCall(
      ServerCallManager::kBasicAuthAPI, ServerCallManager::kGET,
      ZOAPI::GetMethodString(ZOAPI::kGetLoginToken),
      ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetLoginToken),
      boost::shared_ptr<boost::property_tree::wptree>(new boost::property_tree::wptree),
      SelfAsCallback(asynchronous));
}

std::wstring WsGetLoginTokenCall::ExecuteSynchronousCall() {
  token_.clear();
  const boost::shared_ptr<IServerCall> call = CreateServerCall(session_, false);
  // Status checking is told not to throw, so a refusal such as 401 comes back here and its body
  // can be read for message and code.
  call->GetResponseHandler()->ThrowOnHttpStatusCheck(false);
  response_ = call->ExecuteSynchronousCall();
  httpStatus_ = call->GetHTTPStatus();
  if (httpStatus_ >= 200 && httpStatus_ <= 299) {
    ProcessResponse();
  } else {
    ProcessErrorResponse();
  }
  return token_;
}

void WsGetLoginTokenCall::ExecuteCall(boost::function<void(bool)> completion) {
  completion_ = std::move(completion);
  // Holds the object until this method returns, even if the completion runs during the call and
  // drops the last other reference.
  const boost::shared_ptr<WsGetLoginTokenCall> keep = self_.lock();
  serverCall_ = CreateServerCall(session_, true);
  serverCall_->ExecuteAsynchronousCall();
}

void WsGetLoginTokenCall::OnCallComplete(unsigned int httpStatus,
                                         boost::shared_ptr<boost::property_tree::wptree> response) {
  httpStatus_ = httpStatus;
  response_ = std::move(response);
  ProcessResponse();
  boost::function<void(bool)> completion;
  // The member is empty before the completion runs, so it runs once and may itself set a new one
  // through ExecuteCall.
  completion.swap(completion_);
  if (completion) {
    completion(!token_.empty());
  }
}

void WsGetLoginTokenCall::OnCallError(ErrorType error, unsigned int httpStatus) {
  if (serverCall_) {
    response_ = serverCall_->GetResponseData();
  }
  errorKind_ = error;
  httpStatus_ = httpStatus;
  if (error == kNetworkNotAvailable) {
    errorMessage_ = String::kServerNoInternetErrorMsg;
  } else {
    ProcessErrorResponse();
  }
  boost::function<void(bool)> completion;
  completion.swap(completion_);
  if (completion) {
    completion(false);
  }
}

// The output is written only on success. "6025" gives 6025, and so does "6025 x", since reading
// stops at the first character that is no digit; "abc" leaves end at begin and fails.
bool ReadAnswerNumber(const boost::shared_ptr<boost::property_tree::wptree>& answer,
                      const wchar_t* path, std::int64_t& value) {
  const boost::optional<std::wstring> text =
      answer ? answer->get_optional<std::wstring>(path) : boost::none;
  if (!text) {
    return false;
  }
  const wchar_t* begin = text->c_str();
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  const long long number = std::wcstoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) {
    return false;
  }
  value = static_cast<std::int64_t>(number);
  return true;
}

void WsGetLoginTokenCall::ProcessResponse() {
  if (!response_) {
    return;
  }
  if (const boost::optional<std::wstring> token =
          response_->get_optional<std::wstring>(L"authenticationToken.token")) {
    token_ = *token;
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
               L"ProcessResponse: No such node (authenticationToken.token) - obtaining error "
               L"details");
  ProcessErrorResponse();
}

void WsGetLoginTokenCall::ProcessErrorResponse() {
  const boost::optional<std::wstring> message =
      response_ ? response_->get_optional<std::wstring>(L"authenticationResponse.message")
                : boost::none;
  std::int64_t code = 0;
  if (message && ReadAnswerNumber(response_, L"authenticationResponse.errorCode", code)) {
    errorMessage_ = *message;
    errorCode_ = code;
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
               L"ProcessErrorResponse: No such node (authenticationResponse) - treating as 500");
  // Replaces the real status: a 200 with neither token nor readable error details ends as
  // HttpStatus() 500 with the no-access message.
  errorMessage_ = String::kServerNoAccessErrorMsg;
  httpStatus_ = 500;
}

}  // namespace ZEV
