#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>

#include "serverapi/IServerCallback.h"
#include "statistics/IStatisticsSession.h"

namespace ZEV {

class IServerCall;

// One post of the statistics line to the service (POST /system/statistics,
// no user credentials, the line as the raw JSON body). Lives for one report.
//
// Thread contract: made and run on one thread; the call runs synchronously,
// so the callbacks carry nothing.
class WsStatisticsCall : public IServerCallback {
 public:
  static boost::shared_ptr<WsStatisticsCall> CreateInstance(
      boost::shared_ptr<IStatisticsSession> session, const std::wstring& line);

  // Posts on the calling thread; true when the server answered 200-299.
  // Failures are logged, never thrown.
  bool ExecuteCall();

  void OnCallComplete(unsigned int, boost::shared_ptr<boost::property_tree::wptree>) override {}
  void OnCallError(ErrorType, unsigned int) override {}

 private:
  WsStatisticsCall(boost::shared_ptr<IStatisticsSession> session, const std::wstring& line);

  boost::weak_ptr<WsStatisticsCall> self_;
  boost::shared_ptr<IStatisticsSession> session_;
  boost::shared_ptr<IServerCall> call_;  // during ExecuteCall only
  std::wstring line_;
};

}  // namespace ZEV
