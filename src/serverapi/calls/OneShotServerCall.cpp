/*
 * Carries a request from a derived call to the session's call manager and brings its outcome back
 * to one stored completion. A derived call sets completion_ and the keep flags, then hands a
 * Request to StartAsynchronous or RunSynchronous. Both build the framework call through MakeCall,
 * which registers this object as the callback. Answers go through OnCallComplete and failures
 * through OnCallError; each may store a document in response_ and then ends in Complete, so the
 * completion can already read Response().
 */
#include "serverapi/calls/OneShotServerCall.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "serverapi/IServerCall.h"
#include "serverapi/IWorkspaceSession.h"
#include "serverapi/URLEncoding.h"

namespace ZEV {

OneShotServerCall::OneShotServerCall(boost::shared_ptr<IWorkspaceSession> session)
    : session_(std::move(session)) {}

OneShotServerCall::~OneShotServerCall() = default;

boost::shared_ptr<IServerCall> OneShotServerCall::MakeCall(const Request& request) {
  const boost::shared_ptr<ServerCallManager> manager =
      session_ ? session_->GetCallManager() : boost::shared_ptr<ServerCallManager>();
  if (!manager) {
    throw ApplicationException("no call manager");
  }
  // self_ is set by Create only, so an object made any other way would pass an empty callback
  // here. Null arguments become an empty tree.
  boost::shared_ptr<IServerCall> call =
      manager->CreateCall(request.destination, request.verb, request.methodPath, request.apiPath,
                          request.arguments ? request.arguments : boost::shared_ptr<Tree>(new Tree),
                          boost::shared_ptr<IServerCallback>(self_.lock()));
  for (const auto& header : request.headers) {
    call->AddHeader(header.first, header.second);
  }
  return call;
}

void OneShotServerCall::StartAsynchronous(const Request& request, bool keepCall) {
  boost::shared_ptr<IServerCall> call;
  try {
    call = MakeCall(request);
  } catch (const std::exception& e) {
    // Nothing was started, so no callback will come; the completion has to be run here, before
    // StartAsynchronous returns.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall, request.apiPath << L" not started: " << e);
    Complete(false);
    return;
  }
  // Stored before the start, so that call_ is already set whenever the report arrives.
  if (keepCall) {
    call_ = call;
  }
  call->ExecuteAsynchronousCall();
}

void OneShotServerCall::RunSynchronous(const Request& request) {
  // Holds the object until this function ends: the completion may release the caller's last
  // pointer, and resetting call_ drops the call that refers back to this object.
  const boost::shared_ptr<OneShotServerCall> keepAlive = self_.lock();
  ErrorType kind = kCallError;
  try {
    // Kept in call_ rather than a local so that the status and the refusal document can still be
    // read after an exception.
    call_ = MakeCall(request);
    const boost::shared_ptr<Tree> tree = call_->ExecuteSynchronousCall();
    OnCallComplete(call_->GetHTTPStatus(), tree);
    call_.reset();
    return;
  } catch (const AuthenticationFailedException& e) {
    kind = kAuthenticationFailed;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, L"Call failed: " << e);
  } catch (const ServerException& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, L"Call failed: " << e);
  } catch (const InternetConnectionFailure& e) {
    kind = kNetworkNotAvailable;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, L"Call failed: " << e);
  } catch (const InternetTimeout& e) {
    kind = kNetworkNotAvailable;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, L"Call failed: " << e);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall, L"Call failed: " << e);
  }
  // call_ is empty when MakeCall itself threw; the status is then 0.
  const unsigned int status = call_ ? call_->GetHTTPStatus() : 0;
  try {
    OnCallError(kind, status);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall, L"Completion failed: " << e);
  }
  call_.reset();
}

void OneShotServerCall::OnCallComplete(unsigned int httpStatus, boost::shared_ptr<Tree> response) {
  // A status such as 404 can also arrive as a completed call; it reports false and leaves
  // response_ untouched.
  const bool ok = httpStatus >= 200 && httpStatus < 300;
  if (ok && keepsAnswer_) {
    response_ = std::move(response);
  }
  Complete(ok);
}

void OneShotServerCall::OnCallError(ErrorType, unsigned int) {
  // Needs call_, so an asynchronous call that keeps refusals must be started with keepCall true.
  if (keepsRefusal_ && call_) {
    response_ = call_->GetResponseData();
  }
  Complete(false);
}

void OneShotServerCall::Complete(bool ok) {
  if (completion_) {
    try {
      completion_(ok);
    } catch (const boost::property_tree::ptree_bad_path& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                   L"OnCallCompleteException: " << UTF8ToWide(e.what()));
      if (completion_) {
        completion_(false);
      }
    }
  }
  completion_.clear();
}

// Only the value is encoded; the key must already be plain form text. Key "message" with value
// "a&b" gives "message=a%26b".
std::wstring FormArgument(const std::wstring& key, const std::wstring& value) {
  return key + L"=" + URLEncodeParameter(value);
}

}  // namespace ZEV
