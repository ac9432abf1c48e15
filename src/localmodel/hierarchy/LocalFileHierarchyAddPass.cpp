// Pass 1 of the reconciliation: adds, renames and moves, folder by folder.
//
// Each folder is listed once, with one statx per entry, and the LWV rows of
// its files and subfolders are read once. What the recursion knows already
// travels down with it (the folder's sync ID, path, relative path and the ID
// path of its files), so no ancestor is resolved again. The database is
// written only for items whose ID-map row or LWV row differs from the disk;
// the rows written are the ones the item-by-item reconciliation would write.
// A folder whose listing the last pass left kept (ListedFolders: nothing seen
// to change it since) is not listed; only its subfolders are entered. One
// listed again whose listing is as the last one found, with its rows as
// that listing left them, has its rows left unread.

#include <sstream>
#include <string_view>
#include <unordered_map>

#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/FolderChangeJournal.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/hierarchy/LocalReconcilePass.h"

namespace ZEV {

namespace {

// Rows of one folder by sync ID, with whether a listed item took each. The
// index refers to the IDs in the rows it holds, which never move once made,
// rather than copying each.
template <class Record>
class FolderRows {
 public:
  explicit FolderRows(std::vector<Record> rows) : rows_(std::move(rows)), taken_(rows_.size()) {
    index_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      index_.emplace(ID(rows_[i]), i);
    }
  }

  // The row of the sync ID, marked as taken; null when the folder has none.
  const Record* Take(std::wstring_view id) {
    const auto found = index_.find(id);
    if (found == index_.end()) {
      return nullptr;
    }
    taken_[found->second] = true;
    return &rows_[found->second];
  }

  // An untaken row of the name, if any; the names are indexed on the first
  // call only, as few folders ever need them.
  const Record* UntakenNamed(std::wstring_view name) {
    if (!namesIndexed_) {
      namesIndexed_ = true;
      names_.reserve(rows_.size());
      for (size_t i = 0; i < rows_.size(); ++i) {
        names_.emplace(Name(rows_[i]), i);
      }
    }
    const auto found = names_.find(name);
    return found == names_.end() || taken_[found->second] ? nullptr : &rows_[found->second];
  }

  template <class Visit>
  void ForEachUntaken(Visit visit) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (!taken_[i]) {
        visit(ID(rows_[i]));
      }
    }
  }

 private:
  static const std::wstring& ID(const FileInformation& row) { return row.GetFileID(); }
  static const std::wstring& ID(const FolderInformation& row) { return row.GetFolderID(); }
  static const std::wstring& Name(const FileInformation& row) { return row.GetFileName(); }
  static const std::wstring& Name(const FolderInformation& row) { return row.GetFolderName(); }

  const std::vector<Record> rows_;
  std::vector<bool> taken_;
  std::unordered_map<std::wstring_view, size_t> index_;
  bool namesIndexed_ = false;
  std::unordered_map<std::wstring_view, size_t> names_;
};

// Whether writing the disk fields into the row would change it: the fields
// that CopyPathFileInformationToLWVFileInformation copies.
bool FileRowDiffers(const FileInformation& row, const std::wstring& folderID,
                    const std::wstring& name, const LocalFileStatistics& statistics,
                    const std::wstring& version) {
  return row.GetFileSize() != statistics.size ||
         row.GetLastModified() != statistics.modificationTime ||
         row.GetCreationTime() != statistics.creationTime || row.GetFileName() != name ||
         row.GetFolderID() != folderID || row.GetContentVersion() != version;
}

// The same for CopyPathFolderInformationToLWVFolderInformation.
bool FolderRowDiffers(const FolderInformation& row, const FolderInformation& disk) {
  return row.GetFolderName() != disk.GetFolderName() ||
         row.GetParentFolderID() != disk.GetParentFolderID() ||
         row.GetFolderVersionID() != disk.GetFolderVersionID();
}

std::wstring PrintedForm(const FileInformation& record) {
  std::wostringstream out;
  out << &record;
  return out.str();
}

