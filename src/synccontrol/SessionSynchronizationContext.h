#pragma once

#include <boost/shared_ptr.hpp>

#include "serverapi/ServerSynchronizationContext.h"
#include "session/ISessionSynchronizationContext.h"

namespace ZEV {

// The server synchronisation context as the session holds it: the same parts, plus the
// session's view (retry interval settings and whether the workspace view was set up).
//
// Thread contract: as ServerSynchronizationContext; the interval operations are atomic.
class SessionSynchronizationContext : public ServerSynchronizationContext,
                                      public ISessionSynchronizationContext {
 public:
  SessionSynchronizationContext(boost::shared_ptr<ISynchronizationContextSession> session,
                                TransferStrategyFactory strategyFactory);

  void SetDefaultRetryTimeOut(unsigned long long milliseconds) override;
  void SetMaxRetryTimeOut(unsigned long long milliseconds) override;
  bool IsLWVSetup() override;
};

}  // namespace ZEV
