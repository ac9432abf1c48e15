#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "filesync/IFileSynchronizationDelegate.h"
#include "filesync/QuietFolders.h"
#include "filesync/IFolderSynchronizationDelegate.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"

namespace ZEV {

// The transfer strategy of the context; the file transfer subsystem defines it.
class IFileTransferStrategy;
class FileActionFrame;
class TransferLookahead;

// The file half of every synchronisation pass: pairs the last synchronised and
// current states of every file on both sides into one SynchronizedFile record
// per file, decides each record's actions and carries them out through the
// local hierarchy, the server hierarchy, the transfer strategy and sync.db.
//
// One delegate lives as long as its synchronisation context; between passes
// it keeps only its members. The virtual operations are declared in their
// fixed table order, and calls between them go through the virtual table, so
// an override takes effect wherever the operation is used.
//
// Thread contract: every operation runs on the synchronisation thread, one
// pass at a time, and the delegate takes no lock. Only the abort check and the
// application-wide abort request are changed by other threads; both are
// atomic.
class FileSynchronizationDelegate : public IFileSynchronizationDelegate {
 public:
  typedef boost::shared_ptr<SynchronizedFile> FilePtr;

  // Joins the two halves of a file moved between folders while the analysis
  // of one pass walks the tree. Keys are file IDs, compared code unit by code
  // unit.
  class FileMoveAnalysisCache {
   public:
    FileMoveAnalysisCache() = default;
    virtual ~FileMoveAnalysisCache();
    // The record that stands for file from now on: file itself, or the record
    // registered first under one of its IDs, completed with file's states.
    // Never throws: a step that fails is logged and the next one runs.
    virtual FilePtr AnalyzePotentialMove(FilePtr file, bool parentMovedLocally,
                                         bool parentMovedRemotely);
    // The side's file ID: the Current state's, else the Last state's. Logs
    // and throws ApplicationException when the checkpoint holds neither.
    static std::wstring GetFileID(const FileCheckpoint& checkpoint);
    // The record that stands for file now: file itself unless it was merged
    // into another, else the end of its chain of Superseded entries.
    FilePtr GetSurvivor(const FilePtr& file);

    // Each key keeps the record that registered it first, which may since
    // have been merged into another: a lookup goes through GetSurvivor.
    std::map<std::wstring, FilePtr> LocalFileMap;
    std::map<std::wstring, FilePtr> RemoteFileMap;
    // Records that were merged into another one, each with the record it was merged into: the
    // two halves of a file moved on both sides can meet in two different records (the local
    // half in one, the server half in another). One entry per merge, however many keys and
    // entries name the merged record, keeps a mass move linear; GetSurvivor shortens the
    // chains it follows. A record here may already stand in a folder's Files: its survivor
    // takes its place there, or its partial states would be acted on, and the folder that is
    // to run the file's moves would lack it.
    std::map<FilePtr, FilePtr> Superseded;
  };

  // Note the order: the database comes before the folder delegate.
  FileSynchronizationDelegate(boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
                              boost::shared_ptr<IFileHierarchy> serverHierarchy,
                              boost::shared_ptr<IFileSynchronizationDatabase> database,
                              boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
                              boost::shared_ptr<IFileTransferStrategy> transferStrategy);
  ~FileSynchronizationDelegate() override;

  void AnalyzeFiles(FolderPath& path) override;
  bool DeleteFilesReplacedByFolders(FolderPath& path) override;
  bool SynchronizeFiles(FolderPath& path) override;
  // Also points the exception handler held now (made first when there is
  // none) at the listener, so that handled errors reach it too.
  void SetStatusListener(boost::shared_ptr<IFileSynchronizationStatusListener> listener) override;
  void SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> abortCheck) override;
  // The handler keeps its own listener.
  void SetExceptionHandler(boost::shared_ptr<SyncEngineExceptionHandler> handler) override;
  boost::shared_ptr<IFileSynchronizationDatabase> GetFileSynchronizationDatabase() override;
  void SetServerWentBack(bool wentBack) override;
  void BeginPass(bool full) override;
  void RecallLastPasses() override;
  void EndPass(bool succeeded) override;

