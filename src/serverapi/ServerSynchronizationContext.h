#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>

#include "serverapi/CommonSynchronizationContext.h"
#include "serverapi/ISynchronizationContextSession.h"

namespace ZEV {

class IFileHierarchy;
class IFileTransferStrategy;
class ILocalFileHierarchy;

// The one place where the parts of a synchronisation are built and wired: the local
// hierarchy, the server hierarchy (server mirror), the transfer strategy, one
// file-synchronisation database object shared by the two delegates, and the folder and file
// delegates, all for one session. Every path comes from the application's configuration,
// asked anew for each part. CreateNewContext builds a second, independent set of parts (own
// hierarchies, delegates, strategy and database connections) that shares only the session.
//
// The transfer strategy is made by a factory the caller hands in (the transfer layer's
// resumable strategy); without one the context holds no strategy.
//
// Thread contract: built on the caller's thread; no locking of its own. One context is used by
// one thread at a time; other threads take their own through CreateNewContext.
class ServerSynchronizationContext : public CommonSynchronizationContext {
 public:
  using TransferStrategyFactory = std::function<boost::shared_ptr<IFileTransferStrategy>(
      const std::wstring& serverDatabasePath,
      const boost::shared_ptr<ISynchronizationContextSession>& session,
      const boost::shared_ptr<ILocalFileHierarchy>& localFolders,
      const boost::shared_ptr<IFileHierarchy>& remoteFolders)>;

  explicit ServerSynchronizationContext(boost::shared_ptr<ISynchronizationContextSession> session,
                                        TransferStrategyFactory strategyFactory = nullptr);
  // From ready-made parts; the current and default retry time-outs start at `defaultRetry`.
  ServerSynchronizationContext(boost::shared_ptr<ISynchronizationContextSession> session,
                               boost::shared_ptr<ILocalFileHierarchy> localFolders,
                               boost::shared_ptr<IFileHierarchy> remoteFolders,
                               boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
                               boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate,
                               boost::shared_ptr<IFileTransferStrategy> transferStrategy,
                               unsigned long long defaultRetry, unsigned long long maxRetry,
                               bool realTimeEvents,
                               TransferStrategyFactory strategyFactory = nullptr);
  ~ServerSynchronizationContext() override;

  // The session's sign-in state, read at each call.
  bool IsSynchronizationEnabled() override;
  // Fresh parts from the configuration (never copies of this context's), the same session,
  // this context's default (not its current) and maximum retry time-outs and real-time flag.
  boost::shared_ptr<IFileSynchronizationContext> CreateNewContext() override;

 private:
  void BuildParts();

  boost::shared_ptr<ISynchronizationContextSession> OwningSession;
  TransferStrategyFactory StrategyFactory;
};

}  // namespace ZEV
