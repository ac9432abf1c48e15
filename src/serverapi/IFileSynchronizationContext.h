#pragma once

#include <boost/shared_ptr.hpp>

namespace ZEV {

class IFileHierarchy;
class IFileSynchronizationDelegate;
class IFileTransferStrategy;
class IFolderSynchronizationDelegate;
class ILocalFileHierarchy;

// The services one synchronisation works with: the two hierarchies, the
// folder and file delegates and the transfer strategy, whether local change
// events and synchronisation are enabled, and the retry interval of the
// synchronisation thread (milliseconds).
//
// Thread contract: the parts are set when the context is built and never
// replaced; each part states its own contract. CreateNewContext gives an
// independent context (its own hierarchies, databases and delegates) for use
// on another thread.
class IFileSynchronizationContext {
 public:
  virtual ~IFileSynchronizationContext() = default;

  virtual boost::shared_ptr<ILocalFileHierarchy> GetLocalFolders() = 0;
  virtual boost::shared_ptr<IFileHierarchy> GetRemoteFolders() = 0;
  virtual boost::shared_ptr<IFolderSynchronizationDelegate> GetFolderSynchronizationDelegate() = 0;
  virtual boost::shared_ptr<IFileSynchronizationDelegate> GetFileSynchronizationDelegate() = 0;
  virtual boost::shared_ptr<IFileTransferStrategy> GetFileTransferStrategy() = 0;
  virtual bool IsRealTimeEventsEnabled() = 0;
  virtual bool IsSynchronizationEnabled() = 0;
  virtual boost::shared_ptr<IFileSynchronizationContext> CreateNewContext() = 0;
  virtual void SetDefaultRetryTimeOut(unsigned long long milliseconds) = 0;
  virtual void SetMaxRetryTimeOut(unsigned long long milliseconds) = 0;
  virtual void DegradeRetryTimeOut() = 0;
  virtual void ResetRetryTimeOut() = 0;
  virtual unsigned long long GetRetryTimeOut() = 0;
};

}  // namespace ZEV