  // The decision: each layer asks the one below it and adjusts its answer.
  // The folder the file is looked at in is the path's last record. None of
  // them changes the record or the folder; look-up failures propagate.
  virtual std::uint64_t GetFileSynchronizationActions(FolderPath& path, FilePtr file);
  // Folders whose selection changes and moves between selected and unselected
  // folders.
  virtual std::uint64_t GetSelectiveSyncFileSynchronizationActions(FolderPath& path, FilePtr file);
  // Read-only server folders and local-content files and folders.
  virtual std::uint64_t GetReadOnlyFileSynchronizationActions(FolderPath& path, FilePtr file);
  // From the record's two checkpoints alone.
  virtual std::uint64_t GetStandardFileSynchronizationActions(FolderPath& path, FilePtr file);

  // The analysis walks, over the folder at the end of the path and every
  // folder below it that is not already on the path; each leaves the path as
  // it found it. AnalyzeFolderContents fills Files and decides the bits;
  // FinalizeAnalysis decides them again bottom-up and sets (never clears)
  // ContainsChanges. Failures propagate; records already placed stay.
  // `pathChanged` is the journal's count of the last change to the row of a
  // folder above (FolderChangeJournal).
  virtual void AnalyzeFolderContents(FolderPath& path,
                                     boost::shared_ptr<FileMoveAnalysisCache> cache,
                                     bool parentMovedLocally, bool parentMovedRemotely,
                                     std::uint64_t pathChanged);
  virtual void FinalizeAnalysis(FolderPath& path);
  // The rest of AnalyzeFolderContents: the folders below, then the folder's
  // own bits.
  void AnalyzeSubfolders(FolderPath& path, const boost::shared_ptr<FileMoveAnalysisCache>& cache,
                         bool parentMovedLocally, bool parentMovedRemotely,
                         std::uint64_t pathChanged);

  // The action handlers: true when done and recorded, false when left for a
  // later pass.
  virtual bool UploadNewFile(FolderPath& path, FilePtr file);
  // Before the upload of a new file whose name a server folder holds (each
  // side made one under the name, or the folder is not chosen for this
  // disk): renames the local file to the first numbered name free on both
  // sides, as a conflict copy is named. True when there was nothing to do.
  virtual bool RenameNewFileAside(FolderPath& path, FilePtr file);
  virtual bool UploadModifiedFile(FolderPath& path, FilePtr file);
  virtual bool DownloadNewFile(FolderPath& path, FilePtr file);
  virtual bool DownloadModifiedFile(FolderPath& path, FilePtr file);
  virtual bool RedownloadFile(FolderPath& path, FilePtr file);
  virtual bool HandleConflictingNewFile(FolderPath& path, FilePtr file);
  virtual bool HandleConflictingModifiedFile(FolderPath& path, FilePtr file);
  virtual bool RenameLocalFile(FolderPath& path, FilePtr file);
  virtual bool RenameRemoteFile(FolderPath& path, FilePtr file);
  virtual bool RemoveLocalFile(FolderPath& path, FilePtr file);
  virtual bool SetLocalFileParent(FolderPath& path, FilePtr file);
  virtual bool SetFileLocalContent(FolderPath& path, FilePtr file);
  virtual bool MoveLocalFileBack(FolderPath& path, FilePtr file);
  virtual bool MoveLocalContent(FolderPath& path, FilePtr file);
  virtual bool SetLocalFileSyncable(FolderPath& path, FilePtr file);
  virtual bool DeleteLocalFile(FolderPath& path, FilePtr file);
  virtual bool DeleteRemoteFile(FolderPath& path, FilePtr file);
  virtual bool MoveLocalFile(FolderPath& path, FilePtr file);
  virtual bool MoveRemoteFile(FolderPath& path, FilePtr file);
  virtual bool SetCapabilitiesLocalFile(FolderPath& path, FilePtr file);

  // The listener set last; before any, a listener that ignores every event,
  // made on the first call and kept until one is set.
  boost::shared_ptr<IFileSynchronizationStatusListener> GetFileSynchronizationStatusListener();
  // The handler set last; before any, one made on the first call with the
  // listener GetFileSynchronizationStatusListener returns.
  boost::shared_ptr<SyncEngineExceptionHandler> GetExceptionHandler();
  // Throws OperationAbortedException when the pass's abort check, else the
  // application-wide abort request, is set.
  void CheckAborted();