std::wstring JoinIDPath(const std::wstring& prefix, const std::wstring& name) {
  return prefix.empty() ? name : prefix + L"/" + name;
}

}  // namespace

void LocalFileHierarchy::ReconcileFileSystemAddRenameMoves(const FolderInformation& topFolder,
                                                           LocalReconcilePass& pass,
                                                           IAbortOperationCheck* abortCheck) {
  CheckAborted(abortCheck);
  // The root's row is written only when it differs: a write would count as a
  // change of the root for ListedFolders, and list it again every pass.
  FolderInformation lwvFolder;
  const bool rowCurrent = mLWVDatabase->GetFolderInformation(topFolder.GetFolderID(), lwvFolder) &&
                          !FolderRowDiffers(lwvFolder, topFolder);
  if (!rowCurrent && !ReconcileLWVFolderInfoWithFileSysFolderInfo(lwvFolder, topFolder)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Unable to reconcile folder information for path:"
                     << GetPathForFolder(topFolder) << L" , parentFolder:" << &topFolder);
    throw LWVReconciliationException();
  }
  pass.logIDs = IPreferences::Instance()->GetBoolSetting(LOG_FILE_IDS, false);
  // The ID paths of the files below resolve through the root and the folder
  // that holds it; their ID-map rows are kept current as for any other item.
  GetFileGUID(ZEVFS::GetParentPath(mRootPath));
  GetFileGUID(mRootPath);

  LocalReconcileFolder root;
  root.record = topFolder;
  root.path = mRootPath;
  ReconcileFolderAddRenameMoves(root, pass, abortCheck);
}

void LocalFileHierarchy::ReconcileFolderAddRenameMoves(const LocalReconcileFolder& folder,
                                                       LocalReconcilePass& pass,
                                                       IAbortOperationCheck* abortCheck) {
  const std::wstring& folderID = folder.record.GetFolderID();
  // The subfolders to enter, and whether each one's row must be written.
  // Only these stay while the recursion runs: the listing and the rows of
  // this folder are let go before it, so that each level below keeps no more
  // than a name and an ID per subfolder.
  using Subfolder = ReconcileSubfolder;
  std::vector<Subfolder> subfolders;
  // The stamp comes before the listing and the journal's count before the
  // rows, so that a change during either makes the next pass list again.
  ListedFolders::Stamp stamp;
  bool keepable = ListedFolders::ReadStamp(folder.path, stamp);
  std::vector<ListedFolders::Subfolder> keptSubfolders;
  // A kept listing's subfolders are entered as it listed them, their rows as they are.
  const auto takeKept = [&] {
    for (const ListedFolders::Subfolder& kept : keptSubfolders) {
      pass.Taken(kept.id);
      subfolders.push_back(Subfolder{kept.id, kept.name, false});
    }
  };
  if (keepable && !folder.wholeSubtree &&
      mListedFolders.Keeps(folderID, folder.path, stamp, keptSubfolders)) {
    ++pass.keptFolders;
    takeKept();
  } else {
    ++pass.listedFolders;
    const std::uint64_t readAt = FolderChangeJournal::Instance().Now();
    const LocalFolderListing listing(folder.path);
    if (keepable && !folder.wholeSubtree && listing.Complete() &&
        mListedFolders.KeepsListing(folderID, folder.path, stamp, listing.GetDigest(),
                                    keptSubfolders)) {
      ++pass.unchangedListings;
      takeKept();
    } else {
      ReconcileListing(folder, listing, readAt, stamp, keepable, pass, subfolders);
    }
  }

  EnterSubfolders(folder, subfolders, pass, abortCheck);
}

