#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "filesync/IFolderSynchronizationDelegate.h"
#include "localmodel/hierarchy/IFolderHierarchy.h"

namespace ZEV {

// The folder half of every synchronisation pass: pairs the local folders (the
// source hierarchy, the local workspace view) with the server folders (the
// destination hierarchy, the server mirror) into SynchronizedFolder records,
// decides each record's folder actions and carries them out on both sides,
// recording the outcome in the Folders table of sync.db.
//
// One delegate lives as long as its synchronisation context and keeps only
// its six members between passes; the pass sets its listener, abort check
// and exception handler before it runs.
//
// The virtual operations are declared in their fixed table order.
//
// Thread contract: every operation runs on the synchronisation thread, one
// pass at a time, and the delegate takes no lock. Another thread may set the
// flag of the abort check; CheckAborted only reads it.
class FolderSynchronizationDelegate : public IFolderSynchronizationDelegate {
 public:
  typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;

  // Joins the two halves of a folder moved on one side into one record while
  // the analysis of one pass builds the tree. Keys are folder IDs, compared
  // code unit by code unit.
  class FolderMoveAnalysisCache {
   public:
    FolderMoveAnalysisCache() = default;
    virtual ~FolderMoveAnalysisCache();

    // The ID of the checkpoint's current state, else of its last state;
    // throws ApplicationException with neither.
    static std::wstring GetFolderID(const FolderCheckpoint& checkpoint);

    // The record that stands for folder from now on: folder itself or an
    // earlier record it was merged into.
    virtual FolderPtr AnalyzePotentialMove(FolderPtr folder, bool localParentMoved,
                                           bool serverParentMoved, bool& mergedByMove);

    std::map<std::wstring, FolderPtr> LocalFolderMap;
    std::map<std::wstring, FolderPtr> RemoteFolderMap;
  };

  FolderSynchronizationDelegate(boost::shared_ptr<IFolderHierarchy> sourceHierarchy,
                                boost::shared_ptr<IFolderHierarchy> destinationHierarchy,
                                boost::shared_ptr<IFolderSynchronizationDatabase> database);

  FolderPath AnalyzeFolders() override;
  bool SynchronizeFolderChanges(FolderPath& path, std::uint64_t parentActions) override;
  bool SynchronizeFolderDeletes(FolderPath& path) override;
  bool SynchronizeFolderSelectCommits(FolderPath& path) override;
  void FinalizeSynchronization(FolderPath& path) override;
  std::uint64_t GetFolderSynchronizationActions(FolderPath& path, FolderPtr folder) override;
  void SetStatusListener(boost::shared_ptr<IFileSynchronizationStatusListener> listener) override;
  void SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> abortCheck) override;
  // The handler keeps its own listener.
  void SetExceptionHandler(boost::shared_ptr<SyncEngineExceptionHandler> handler) override;
  boost::shared_ptr<IFolderSynchronizationDatabase> GetFolderSynchronizationDatabase() override;
  void SetServerWentBack(bool wentBack) override;

  ~FolderSynchronizationDelegate() override;

  // The decision layers, innermost first: base, metadata, read-only (with
  // shares and local content), selective sync, then GetFolderSynchronizationActions.
  // Each asks the next inner one through the virtual table, applies its own
  // rules to that set and returns it; none stores it. The path ends with the
  // folder's parent (empty for the root record, whose parent then counts as
  // neither read-only nor local content); the parent's stored bits are read
  // as decided earlier in the pass. Apart from reading the record, its
  // children and files, the read-only layer may look up the folder a local
  // move left in the local view. No layer writes: the pairing of a server
  // folder deleted while the local copy is kept stays until CreateRemoteFolder
  // makes the folder anew, so that the file half still reads what it held.
  //
  // A folder gone from one side is not deleted on the other while it holds
  // what that side has not seen: changes here (its files, or a folder made or
  // moved in here) make it a new server folder, and server content not yet
  // downloaded (a file to download, or a folder new or moved in on the
  // server) restores it here.
  virtual std::uint64_t GetBidirectionalFolderSynchronizationActions(FolderPath& path,
                                                                     FolderPtr folder);
  virtual std::uint64_t GetReadOnlyFolderSynchronizationActions(FolderPath& path, FolderPtr folder);
  virtual std::uint64_t GetFolderMetaDataSynchronizationActions(FolderPath& path, FolderPtr folder);
  virtual std::uint64_t GetBidirectionalSelectiveSyncFolderSynchronizationActions(FolderPath& path,
                                                                                  FolderPtr folder);
  // Asked once for every child during analysis, with the parent record;
  // every folder is included.
  virtual bool IsFolderIncluded(FolderPtr parent);
  // Note the order: the record first.
  virtual bool ProcessFolderMetadataChanges(FolderPtr folder, FolderPath& path);
  virtual void FinalizeSync(FolderPath& path);

