/*
 * Lets option management run its requests through the session's call manager without seeing the
 * framework's call type. CreateCall builds the GET, adds the headers and returns it inside a small
 * adapter. No callback is registered, so the result comes back from ExecuteSynchronousCall itself.
 */
#include "serverapi/calls/ServerOptionCallManager.h"

#include "foundation/Exceptions.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

namespace {

// Forwards to the framework's call and shares ownership of it, so the call lives at least as long
// as the adapter.
class ServerOptionCall : public IOptionServerCall {
 public:
  explicit ServerOptionCall(boost::shared_ptr<IServerCall> call) : call_(std::move(call)) {}
  boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall() override {
    return call_->ExecuteSynchronousCall();
  }
  unsigned GetHTTPStatus() override { return call_->GetHTTPStatus(); }

 private:
  boost::shared_ptr<IServerCall> call_;
};

}  // namespace

ServerOptionCallManager::ServerOptionCallManager(boost::shared_ptr<ServerCallManager> calls)
    : calls_(std::move(calls)) {}

// The destination is cast, not mapped, so its numbers must agree with CallDestination. apiPath
// passes unchanged, so the request must already hold the complete signature text.
boost::shared_ptr<IOptionServerCall> ServerOptionCallManager::CreateCall(
    const OptionRequest& request) {
  if (!calls_) {
    throw ApplicationException("no call manager");
  }
  // Without identifiers the path goes in unformatted, so the query's "&" and "=" stay.
  boost::shared_ptr<IServerCall> call = calls_->CreateCall(
      static_cast<ServerCallManager::CallDestination>(request.destination), ServerCallManager::kGET,
      ZOAPI::GetMethodString(request.methodPath.c_str()), request.apiPath,
      boost::shared_ptr<boost::property_tree::wptree>(new boost::property_tree::wptree), nullptr);
  for (const auto& header : request.headers) {
    call->AddHeader(header.first, header.second);
  }
  return boost::shared_ptr<IOptionServerCall>(new ServerOptionCall(std::move(call)));
}

}  // namespace ZEV
