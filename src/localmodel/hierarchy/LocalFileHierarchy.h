#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/FileChangeListenerList.h"
#include "foundation/NamedLock.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "localmodel/hierarchy/ListedFolders.h"
#include "localmodel/listing/LocalFolderListing.h"

namespace ZEV {

class IGUIDMapDatabase;
class SQLiteSelectiveSyncLWVDatabase;
struct LocalReconcileFolder;
struct LocalReconcilePass;
struct ReconcileSubfolder;

// The local side of synchronisation: the workspace folder on disk, seen
// through the local workspace view (lwv.db), with a stable sync ID for every
// file and folder kept in the ID map (syncid.db).
//
// Identity: an item's sync ID (a GUID, the FileID/FolderID of its records and
// the key of its LWV row) is found by its file object ID first, then by its ID
// path, else made new. The file object ID is the composite of device, inode
// and birth time (or inode generation), so it survives renames and moves on
// the same file system, while a new file that reuses a deleted file's inode
// number is a different object. The ID path is the fixed root text for the
// workspace root, the path below the root ("/A/B") for another folder, and
// the sync IDs of the folders below the root down to the parent followed by
// the name ("GA/GB/x.txt") for a file; a file replaced by a new file of the
// same name (save by replace) keeps its sync ID through it.
//
// Thread contract: an object is used by one thread at a time, normally the
// synchronisation thread; its two database connections belong to it alone.
// Exceptions:
// - AddFileChangeListener / RemoveFileChangeListener may be called from any
//   thread; the listener list guards itself (FileChangeListenerList), and
//   listeners are told on the file-event thread.
// - The reconciliation (Update) and the selective-sync schedule operations
//   hold the process-wide recursive named lock "ZEV-LFHSystemMutexName" for
//   their whole run, so those of different hierarchy objects (one per
//   synchronisation context, possibly on different threads) never overlap.
//   Other operations take no lock; SQLite's busy wait separates the
//   connections of different objects.
//
// The implementation is split by concern: construction, listeners and
// identity (LocalFileHierarchy.cpp, LocalFileHierarchyIdentity.cpp), disk
// records and the reconciliation of one item (LocalFileHierarchyRecords.cpp),
// lookups (LocalFileHierarchyLookup.cpp), LWV set-up
// (LocalFileHierarchyLWVSetup.cpp), the reconciliation pass
// (LocalFileHierarchyReconcile.cpp, LocalFileHierarchyAddPass.cpp,
// LocalFileHierarchyScans.cpp), record-only
// folder changes and the schedule (LocalFileHierarchyFolderRecords.cpp), disk
// folder operations (LocalFileHierarchyFolderOps.cpp), file operations
// (LocalFileHierarchyFileOps.cpp), streams and download finalisation
// (LocalFileHierarchyFinalize.cpp).
class LocalFileHierarchy : public ILocalFileHierarchy {
 public:
  // More folders than a path can hold: a parent chain of LWV rows this long
  // loops instead of reaching the workspace root.
  static constexpr size_t kMaxFolderDepth = 4096;

  // Reads the root from disk (it must exist as a visible folder with a
  // syncable name) and records it in the LWV. Throws FileNotFoundException
  // for a missing or unusable root and LWVReconciliationException when its
  // row cannot be written. The file watcher is made but not started.
  // An empty tempFolder means the private temporary folder.
  LocalFileHierarchy(const std::wstring& rootPath, const std::wstring& lwvDatabasePath,
                     const std::wstring& idDatabasePath, const std::wstring& tempFolder,
                     bool renameOnConflict);
  ~LocalFileHierarchy() override;
  LocalFileHierarchy(const LocalFileHierarchy&) = delete;
  LocalFileHierarchy& operator=(const LocalFileHierarchy&) = delete;

