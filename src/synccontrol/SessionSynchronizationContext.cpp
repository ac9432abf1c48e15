#include "synccontrol/SessionSynchronizationContext.h"

#include "localmodel/ILocalFileHierarchy.h"

namespace ZEV {

SessionSynchronizationContext::SessionSynchronizationContext(
    boost::shared_ptr<ISynchronizationContextSession> session,
    TransferStrategyFactory strategyFactory)
    : ServerSynchronizationContext(std::move(session), std::move(strategyFactory)) {}

void SessionSynchronizationContext::SetDefaultRetryTimeOut(unsigned long long milliseconds) {
  ServerSynchronizationContext::SetDefaultRetryTimeOut(milliseconds);
}

void SessionSynchronizationContext::SetMaxRetryTimeOut(unsigned long long milliseconds) {
  ServerSynchronizationContext::SetMaxRetryTimeOut(milliseconds);
}

bool SessionSynchronizationContext::IsLWVSetup() {
  const boost::shared_ptr<ILocalFileHierarchy> local = GetLocalFolders();
  return local && local->IsLWVSetup();
}

}  // namespace ZEV
