/*
 * Runs one request and turns every outcome it handles into a call of the completion. ExecuteCall
 * creates and sends the framework's call; a normal return goes to OnCallComplete, an exception is
 * sorted into an error type and goes to OnCallError. Both leave completion_ empty, so a finished
 * call holds on to nothing its completion captured.
 */
#include "foundation/options/OptionCall.h"

#include <utility>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

boost::shared_ptr<OptionCall> OptionCall::CreateInstance(
    boost::shared_ptr<IOptionCallManager> calls, const OptionRequest& request,
    Completion completion) {
  return Create<OptionCall>(std::move(calls), request, std::move(completion));
}

OptionCall::OptionCall(boost::shared_ptr<IOptionCallManager> calls, OptionRequest request,
                       Completion completion)
    : calls_(std::move(calls)), request_(std::move(request)), completion_(std::move(completion)) {}

OptionCall::~OptionCall() = default;

void OptionCall::ExecuteCall() {
  // Held until this function returns, because members are still used after the completion comes
  // back.
  const boost::shared_ptr<OptionCall> keepAlive = self_.lock();
  ErrorType kind = kOtherError;
  try {
    if (!calls_) {
      throw ApplicationException("no call manager");
    }
    call_ = calls_->CreateCall(request_);
    boost::shared_ptr<boost::property_tree::wptree> tree = call_->ExecuteSynchronousCall();
    // Stays inside the try: when the completion throws something other than a ptree_error,
    // completion_ is still set, and OnCallError calls it with false.
    OnCallComplete(call_->GetHTTPStatus(), tree);
    return;
  } catch (const AuthenticationFailedException& e) {
    kind = kAuthenticationError;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, request_.apiPath << L" failed: " << e);
  } catch (const ServerException& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, request_.apiPath << L" failed: " << e);
  } catch (const InternetConnectionFailure& e) {
    kind = kConnectionError;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, request_.apiPath << L" failed: " << e);
  } catch (const InternetTimeout& e) {
    kind = kConnectionError;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, request_.apiPath << L" failed: " << e);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, request_.apiPath << L" failed: " << e);
  }
  // call_ is still null when there was no call manager or CreateCall threw; the status is then 0.
  OnCallError(kind, call_ ? call_->GetHTTPStatus() : 0);
}

void OptionCall::OnCallComplete(unsigned status,
                                boost::shared_ptr<boost::property_tree::wptree> tree) {
  // A 304 returns normally from the framework but counts as no success here: the completion gets
  // false and response_ stays empty.
  const bool success = status >= 200 && status < 300;
  if (success) {
    // Must precede the completion, which reads the answer through Response().
    response_ = std::move(tree);
  }
  if (completion_) {
    try {
      completion_(success);
    } catch (const boost::property_tree::ptree_error& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                   L"OnCallCompleteException: " << UTF8ToWide(e.what()));
      completion_(false);
    }
  }
  completion_.clear();
}

void OptionCall::OnCallError(ErrorType kind, unsigned status) {
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall,
               request_.apiPath << L" ended with error type " << static_cast<int>(kind)
                                << L", HTTP status " << status);
  // Moved out first, so that completion_ is already empty while the completion runs.
  Completion completion;
  completion.swap(completion_);
  if (!completion) {
    return;
  }
  try {
    completion(false);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                 request_.apiPath << L" completion failed: " << e);
  }
}

}  // namespace ZEV