  // ---- IFolderHierarchy ----------------------------------------------------
  // The reconciliation of the disk with the LWV (LocalFileHierarchyReconcile).
  // With useChangeList, and the file watch running, folders that neither the
  // watch nor a record write saw change since the last pass keep their
  // listing (ListedFolders); without it, every folder is listed.
  bool Update(IAbortOperationCheck* abortCheck, bool useChangeList) override;
  std::set<std::wstring> GetFoldersSetLeavingByLastUpdate() override;
  FolderInformation GetTopLevelFolder() override;
  void GetSubfolders(const FolderInformation& folder,
                     std::vector<FolderInformation>& subfolders) override;
  bool IsUniqueName(const FolderInformation& parent, const std::wstring& name) override;
  bool IsValidName(const std::wstring& name) override;
  std::wstring SanitizeName(const std::wstring& name) override;
  FolderInformation CreateFolder(const FolderInformation& parent,
                                 const std::wstring& name) override;
  void DeleteFolder(const FolderInformation& folder) override;
  FolderInformation RenameFolder(const FolderInformation& folder,
                                 const std::wstring& newName) override;
  FolderInformation MoveFolder(const FolderInformation& folder,
                               const FolderInformation& newParent) override;
  FolderInformation SetFolderLocalContent(const FolderInformation& folder,
                                          bool localContent) override;
  FolderInformation GetFolderInformationByID(const std::wstring& folderID) override;
  FolderInformation SetFolderSize(const FolderInformation& folder, const std::wstring& size,
                                  const std::wstring& totalSize) override;
  FolderInformation SetFolderType(const FolderInformation& folder, const std::wstring& type,
                                  const std::wstring& owningWorkspace) override;
  FolderInformation SetFolderShareFlag(const FolderInformation& folder,
                                       const std::wstring& sharedFlag,
                                       const std::wstring& owningWorkspace) override;
  FolderInformation SetFolderReadOnly(const FolderInformation& folder, bool readOnly) override;
  bool IsFolderOnDisk(const FolderInformation& folder) override;
  FolderInformation PutFolder(const FolderInformation& parent,
                              const FolderInformation& folder) override;
  FolderInformation RemoveFolder(const FolderInformation& parent,
                                 const FolderInformation& folder) override;
  FolderInformation SetFolderName(const FolderInformation& folder,
                                  const std::wstring& name) override;
  FolderInformation SetFolderParent(const FolderInformation& folder,
                                    const FolderInformation& parent) override;
  FolderInformation SetNewFolder(const FolderInformation& parent,
                                 const std::wstring& name) override;
  void SetFolderDeleted(const FolderInformation& folder) override;
  FolderInformation SetFolderRemoved(const FolderInformation& parent,
                                     const FolderInformation& folder,
                                     const std::vector<FileInformation>& files) override;
  FolderInformation CoerseFolderToNotSelectiveSync(const FolderInformation& folder) override;
  FolderInformation CoerseFolderToSelectiveSync(const FolderInformation& folder) override;
  FolderInformation CommitFolderSelected(const FolderInformation& folder) override;
  // Drops the folder and everything below it from the LWV and the ID map, in
  // transactions that join open ones; the disk is not touched.
  void ForgetFolderAndChildren(const FolderInformation& folder) override;

  // ---- IFileHierarchy ------------------------------------------------------
  void GetFiles(const FolderInformation& folder, std::vector<FileInformation>& files) override;
  FileInformation UpdateFile(const FileInformation& file, IInputStream* input,
                             unsigned long long size, IProgressListener* progress) override;
  FileInformation CreateNewFile(const FolderInformation& folder, const std::wstring& name,
                                const std::wstring& universalID, IInputStream* input,
                                unsigned long long size, ZEV_TIMESTAMP creationTime,
                                ZEV_TIMESTAMP modificationTime,
                                IProgressListener* progress) override;
  FileInformation Rename(const FileInformation& file, const std::wstring& newName) override;
  FileInformation Move(const FileInformation& file, const FolderInformation& newFolder) override;
  void Delete(const FileInformation& file) override;
  FileInformation SetCapabilities(const FileInformation& file, std::uint32_t capabilities) override;
  bool IsFileBusy(const FileInformation& file) override;
  std::wstring GetFileMD5Hash(const FileInformation& file) override;
  // Starts the file watcher when it does not run; a listener added twice is
  // told twice. Any thread.
  void AddFileChangeListener(IFileHierarchyChangeListener* listener) override;
  // Removes every occurrence; the watcher keeps running. Any thread.
  void RemoveFileChangeListener(IFileHierarchyChangeListener* listener) override;

