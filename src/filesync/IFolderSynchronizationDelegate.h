#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "filesync/SyncEngineExceptionHandler.h"
#include "foundation/IAbortOperationCheck.h"
#include "localdb/IFolderSynchronizationDatabase.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// The folder half of a synchronisation pass as the pass and the file half see
// it. The pass gives the delegate its listener, exception handler and abort
// check, then calls AnalyzeFolders before any other folder or file phase and
// hands the returned path (the root record alone) to every later phase.
//
// Thread contract: one pass at a time, on the synchronisation thread; the
// delegate takes no lock.
class IFolderSynchronizationDelegate {
 public:
  // Builds the pass's record tree; the path holds only the root record.
  virtual FolderPath AnalyzeFolders() = 0;
  // The folder changes applied before the file phase, below the path's last
  // record; parentActions are the delete bits inherited from the ancestors.
  // False when an operation failed.
  virtual bool SynchronizeFolderChanges(FolderPath& path, std::uint64_t parentActions) = 0;
  // Deletes, selective-sync removals, coercions and syncables, after the
  // file phase.
  virtual bool SynchronizeFolderDeletes(FolderPath& path) = 0;
  virtual bool SynchronizeFolderSelectCommits(FolderPath& path) = 0;
  // Records the current states of every succeeded folder as its last states.
  virtual void FinalizeSynchronization(FolderPath& path) = 0;
  // The folder's action bits; the path ends with the folder's parent. A
  // decision that reads the record (ContainsChanges included) and what lies
  // below it, and writes nothing: neither the record nor sync.db.
  virtual std::uint64_t GetFolderSynchronizationActions(
      FolderPath& path, boost::shared_ptr<SynchronizedFolder> folder) = 0;
  virtual void SetStatusListener(
      boost::shared_ptr<IFileSynchronizationStatusListener> listener) = 0;
  virtual void SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> abortCheck) = 0;
  virtual void SetExceptionHandler(boost::shared_ptr<SyncEngineExceptionHandler> handler) = 0;
  virtual boost::shared_ptr<IFolderSynchronizationDatabase> GetFolderSynchronizationDatabase() = 0;
  // Set by the pass before its analysis when the server went back to an older state than this
  // installation had seen: items the server lacks are not the user's deletions, and older
  // server versions are not newer edits. A delegate that keeps no records may ignore it.
  virtual void SetServerWentBack(bool /*wentBack*/) {}

  // Declared after the operations so that their order in the virtual table
  // stays the one above.
  virtual ~IFolderSynchronizationDelegate() = default;
};

}  // namespace ZEV