 private:
  // The walk of the path's last folder: its files, then its subfolders'.
  bool SynchronizeFolderFiles(FolderPath& path, TransferLookahead& ahead);
  // DownloadNewFile and, with `redownload`, RedownloadFile.
  bool DownloadAsNewFile(FolderPath& path, FilePtr file, bool redownload);
  // Finds the name a local file steps aside to; its failures travel on.
  typedef std::function<std::wstring(const FileInformation& localFile)> NameSearch;
  // Renames the record's local file to the name `search` finds for it and
  // answers its new state. The rename raises BeforeRenameFile, then
  // AfterRenameFile or, when it fails, RenameFileError before the failure
  // travels on; nothing is raised when the search fails.
  FileInformation RenameAside(FileActionFrame& frame, FilePtr file, const NameSearch& search);
  // RenameAside to a name free on the disk and in each of the server folders.
  FileInformation RenameToFreeName(FileActionFrame& frame, FilePtr file,
                                   const std::vector<FolderInformation>& serverFolders);
  // Whether the local file and the server's file hold the same bytes.
  bool HaveSameContent(const FileInformation& mine, const FileInformation& theirs);
  // The server file in `folder`, other than the record's own (when the
  // server still has it), that holds the record's local bytes under a
  // numbered name of the file's: the copy the server keeps of a conflicting
  // upload. Null when there is none.
  const FileInformation* ServerCopyOfLocalEdit(const SynchronizedFolder& folder,
                                               const SynchronizedFile& file);
  // Whether the record holds a local edit, made in the path's last folder, of
  // a file the server deleted since, that the server keeps already as a copy
  // (ServerCopyOfLocalEdit): a pass ended after sending the edit, before the
  // answer came. False when the local file cannot be read.
  bool EditKeptAfterServerDelete(const FolderPath& path, const SynchronizedFile& file);
  // Pairs in sync.db each file new to the analysis on the server with the
  // local file of the same universal ID that the analysis sends up as new
  // (unpaired, or paired with a server file that is gone): the server made
  // that file from this disk's upload, and the pass that sent it ended before
  // it recorded the pair. Only a pair of the same bytes is recorded, at the
  // server's place, so that the local file's move or rename since then is
  // decided as a change of its own. True when a pair was recorded (the
  // analysis is then stale).
  bool PairLostUploads(const boost::shared_ptr<SynchronizedFolder>& root);
  // Pairs in sync.db, folder by folder, a server file whose local copy is gone with the local
  // file that the analysis sends up as new under the same name in the same folder, when the
  // two hold the same bytes: a pass that brought the server's version down (a copy deleted
  // here and changed there) ended before it recorded the pair, and the disk holds that very
  // version. True when a pair was recorded (the analysis is then stale).
  bool PairLostRestores(const boost::shared_ptr<SynchronizedFolder>& root);
  // Records the pair a lost pass left unrecorded: the local half as it stands synchronised.
  void RecordLostPair(const FileInformation& localLast, const FileInformation& server);
  // Records a record whose two current states hold the same bytes as
  // synchronised, raising OnFileCorrelated; nothing is transferred.
  void CorrelateIdentical(const FileActionFrame& frame, FolderPath& path, const FilePtr& file,
                          bool isNew);
  // The record databases the analysis reads (empty when one side has none),
  // and the file that keeps its quiet folders for a later process.
  std::vector<ITransactionalDatabase*> AnalysisDatabases() const;
  std::wstring QuietMemoryPath() const;

  boost::shared_ptr<SyncEngineExceptionHandler> mExceptionHandler;
  boost::shared_ptr<ILocalFileHierarchy> mLocalHierarchy;
  boost::shared_ptr<IFileHierarchy> mServerHierarchy;
  boost::shared_ptr<IFolderSynchronizationDelegate> mFolderDelegate;
  boost::shared_ptr<IFileTransferStrategy> mTransferStrategy;
  boost::shared_ptr<IAbortOperationCheck> mAbortCheck;
  boost::shared_ptr<IFileSynchronizationDatabase> mFileSynchronizationDatabase;
  boost::shared_ptr<IFileSynchronizationStatusListener> mStatusListener;
  // The pass's own: set before its analysis (see SetServerWentBack).
  bool mServerWentBack = false;
  // Folders whose files the next analyses may leave unread; kept across passes.
  QuietFolders mQuietFolders;
  // Whether RecallLastPasses looked for what an earlier process learned.
  bool mQuietMemoryTried = false;
  // Whether this pass's analysis reads every folder (see BeginPass).
  bool mFullAnalysis = true;
};

}  // namespace ZEV