  // ---- ILocalFileHierarchy -------------------------------------------------
  // The local view, then the ID map.
  std::vector<ITransactionalDatabase*> GetRecordDatabases() override;
  std::wstring GetPathForFolder(const FolderInformation& folder) override;
  std::wstring GetPathForFile(const FileInformation& file) override;
  FileInformation GetFileInformationByID(const std::wstring& fileID) override;
  FileInformation GetFileInformationByUnivID(const std::wstring& univID) override;
  // The LWV record of the folder at the path; a folder on disk that the LWV
  // does not know yet is recorded first, with its missing ancestors.
  FolderInformation GetFolderInformationForPath(const std::wstring& path) override;
  FileInformation GetFileInformationForPath(const std::wstring& path) override;
  void GetPathToFolder(const FolderInformation& folder,
                       std::vector<FolderInformation>& chain) override;
  // The path without as many leading characters as the root path has; a
  // path shorter than the root comes back unchanged.
  std::wstring GetRelativePath(const std::wstring& absolutePath) override;
  std::wstring GetAbsolutePath(const std::wstring& relativePath) override;
  std::wstring GetTempFolder() override;
  // A fresh, empty file of this user alone (mkstemp in the private temporary
  // folder).
  std::wstring GetTempFilePath() override;
  boost::shared_ptr<IFileInputStream> CreateInputStreamFromPath(const std::wstring& path) override;
  boost::shared_ptr<IFileInputStream> CreateInputStreamFromFileInfo(
      const FileInformation& file) override;
  boost::shared_ptr<ITransactionedFileOutputStream> CreateOutputStream(
      const FileInformation& serverFile, const FileInformation* localFile,
      const FolderInformation* folder, const std::wstring& tempPath) override;
  std::wstring FinalizeFileDownload(boost::shared_ptr<FileInformation> recordedLocalFile,
                                    unsigned long long expectedSize, const std::wstring& tempPath,
                                    const std::wstring& destinationPath,
                                    const std::wstring& universalID, ZEV_TIMESTAMP creationTime,
                                    ZEV_TIMESTAMP modificationTime) override;
  FileInformation SetNewFile(const FileInformation& serverFile,
                             const FolderInformation& folder) override;
  FileInformation SetModifiedFile(const FileInformation& serverFile,
                                  const FileInformation& localFile) override;
  FileInformation SetFileName(const FileInformation& file, std::wstring newName) override;
  FileInformation SetFileParent(const FileInformation& file,
                                const FolderInformation& folder) override;
  void ForgetFile(const FileInformation& file) override;
  void SetFileDeleted(const FileInformation& file) override;
  void RemoveFile(const FileInformation& file) override;
  FileInformation SetFileLocalContent(const FileInformation& file, bool localContent) override;
  void EndPass(bool succeeded) override;
  bool IsLWVSetup() override;
  bool InitialLWVSetup(boost::shared_ptr<boost::property_tree::wptree> completeView) override;
  void ScheduleFoldersForSelectedSync(std::vector<FolderInformation>& folders) override;
  void GetFoldersScheduledForSelectedSync(std::map<std::wstring, bool>& scheduled) override;
  void MoveTempFileToFinalPath(const std::wstring& tempPath,
                               const std::wstring& finalPath) override;
  void CopyTempFileToFinalPath(const std::wstring& tempPath,
                               const std::wstring& finalPath) override;

  // ---- Own virtual operation -----------------------------------------------
  // Removes the ID-map rows of the folder's subtree, deepest first, without a
  // transaction of its own.
  virtual void InternalForgetFolderAndChildren(const FolderInformation& folder);

