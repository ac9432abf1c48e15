#include "synccontrol/SessionSynchronizationContext.h"

#include "filesync/IFolderSynchronizationDelegate.h"
#include "localdb/IFolderSynchronizationDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"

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
  if (!local) {
    return false;
  }
  if (local->IsLWVSetup()) {
    return true;
  }
  // A workspace its user emptied looks like one never set up, but a pass has
  // recorded its root as synchronised. Setting it up again would add the
  // server's folders as new local ones beside the recorded server folders.
  const boost::shared_ptr<IFolderSynchronizationDelegate> folders =
      GetFolderSynchronizationDelegate();
  const boost::shared_ptr<IFolderSynchronizationDatabase> database =
      folders ? folders->GetFolderSynchronizationDatabase() : nullptr;
  std::wstring correlatedID;
  return database && database->GetCorrelatedFolderID(local->GetTopLevelFolder(), correlatedID);
}

}  // namespace ZEV