void LocalFileHierarchy::ReconcileListing(const LocalReconcileFolder& folder,
                                          const LocalFolderListing& listing, std::uint64_t readAt,
                                          const ListedFolders::Stamp& stamp, bool keepable,
                                          LocalReconcilePass& pass,
                                          std::vector<ReconcileSubfolder>& subfolders) {
  using Subfolder = ReconcileSubfolder;
  const std::wstring& folderID = folder.record.GetFolderID();
  std::vector<FileInformation> fileRows;
  std::vector<FolderInformation> folderRows;
  mLWVDatabase->GetFilesInFolder(folderID, fileRows);
  mLWVDatabase->GetChildFolders(folderID, folderRows);
  FolderRows<FileInformation> files(std::move(fileRows));
  FolderRows<FolderInformation> subfolderRows(std::move(folderRows));

  // Files, in listing order.
  for (const LocalFolderListing::Entry& entry : listing.Entries()) {
    if (entry.kind == LocalFolderListing::Entry::Kind::kFolder) {
      continue;
    }
    if (!ZEVFS::IsSyncableFilename(entry.name)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"[LWV] Get files in file system: skipping un-syncable file: "
                       << ZEVFS::AppendPath(folder.path, entry.name));
      continue;
    }
    if (entry.kind == LocalFolderListing::Entry::Kind::kUnreadable) {
      keepable = false;
      // Its attributes could not be read: the item-by-item path reports
      // what is wrong with it (and ends the pass when its ID cannot be read).
      const FileInformation disk = GetFileSystemFileInformation(
          ZEVFS::AppendPath(folder.path, entry.name), folderID, false);
      files.Take(disk.GetFileID());
      pass.Taken(disk.GetFileID());
      WriteFileRow(folder, disk);
      continue;
    }
    // A record with content at the file's place is the file's own if the
    // ID map lost its row (see AdoptUnmappedRecord); a content-less one stands
    // for a server file not yet on disk, whatever the disk holds there.
    const std::function<std::wstring()> recordAtPath = [&files, &entry] {
      const FileInformation* row = files.UntakenNamed(entry.name);
      return row != nullptr && !IsContentLess(*row) ? row->GetFileID() : std::wstring();
    };
    const std::wstring syncID = ResolveSyncID(
        entry.objectID, JoinIDPath(folder.fileIDPrefix, entry.name), pass.logIDs, &recordAtPath);
    pass.Taken(syncID);
    ReconcileListedFile(folder, entry, files.Take(syncID), syncID);
  }

  // Subfolders: every record first, in listing order, then depth first.
  for (const LocalFolderListing::Entry& entry : listing.Entries()) {
    if (entry.kind != LocalFolderListing::Entry::Kind::kFolder) {
      continue;
    }
    const std::wstring entryPath = ZEVFS::AppendPath(folder.path, entry.name);
    if (!ZEVFS::IsSyncableFilename(entry.name)) {
      ZEVLOG_WRITE(
          ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
          L"[LWV] GetSubfolders in file system: skipping un-syncable folder: " << entryPath);
      continue;
    }
    FolderInformation record;
    // As for files: a folder the records keep on disk (or are about to put
    // there) takes back its record if the ID map lost its row; one recorded
    // off the disk does not stand for whatever the disk holds at its name.
    const std::function<std::wstring()> recordAtPath = [&subfolderRows, &entry] {
      const FolderInformation* row = subfolderRows.UntakenNamed(entry.name);
      return row != nullptr && (row->IsSelectedForSync() || row->IsSelectionSwitchPending())
                 ? row->GetFolderID()
                 : std::wstring();
    };
    try {
      const std::wstring syncID = ResolveSyncID(entry.objectID, GetRelativePath(entryPath),
                                                pass.logIDs, &recordAtPath);
      record.SetParentFolderID(folderID);
      record.SetFolderName(entry.name);
      record.SetFolderVersionID(L"0");
      record.SetFolderID(syncID);
      pass.Taken(syncID);
    } catch (const std::exception& e) {
      keepable = false;
      // Skipped with its subtree, as a folder whose record cannot be built.
      ZEVLOG_WRITE(
          ZEVLOG::kError, ZEVLOG::kSyncEngine,
          L"[LWV] InitializeFolderInformationFromPath Exception (returning false): " << e);
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] GetSubfolders in file system retrieved syncable folder: "
                     << entryPath << L"  " << &record);
    const FolderInformation* row = subfolderRows.Take(record.GetFolderID());
    subfolders.push_back(Subfolder{record.GetFolderID(), entry.name,
                                   row == nullptr || FolderRowDiffers(*row, record)});
  }

  // Rows that no listed item took; only a folder read to its end tells.
  if (listing.Complete()) {
    files.ForEachUntaken(
        [&](const std::wstring& id) { pass.AddCandidate(pass.fileCandidates, id); });
    subfolderRows.ForEachUntaken(
        [&](const std::wstring& id) { pass.AddCandidate(pass.folderCandidates, id); });
  }
  if (keepable && listing.Complete()) {
    std::vector<ListedFolders::Subfolder> listed;
    listed.reserve(subfolders.size());
    for (const Subfolder& subfolder : subfolders) {
      listed.push_back(ListedFolders::Subfolder{subfolder.id, subfolder.name});
    }
    mListedFolders.Listed(folderID, folder.path, readAt, stamp, listing.GetDigest(),
                          std::move(listed));
  }
}