  // What the last committed Update did: the folders it listed, those whose
  // listing it kept from the pass before, and the listed ones whose rows it
  // left unread as their listing was the last one.
  struct ReconcileCounts {
    size_t listed = 0;
    size_t kept = 0;
    size_t unchanged = 0;
  };
  ReconcileCounts LastReconcileCounts() const { return mLastReconcileCounts; }

  // ---- Workspace owner -----------------------------------------------------
  // Marks the hierarchy of the synchronisation controller's context; only the
  // owner applies the selective-sync schedule during Update.
  void SetWorkspaceOwner();
  bool IsWSOwner() const;

  // ---- Identity (LocalFileHierarchyIdentity.cpp) ---------------------------
  // The composite file object ID of the item at the path (no symbolic link
  // followed); throws FileNotFoundException after a log line when nothing is
  // there.
  std::wstring GetFileObjectID(const std::wstring& path);
  // The same, and whether a folder is at the path (a final link followed).
  std::wstring GetFileObjectID(const std::wstring& path, bool& isFolder);
  // Looks the sync ID up by file object ID, then by ID path, else makes one,
  // and (re)writes the ID-map row with both keys, in a transaction that joins
  // an open one.
  std::wstring GetSyncID(const std::wstring& fileObjectID, const std::wstring& idPath);
  // The sync ID of the file or folder at an absolute path.
  std::wstring GetFileGUID(const std::wstring& path);
  // The ID path of a file at an absolute path (the file form, whatever the
  // item is).
  std::wstring GetFileIDPath(const std::wstring& path);
  // Ties a sync ID decided elsewhere to the disk item at the path; joins the
  // caller's ID-map transaction and opens none of its own.
  void LinkLWVIDWithFSID(const std::wstring& lwvID, const std::wstring& path);
  // Rewrites the ID paths of the known folders below a folder the agent has
  // just renamed or moved; joins the caller's ID-map transaction.
  void RefreshSubfolderIDPaths(const std::wstring& folderPath);
  // Deletes the ID-map row of the sync ID, in a transaction that joins an
  // open one.
  void RemoveID(const std::wstring& syncID);
  // Reads the row of a file object ID; writes nothing.
  bool GetMappingByFileObjectID(const std::wstring& fileObjectID, std::wstring& idPath,
                                std::wstring& syncID);

  // ---- Disk records and reconciliation of one item
  //      (LocalFileHierarchyRecords.cpp) --------------------------------------
  FolderInformation GetFileSystemFolderInformation(const std::wstring& path,
                                                   const std::wstring& parentFolderID,
                                                   bool mustExist);
  FileInformation GetFileSystemFileInformation(const std::wstring& path,
                                               const std::wstring& parentFolderID, bool mustExist);
  bool InitializeFolderInformationFromPath(FolderInformation& record,
                                           const std::wstring& parentFolderID,
                                           const std::wstring& path);
  // The content version is the modification time in nanoseconds followed by
  // the size (LocalContentVersion, LocalFileVersion.h).
  bool InitializeFileInformationFromPath(FileInformation& record, const std::wstring& folderID,
                                         const std::wstring& path, std::uint64_t size,
                                         std::uint64_t creationTime, std::uint64_t modificationTime,
                                         std::uint32_t modificationNanoseconds = 0);
  bool InitializeFolderInformationFromLWV(FolderInformation& record, const std::wstring& id);
  bool InitializeFileInformationFromLWV(FileInformation& record, const std::wstring& id);
  void CopyPathFolderInformationToLWVFolderInformation(const FolderInformation& disk,
                                                       FolderInformation& lwv);
  void CopyPathFileInformationToLWVFileInformation(const FileInformation& disk,
                                                   FileInformation& lwv);
  bool ReconcileLWVFolderInfoWithFileSysFolderInfo(FolderInformation& lwv,
                                                   const FolderInformation& disk);
  bool ReconcileLWVFileInfoWithFileSysFileInfo(FileInformation& lwv, const FileInformation& disk);
  FolderInformation ReconcileFolderInformationForPath(const std::wstring& path,
                                                      const std::wstring& parentFolderID,
                                                      bool mustExist);
  FileInformation ReconcileFileInformationForPath(const std::wstring& path,
                                                  const std::wstring& parentFolderID,
                                                  bool mustExist);