  // The analysis. AnalyzeFolders throws RestartSyncException after its
  // sync.db transaction was committed when a received share moved into a
  // shared folder was forgotten from the local view, or a coercion to not
  // selected failed; the pass then starts over.
  virtual FolderPtr GetRootFolder();
  virtual FolderPtr CorrelateFolder(const FolderInformation& local,
                                    const FolderInformation& server);
  virtual void AnalyseFolderAndSubfolders(FolderPath& path,
                                          boost::shared_ptr<FolderMoveAnalysisCache> moveCache,
                                          bool localParentMoved, bool serverParentMoved);
  virtual bool AnalyseTLSFolderMoves(FolderPath& path, bool sharedAncestor, bool pendingMove);
  virtual void CommitFolderCoersions(FolderPath& path);
  // Whether folder, met under its new server parent (the path's last record),
  // was moved by the server out of a folder being deselected here into one
  // this disk holds, and carries that deselection only from its old place.
  bool InheritsDeselectionItLeft(const FolderPath& path, const SynchronizedFolder& folder);
  // Takes the pending deselection off folder and the part of its subtree
  // that shares it; false when folder's own record could not be changed.
  bool KeepOnDisk(FolderPath& path, const FolderPtr& folder);
  // Below the path's last record: every folder gone from this disk while it
  // leaves the selection with its parent is recorded as removed from it, so
  // that the server keeps it and the next pass finds nothing to do.
  void RecordGoneFoldersAsRemoved(FolderPath& path);
  // A new record with empty checkpoints.
  virtual FolderPtr CreateSynchronizedFolder();
  // A new, empty move cache for one analysis.
  virtual boost::shared_ptr<FolderMoveAnalysisCache> CreateFolderMoveAnalysisCache();

  // Guards of the phases after the file phase; the folder tested is the
  // path's last record.
  virtual bool CanDeleteFolder(FolderPath& path);
  virtual bool CanRemoveFolder(FolderPath& path);
  virtual bool CanCommitFolderSelected(FolderPtr& folder);
  virtual bool CanMakeFolderSyncable(FolderPath& path);

  // Whether a sibling of folder holds the name folder is to take on one side
  // (the server's, or this disk's) and leaves it at this level of the change
  // phase, renamed in place as the other side asks.
  bool IsNameLeftBySibling(const FolderPtr& parent, const FolderPtr& folder, bool onServer);
  // Renames the folder on that side to a name free on both sides, and
  // records the user's name as a rename still to be carried there.
  virtual bool RenameFolderToPassingName(FolderPath& path, FolderPtr folder, bool onServer);