void LocalFileHierarchy::EnterSubfolders(const LocalReconcileFolder& folder,
                                         const std::vector<ReconcileSubfolder>& subfolders,
                                         LocalReconcilePass& pass,
                                         IAbortOperationCheck* abortCheck) {
  const std::wstring& folderID = folder.record.GetFolderID();
  for (const ReconcileSubfolder& subfolder : subfolders) {
    CheckAborted(abortCheck);
    FolderInformation record;
    record.SetParentFolderID(folderID);
    record.SetFolderName(subfolder.name);
    record.SetFolderVersionID(L"0");
    record.SetFolderID(subfolder.id);
    if (subfolder.writeRow) {
      FolderInformation lwvFolder;
      if (!ReconcileLWVFolderInfoWithFileSysFolderInfo(lwvFolder, record)) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                     L"Unable to reconcile folder information for path:"
                         << GetPathForFolder(record) << L" , parentFolder:" << &record);
        throw LWVReconciliationException();
      }
    }
    LocalReconcileFolder child;
    child.record = record;
    child.path = ZEVFS::AppendPath(folder.path, record.GetFolderName());
    child.fileIDPrefix = JoinIDPath(folder.fileIDPrefix, record.GetFolderID());
    child.wholeSubtree = folder.wholeSubtree || subfolder.writeRow;
    ReconcileFolderAddRenameMoves(child, pass, abortCheck);
  }
}

void LocalFileHierarchy::ReconcileListedFile(const LocalReconcileFolder& folder,
                                             const LocalFolderListing::Entry& entry,
                                             const FileInformation* row,
                                             const std::wstring& syncID) {
  const std::wstring& folderID = folder.record.GetFolderID();
  const LocalFileStatistics& statistics = entry.statistics;
  const std::wstring version = LocalContentVersion(statistics);
  auto diskRecord = [&] {
    FileInformation disk;
    disk.SetFolderID(folderID);
    disk.SetCreationTime(statistics.creationTime);
    disk.SetLastModified(statistics.modificationTime);
    disk.SetFileName(entry.name);
    disk.SetFileSize(statistics.size);
    disk.SetFileID(syncID);
    disk.SetContentVersion(version);
    return disk;
  };
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"[LWV] Get files in file system retrieved syncable file: "
                   << ZEVFS::AppendPath(folder.path, entry.name) << L"  "
                   << PrintedForm(diskRecord()));
  if (row != nullptr && !FileRowDiffers(*row, folderID, entry.name, statistics, version)) {
    return;
  }
  WriteFileRow(folder, diskRecord());
}

void LocalFileHierarchy::WriteFileRow(const LocalReconcileFolder& folder,
                                      const FileInformation& disk) {
  FileInformation lwv;
  if (!ReconcileLWVFileInfoWithFileSysFileInfo(lwv, disk)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Unable to reconcile file information for path:"
                     << GetPathForFile(disk) << L" , parentFolder: " << &folder.record
                     << L", File: " << &disk);
    throw LWVReconciliationException();
  }
}

}  // namespace ZEV