  // ---- Reconciliation pass (LocalFileHierarchyReconcile.cpp,
  //      LocalFileHierarchyScans.cpp) -----------------------------------------
  // Throws ConfigurationException, after a log line, when the workspace root
  // is missing, cannot be read, or was replaced by an empty folder while the
  // LWV records content below it (an unmounted volume).
  void CheckWorkspaceRoot(const std::wstring& rootPath);
  void ReconcileFileSystemWithLWV(const FolderInformation& topFolder, const std::wstring& rootPath,
                                  IAbortOperationCheck* abortCheck);
  // Pass 1 for the top-level folder and everything below it on disk; the
  // LWV rows that no disk item took are left in `pass` for pass 3.
  void ReconcileFileSystemAddRenameMoves(const FolderInformation& topFolder,
                                         LocalReconcilePass& pass,
                                         IAbortOperationCheck* abortCheck);
  void ReconcileScheduledSelectiveSyncFolders();
  // Pass 3: examines the deletion candidates that pass 1 left, the only rows
  // whose items can be gone.
  void ReconcileFileSystemDeletes(const LocalReconcilePass& pass, IAbortOperationCheck* abortCheck);
  // Pass 3 for the LWV subtree of a folder whose absolute path is `path`:
  // every recorded file and folder with nothing at its path is dropped.
  void ReconcileFileSystemDeletes(const FolderInformation& folder, const std::wstring& path,
                                  IAbortOperationCheck* abortCheck);
  // Pass 3 helper for a folder gone from the disk that holds, at any depth, a
  // folder not selected for sync (whose content this disk never held): puts
  // the folder back, empty and under its sync ID, sets `path` to where it now
  // stands (beside a file that took its name, under a free name) and returns
  // true. False, with nothing changed, when it holds none.
  bool PutBackFolderHoldingDeselected(const FolderInformation& folder, std::wstring& path);
  // Pass 3 helper for a folder leaving the disk that is already gone: records
  // the removal of it and of every folder below it as done.
  void DeselectGoneFolder(const FolderInformation& folder);
  // Pass 3 helper: the path of a folder below a folder chosen again whose
  // choice is not committed yet, else empty.
  std::wstring PathBelowFolderChosenAgain(const FolderInformation& folder);
  // Pass 3 helper for the subtree of a folder below (or being) a folder chosen
  // again, at `path`: a selected folder with nothing at its path is made part
  // of the choice again, so that the pass puts it back.
  void RejoinPutBack(const FolderInformation& folder, const std::wstring& path);
  // Disk records of the syncable files, respectively subfolders, of a folder.
  void GetFilesInFileSystem(const FolderInformation& folder, std::vector<FileInformation>& out);
  void GetSubfoldersInFileSystem(const FolderInformation& folder,
                                 std::vector<FolderInformation>& out);

