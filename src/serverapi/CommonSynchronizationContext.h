#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>

#include "serverapi/IFileSynchronizationContext.h"

namespace ZEV {

// The parts of a synchronisation context and the retry interval policy of the synchronisation
// thread. Concrete contexts add IsSynchronizationEnabled and CreateNewContext; a context made
// with the default constructor has its parts filled in by the concrete class's constructor.
//
// The interval: at the default after construction and after every reset; the first degrade
// moves it to a random value between default + 60 s and the maximum, the second to the maximum.
// Defaults and maxima below kMinimumRetryTimeOut are raised to it, so that a zero or tiny
// interval cannot make the thread poll the server without pause.
//
// Thread contract: the five parts are set while the context is built and never replaced, so any
// thread may read them. The three interval values are atomic: the synchronisation thread
// (reset, degrade), HTTP request threads (reset) and the session (default, maximum) may call
// the interval operations at once; the last write wins.
class CommonSynchronizationContext : public IFileSynchronizationContext {
 public:
  static constexpr unsigned long long kDefaultRetryTimeOut = 120000;
  static constexpr unsigned long long kMaxRetryTimeOut = 600000;
  static constexpr unsigned long long kMinimumRetryTimeOut = 10000;

  CommonSynchronizationContext();
  CommonSynchronizationContext(boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
                               boost::shared_ptr<IFileHierarchy> remoteHierarchy,
                               boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
                               boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate,
                               boost::shared_ptr<IFileTransferStrategy> transferStrategy,
                               unsigned long long defaultRetryTimeOut,
                               unsigned long long maxRetryTimeOut, bool realTimeEventsEnabled);
  // Releases the strategy, the file delegate, the folder delegate, the remote and then the
  // local hierarchy: the users before what they use.
  ~CommonSynchronizationContext() override;

  boost::shared_ptr<ILocalFileHierarchy> GetLocalFolders() override;
  boost::shared_ptr<IFileHierarchy> GetRemoteFolders() override;
  boost::shared_ptr<IFolderSynchronizationDelegate> GetFolderSynchronizationDelegate() override;
  boost::shared_ptr<IFileSynchronizationDelegate> GetFileSynchronizationDelegate() override;
  boost::shared_ptr<IFileTransferStrategy> GetFileTransferStrategy() override;
  bool IsRealTimeEventsEnabled() override;
  // Also resets the current interval to the new default.
  void SetDefaultRetryTimeOut(unsigned long long milliseconds) override;
  // The current interval stays until the next reset or degrade.
  void SetMaxRetryTimeOut(unsigned long long milliseconds) override;
  void DegradeRetryTimeOut() override;
  void ResetRetryTimeOut() override;
  unsigned long long GetRetryTimeOut() override;

  // Uniform in [low + 60000, high] when that range is not empty, else high. Seeded with the
  // time in seconds.
  static unsigned long long GetRandomRetryTimeOut(unsigned long long low, unsigned long long high);

 protected:
  boost::shared_ptr<ILocalFileHierarchy> LocalHierarchy;
  boost::shared_ptr<IFileHierarchy> RemoteHierarchy;
  boost::shared_ptr<IFolderSynchronizationDelegate> FolderDelegate;
  boost::shared_ptr<IFileSynchronizationDelegate> FileDelegate;
  boost::shared_ptr<IFileTransferStrategy> TransferStrategy;
  std::atomic<unsigned long long> RetryTimeOut;
  std::atomic<unsigned long long> DefaultRetryTimeOut;
  std::atomic<unsigned long long> MaxRetryTimeOut;
  bool RealTimeEventsEnabled;
};

}  // namespace ZEV
