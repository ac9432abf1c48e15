// The asynchronous run of a server call: one thread of its own, outcome and clean-up on the
// main thread.

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "serverapi/AuthenticatingServerCall.h"
#include "serverapi/IPendingServerCallRegistry.h"

namespace ZEV {

void AuthenticatingServerCall::ExecuteAsynchronousCall() {
  ExecuteAsynchronousCall(boost::shared_ptr<IInputStream>(), 0);
}

void AuthenticatingServerCall::ExecuteAsynchronousCall(boost::shared_ptr<IInputStream> body,
                                                       unsigned long long length) {
  bodySource_ = std::move(body);
  bodyLength_ = length;
  StartAsynchronousRun();
}

void AuthenticatingServerCall::StartAsynchronousRun() {
  LogRequest(kAsynchronous);
  // Created before the thread starts, because the worker posts through it.
  marshaller_ = ICrossThreadMarshaller::CreateInstance();
  const boost::shared_ptr<AuthenticatingServerCall> self = self_.lock();
  if (registry_) {
    // Registered before the thread starts, so the removal in FinalizeAsyncCall cannot come ahead
    // of it.
    registry_->AddPendingServerCall(self);
  }
  // The captured strong reference keeps the call alive until RunInBackground returns, even if the
  // caller drops its own.
  worker_.reset(new std::thread([self] { self->RunInBackground(); }));
}

// The queued step holds a strong reference too, so the call outlives the worker until the main
// thread has run the step.
void AuthenticatingServerCall::Post(void (AuthenticatingServerCall::*step)()) {
  const boost::shared_ptr<AuthenticatingServerCall> self = self_.lock();
  marshaller_->CallInMainThread([self, step] { (self.get()->*step)(); });
}

// Calls DoCall once, without the retry controller, and turns its result or exception into a posted
// step. The outer try is there for exceptions thrown inside the inner handlers, which their
// sibling clauses do not catch; one that escaped the thread function would end the process.
void AuthenticatingServerCall::RunInBackground() {
  AutoPool pool;
  try {
    try {
      DoCall(kReadResponse);
      Post(&AuthenticatingServerCall::OnCallCompleteInMainThread);
    } catch (const AuthenticationFailedException& e) {
      LogException(e, 401, L"Authorization");
      Post(&AuthenticatingServerCall::OnAuthenticationFailedInMainThread);
    } catch (const ServerException& e) {
      LogException(e, static_cast<long>(e.GetHTTPResponse()),
                   std::wstring(e.what(), e.what() + std::char_traits<char>::length(e.what())));
      Post(&AuthenticatingServerCall::OnCallErrorInMainThread);
    } catch (const InternetConnectionFailure& e) {
      LogException(e, static_cast<long>(e.GetErrorCode()), e.GetErrorDomain());
      Post(&AuthenticatingServerCall::OnNetworkNotAvailableInMainThread);
    } catch (const InternetTimeout& e) {
      LogException(e, static_cast<long>(e.GetErrorCode()), e.GetErrorDomain());
      // A timeout reaches the callback as the same error type as a lost connection; only the log
      // tells them apart.
      Post(&AuthenticatingServerCall::OnNetworkNotAvailableInMainThread);
    } catch (const std::exception& e) {
      LogException(e, 0, L"std::exception");
      Post(&AuthenticatingServerCall::OnCallErrorInMainThread);
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall, L"Exception " << e.what() << L" caught");
  }
  // Stands after both try blocks, so clean-up is posted for a failed run as well, and behind the
  // outcome.
  Post(&AuthenticatingServerCall::FinalizeAsyncCall);
}

void AuthenticatingServerCall::OnCallCompleteInMainThread() {
  if (!callback_) {
    return;
  }
  // The callback is moved out before it is invoked, so it fires at most once, and the local
  // reference keeps it alive during the call.
  const boost::shared_ptr<IServerCallback> callback = std::move(callback_);
  callback_.reset();
  // Runs whenever DoCall returned normally, which includes a bad status that raised no exception;
  // the callback has to look at the status it is given.
  callback->OnCallComplete(GetHTTPStatus(), GetResponseData());
}

void AuthenticatingServerCall::Deliver(IServerCallback::ErrorType error) {
  if (!callback_) {
    return;
  }
  const boost::shared_ptr<IServerCallback> callback = std::move(callback_);
  callback_.reset();
  callback->OnCallError(error, GetHTTPStatus());
}

void AuthenticatingServerCall::OnCallErrorInMainThread() { Deliver(IServerCallback::kCallError); }

void AuthenticatingServerCall::OnNetworkNotAvailableInMainThread() {
  Deliver(IServerCallback::kNetworkNotAvailable);
}

void AuthenticatingServerCall::OnAuthenticationFailedInMainThread() {
  Deliver(IServerCallback::kAuthenticationFailed);
}

void AuthenticatingServerCall::FinalizeAsyncCall() {
  // Posting this step is the worker's last action, so the join waits only for the thread to wind
  // down. Afterwards the destructor finds no worker to deal with.
  if (worker_ && worker_->joinable()) {
    worker_->join();
  }
  worker_.reset();
  if (registry_) {
    // The lock succeeds because the posted step that is running still holds the call.
    registry_->RemovePendingServerCall(self_.lock());
  }
}

}  // namespace ZEV
