/*
 * Fetches the single-sign-on token answer over the workspace API and reports success through a
 * completion. ExecuteCall starts the request; either callback ends in Complete, which drops the
 * call and the session before running the completion, so ExecuteCall cannot be used a second time
 * on the same object.
 */
#include "session/WsGetSSOTokenCall.h"

#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/ILoginSession.h"

namespace ZEV {

boost::shared_ptr<WsGetSSOTokenCall> WsGetSSOTokenCall::CreateInstance(
    boost::shared_ptr<ILoginSession> session, boost::function<void(bool)> completion) {
  boost::shared_ptr<WsGetSSOTokenCall> call(
      new WsGetSSOTokenCall(std::move(session), std::move(completion)));
  // Held weakly so that the object does not own itself; the lock in ExecuteCall needs this set
  // first.
  call->self_ = call;
  return call;
}

WsGetSSOTokenCall::WsGetSSOTokenCall(boost::shared_ptr<ILoginSession> session,
                                     boost::function<void(bool)> completion)
    : session_(std::move(session)), completion_(std::move(completion)) {}

void WsGetSSOTokenCall::ExecuteCall() {
  serverCall_ = session_->GetCallManager()->CreateCall(
      ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
      ZOAPI::GetMethodString(ZOAPI::kGetSsoToken),
      ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetSsoToken),
      boost::shared_ptr<boost::property_tree::wptree>(new boost::property_tree::wptree),
      boost::shared_ptr<IServerCallback>(self_.lock()));
  serverCall_->ExecuteAsynchronousCall();
}

void WsGetSSOTokenCall::OnCallComplete(unsigned int httpStatus,
                                       boost::shared_ptr<boost::property_tree::wptree> response) {
  const bool success = httpStatus >= 200 && httpStatus <= 299;
  if (success) {
    // Stored before Complete, since the completion may read Response(); with a status outside 200
    // to 299 it stays null.
    response_ = std::move(response);
  }
  Complete(success);
}

// The kind of error and the status are dropped; the completion learns only that the call failed.
void WsGetSSOTokenCall::OnCallError(ErrorType, unsigned int) { Complete(false); }

void WsGetSSOTokenCall::Complete(bool success) {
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
