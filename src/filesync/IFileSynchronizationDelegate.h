#pragma once

#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "filesync/SyncEngineExceptionHandler.h"
#include "foundation/IAbortOperationCheck.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// The file half of a synchronisation pass as the pass and its context see it.
// The pass installs its exception handler, abort check and listener, calls
// AnalyzeFiles after the folder analysis, DeleteFilesReplacedByFolders before
// the folder changes and SynchronizeFiles after them, each with the path
// holding only the root record.
//
// Thread contract: one pass at a time, on the synchronisation thread; the
// delegate takes no lock.
class IFileSynchronizationDelegate {
 public:
  virtual ~IFileSynchronizationDelegate() = default;

  // Fills the Files of every folder record of the tree and their bits.
  virtual void AnalyzeFiles(FolderPath& path) = 0;
  // Before the folder changes: deletes the files that a folder new on the
  // same side replaces under the same name, whose create would otherwise find
  // the name taken, and renames aside the new files whose name a folder
  // chosen again for this disk takes back; a file the server renamed away
  // from such a name takes its new name first. False when one failed.
  virtual bool DeleteFilesReplacedByFolders(FolderPath& path) = 0;
  // Runs the file actions of the tree; false when one failed or a folder was
  // skipped.
  virtual bool SynchronizeFiles(FolderPath& path) = 0;
  virtual void SetStatusListener(
      boost::shared_ptr<IFileSynchronizationStatusListener> listener) = 0;
  virtual void SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> abortCheck) = 0;
  virtual void SetExceptionHandler(boost::shared_ptr<SyncEngineExceptionHandler> handler) = 0;
  virtual boost::shared_ptr<IFileSynchronizationDatabase> GetFileSynchronizationDatabase() = 0;
  // Set by the pass before its analysis when the server went back to an older state than this
  // installation had seen: items the server lacks are not the user's deletions, and older
  // server versions are not newer edits. A delegate that keeps no records may ignore it.
  virtual void SetServerWentBack(bool /*wentBack*/) {}
  // Around each pass, before its analysis and after its last action: `full` asks the analysis
  // to read the files of every folder; `succeeded` says the pass carried out everything.
  virtual void BeginPass(bool /*full*/) {}
  // At the start of each pass, before anything is read or written: the first one in a process
  // may take up what an earlier process's passes learned, while the records are as it left them.
  virtual void RecallLastPasses() {}
  virtual void EndPass(bool /*succeeded*/) {}
};

}  // namespace ZEV