  // The folder operations: the path ends with the folder's parent (the
  // drivers after the file phase pass one that ends with the folder itself);
  // true when done and recorded.
  virtual bool RenameLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool RenameRemoteFolder(FolderPath& path, FolderPtr folder);
  virtual bool MoveLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool MoveLocalFolderBack(FolderPath& path, FolderPtr folder);
  virtual bool MoveRemoteFolder(FolderPath& path, FolderPtr folder);
  virtual bool CreateLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool CreateRemoteFolder(FolderPath& path, FolderPtr folder);
  // A folder new here whose name a server file of the parent holds (each
  // side made one under the same name): renames the local folder to the
  // first "name (n)" free on both sides, as a conflict copy of a file is
  // named, so that its create on the server does not meet the taken name.
  virtual bool RenameLocalFolderAside(FolderPath& path, FolderPtr folder);
  virtual bool DeleteLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool DeleteRemoteFolder(FolderPath& path, FolderPtr folder);
  virtual bool SetFolderLocalContent(FolderPath& path, FolderPtr folder);
  virtual bool RemoveLocalContentFolder(FolderPath& path, FolderPtr folder);
  virtual bool MoveLocalContentFolder(FolderPath& path, FolderPtr folder);
  virtual bool SetLocalContentFolderSyncable(FolderPath& path, FolderPtr folder);
  virtual bool PutLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool RemoveLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool CommitLocalFolderSelected(FolderPath& path, FolderPtr folder);
  virtual bool CoerseLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool CoerseLocalFolderToSelectSync(FolderPath& path, FolderPtr folder);
  virtual bool SetLocalFolderParent(FolderPath& path, FolderPtr folder);
  virtual bool SetSizeLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool SetReadOnlyLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool SetTypeLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool SetShareLocalFolder(FolderPath& path, FolderPtr folder);
  virtual bool SetNewFolder(FolderPath& path, FolderPtr folder);
  // Record-only: a folder gone from this disk, with the files it held, takes
  // the local records of one removed from it, under its last local IDs.
  bool SetGoneFolderRemoved(FolderPath& path, FolderPtr folder);
  // The follow-up of a server-side folder operation.
  virtual bool OnRemoteExecutionComplete(FolderPath& path, FolderPtr folder);

  // The drivers after the file phase, over the children of the path's last
  // record.
  virtual bool ExecuteFolderDeletes(FolderPath& path);
  // From the change phase (the path ends with the parent): the delete of a
  // folder that a file or a new folder replaces under its name on the same
  // side, run ahead of the file phase and of the new folder's create, which
  // would find the name taken. The guard of the delete phase applies; a
  // refusal is left to that phase. False when the delete failed.
  virtual bool DeleteReplacedFolder(FolderPath& path, FolderPtr folder);
  virtual bool ExecuteFolderRemovals(FolderPath& path);
  virtual bool ExecuteFolderCoersionToSelectiveSyncs(FolderPath& path);
  virtual bool ExecuteFolderSyncables(FolderPath& path);

  // The listener set last; before any, a listener that ignores every event,
  // made on the first call and kept until one is set.
  virtual boost::shared_ptr<IFileSynchronizationStatusListener>
  GetFileSynchronizationStatusListener();
  // The handler set last; before any, one made on the first call with the
  // listener GetFileSynchronizationStatusListener returns, kept until one is
  // set.
  virtual boost::shared_ptr<SyncEngineExceptionHandler> GetExceptionHandler();

  // Throws OperationAbortedException when the pass's abort check, else the
  // application-wide abort request, is set. Every step of the analysis and
  // of the execution polls it.
  void CheckAborted();

 private:
  // The removal of a folder that left the disk while it leaves the
  // selection, when its records could not be kept as removed: its sync.db
  // rows go and its record is emptied; the server keeps the folder.
  void ForgetFolderGoneFromDisk(FolderPtr folder);

  boost::shared_ptr<SyncEngineExceptionHandler> mExceptionHandler;
  boost::shared_ptr<IFolderHierarchy> mSourceHierarchy;
  boost::shared_ptr<IFolderHierarchy> mDestinationHierarchy;
  boost::shared_ptr<IAbortOperationCheck> mAbortCheck;
  boost::shared_ptr<IFolderSynchronizationDatabase> mFolderSynchronizationDatabase;
  boost::shared_ptr<IFileSynchronizationStatusListener> mStatusListener;
  // The pass's own: set before its analysis (see SetServerWentBack).
  bool mServerWentBack = false;
};

}  // namespace ZEV