  // ---- Pass 1 of one folder (LocalFileHierarchyAddPass.cpp) -----------------
  // Lists the folder once, reconciles its files and subfolders with the LWV
  // rows of the folder read once, and descends.
  void ReconcileFolderAddRenameMoves(const LocalReconcileFolder& folder, LocalReconcilePass& pass,
                                     IAbortOperationCheck* abortCheck);
  // The rows of a folder listed anew, read and put right from the listing;
  // `subfolders` gets the subfolders to enter, and the listing is kept for
  // the next pass when it is whole and every entry could be read.
  void ReconcileListing(const LocalReconcileFolder& folder, const LocalFolderListing& listing,
                        std::uint64_t readAt, const ListedFolders::Stamp& stamp, bool keepable,
                        LocalReconcilePass& pass, std::vector<ReconcileSubfolder>& subfolders);
  // Writes the rows marked so and descends into each subfolder.
  void EnterSubfolders(const LocalReconcileFolder& folder,
                       const std::vector<ReconcileSubfolder>& subfolders, LocalReconcilePass& pass,
                       IAbortOperationCheck* abortCheck);
  // The LWV row of one listed file; `row` is the folder's row of its sync ID,
  // null when the folder has none.
  void ReconcileListedFile(const LocalReconcileFolder& folder,
                           const LocalFolderListing::Entry& entry, const FileInformation* row,
                           const std::wstring& syncID);
  // Writes the LWV row of a file's disk record; throws
  // LWVReconciliationException after a log line when it cannot.
  void WriteFileRow(const LocalReconcileFolder& folder, const FileInformation& disk);
  // Pass 3 helper: the path of a folder whose recorded content is examined
  // for deletions (its chain from the root is selected and it can be listed),
  // else empty.
  std::wstring ExaminedFolderPath(const std::wstring& folderID);
  // GetSyncID with the log flag read by the caller. When neither the file
  // object ID nor the ID path has a row, `recordAtPath` (if given) names the
  // LWV record at the item's place, if any: a record without a row of its own
  // lost it to a commit that did not land (a killed process, a full disk)
  // and takes the item back instead of a new sync ID.
  std::wstring ResolveSyncID(const std::wstring& fileObjectID, const std::wstring& idPath,
                             bool logIDs,
                             const std::function<std::wstring()>* recordAtPath = nullptr);
  // ResolveSyncID's take-back of a record without an ID-map row.
  bool AdoptUnmappedRecord(const std::function<std::wstring()>* recordAtPath,
                           const std::wstring& idPath, std::wstring& syncID);

  // ---- LWV set-up (LocalFileHierarchyLWVSetup.cpp) --------------------------
  void InitialLWVFolderSetup(const std::wstring& parentFolderID,
                             const boost::property_tree::wptree& entry);

  // ---- Disk folder operations (LocalFileHierarchyFolderOps.cpp) -------------
  // A name that nothing in the folder uses yet: the name itself, else
  // "stem (<tag>N).ext" for N = 1..1000.
  std::wstring FindUniqueName(const std::wstring& folderPath, const std::wstring& name,
                              const std::wstring& tag);
  // The database half of RemoveFolder.
  void DeselectFolders(const FolderInformation& folder);

 protected:
  // The folder's LWV row, or the given record when there is none.
  FolderInformation LenientFolderRecord(const FolderInformation& folder);
  // The folder's LWV row; logs the text and the folder at level 2 and throws
  // FileNotFoundException when there is none.
  FolderInformation StrictFolderRecord(const FolderInformation& folder,
                                       const wchar_t* missingRowText);
  // Writes the folder's row, logs the text and the record at level 4 and
  // returns the record.
  FolderInformation WriteFolderRecord(const FolderInformation& record, const wchar_t* successText);

  // The named-lock object, made on first use. REQUIRES: the calling thread is
  // the one using this object.
  ZEVMutexBase& SystemMutex();

  // Whether local operations may give an item a free name when the wanted
  // one is taken; true after construction, set and restored by the
  // local-content operations for their own duration.
  bool mRenameOnConflict;
  const std::wstring mRootPath;
  std::wstring mTempFolder;
  // The root's LWV record, made at construction and not refreshed.
  FolderInformation mTopLevelFolder;
  // The listener list with the file watcher that tells it.
  FileChangeListenerList mChangeListeners;
  boost::shared_ptr<SQLiteSelectiveSyncLWVDatabase> mLWVDatabase;
  boost::shared_ptr<IGUIDMapDatabase> mIDDatabase;
  // The root's file object ID as the ID map last knew it: a root that no
  // longer carries it was replaced (or its volume unmounted).
  std::wstring mRootObjectID;
  bool mWorkspaceOwner = false;
  // What the last Update's listings leave for the next (the pass's thread
  // only).
  ListedFolders mListedFolders;
  // Whether the first Update looked for what an earlier process's pass learned.
  bool mListingMemoryTried = false;
  ReconcileCounts mLastReconcileCounts;
  // The folders whose scheduled deselection the last Update took in (the
  // pass's thread only).
  std::set<std::wstring> mSetLeavingByLastUpdate;
  boost::shared_ptr<ZEVSyncMutex> mSystemMutex;
};

}  // namespace ZEV
