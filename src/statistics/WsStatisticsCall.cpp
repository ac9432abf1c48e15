/*
 * Posts one statistics line synchronously through the session's call manager and turns the HTTP
 * status of the reply into true or false. Objects come from CreateInstance, which stores the weak
 * self-reference that ExecuteCall locks to pass the object as the callback. ExecuteCall then
 * builds the arguments, runs the call, reads the status and drops the call again.
 */
#include "statistics/WsStatisticsCall.h"

#include <boost/property_tree/ptree.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "serverapi/IResponseHandler.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallArguments.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

boost::shared_ptr<WsStatisticsCall> WsStatisticsCall::CreateInstance(
    boost::shared_ptr<IStatisticsSession> session, const std::wstring& line) {
  boost::shared_ptr<WsStatisticsCall> call(new WsStatisticsCall(std::move(session), line));
  // Set after construction, because no shared_ptr owns the object while its constructor runs. A
  // strong reference here would keep the object alive forever.
  call->self_ = call;
  return call;
}

WsStatisticsCall::WsStatisticsCall(boost::shared_ptr<IStatisticsSession> session,
                                   const std::wstring& line)
    : session_(std::move(session)), line_(line) {}

bool WsStatisticsCall::ExecuteCall() {
  auto arguments =
      boost::shared_ptr<boost::property_tree::wptree>(new boost::property_tree::wptree);
  arguments->push_back(
      std::make_pair(ServerCallArguments::kPostAsIsKey, boost::property_tree::wptree(line_)));
  try {
    call_ = session_->GetCallManager()->CreateCall(
        ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kPOST,
        ZOAPI::GetMethodString(ZOAPI::kSendStatistics),
        ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kSendStatistics), arguments, self_.lock());
    call_->AddHeader(L"Content-Type", L"application/json");
    call_->ExecuteSynchronousCall();
  } catch (const std::exception& e) {
    using ZEV::operator<<;
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics,
                 L"Error logging statistics to server" << e << L"\n");
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics, L"Error logging statistics to server\n");
  }
  // Empty when CreateCall threw. If a later step threw, call_ is still set and the lines below
  // run, so the reference is dropped on that path too.
  if (!call_) {
    return false;
  }
  const boost::shared_ptr<IResponseHandler> response = call_->GetResponseHandler();
  // A missing response handler counts as status 0, which is outside 200-299 and gives false.
  const int status = response ? response->HttpStatus() : 0;
  // The call holds this object as its callback: let go of it, or neither
  // would ever be freed.
  call_.reset();
  return status >= 200 && status <= 299;
}

}  // namespace ZEV
