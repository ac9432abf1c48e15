#pragma once

#include <boost/shared_ptr.hpp>

#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

class IAbortOperationCheck;
class IFileHierarchy;
class IFileSynchronizationContext;
class IFileSynchronizationDelegate;
class IFileSynchronizationStatusListener;
class IFolderSynchronizationDelegate;
class ILocalFileHierarchy;
class SyncEngineExceptionHandler;

// The listener that drops every event; one object for the whole process.
boost::shared_ptr<IFileSynchronizationStatusListener> GetDefaultFileSynchronizationStatusListener();

// Runs one synchronisation pass over a context: the workspace check, the server and local model
// updates (a change list when the delta setting allows, with one full update as fall-back), then
// the folder and file phases in their fixed order with the whole-pass events around them. The
// engine does no file or folder work itself; the delegates do.
//
// Use: construct with the context, SetAbortCheck, SetStatusListener, SynchronizeAll once,
// destroy. Each engine makes a new exception handler and hands it, with the listener and the
// abort check, to both delegates; the delegates keep them until the next engine replaces them.
//
// Thread contract: an engine lives on the synchronisation thread and takes no lock. The delta
// setting is process-wide: read from "UseDeltasOnStartup" by the first pass that reaches it,
// then from "UseDeltas" by every pass that gets through both updates; only passes write it, so
// never two threads at once.
class SynchronizationEngine {
 public:
  explicit SynchronizationEngine(boost::shared_ptr<IFileSynchronizationContext> context);
  virtual ~SynchronizationEngine();
  SynchronizationEngine(const SynchronizationEngine&) = delete;
  SynchronizationEngine& operator=(const SynchronizationEngine&) = delete;

  // True when every phase that reports a result succeeded. A phase that fails does not stop
  // the later ones. An exception that ends the pass is reported (one whole-pass event, one log
  // line) and rethrown unchanged.
  virtual bool SynchronizeAll(bool forceFull, bool syncRequested);
  virtual boost::shared_ptr<IAbortOperationCheck> GetAbortCheck();
  virtual void SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> abortCheck);

  void Initialize(boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
                  boost::shared_ptr<IFileHierarchy> remoteHierarchy,
                  boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
                  boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate);
  // An empty listener stands for the default listener.
  void SetStatusListener(boost::shared_ptr<IFileSynchronizationStatusListener> listener);
  boost::shared_ptr<IFileSynchronizationStatusListener> GetStatusListener();

 private:
  bool RunPass(bool forceFull, bool syncRequested);
  void UpdateRemoteHierarchy(bool useDeltas);

  boost::shared_ptr<SyncEngineExceptionHandler> ExceptionHandler;
  boost::shared_ptr<IFolderSynchronizationDelegate> FolderDelegate;
  boost::shared_ptr<IFileSynchronizationDelegate> FileDelegate;  // may be empty
  boost::shared_ptr<IAbortOperationCheck> AbortCheck;
  boost::shared_ptr<IFileSynchronizationContext> SynchronizationContext;
  boost::shared_ptr<ILocalFileHierarchy> LocalHierarchy;
  boost::shared_ptr<IFileHierarchy> RemoteHierarchy;
  boost::shared_ptr<IFileSynchronizationStatusListener> StatusListener;
};

}  // namespace ZEV
