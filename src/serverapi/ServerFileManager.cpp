#include "serverapi/ServerFileManager.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/CountSetting.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/IAbortOperationCheck.h"
#include "foundation/Log.h"
#include "foundation/ParallelEach.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/DatabaseTransaction.h"
#include "localmodel/records/RevisionOrder.h"
#include "serverapi/IWorkspaceSession.h"

namespace ZEV {

namespace {

void ThrowIfAborted(IAbortOperationCheck* abortCheck) {
  if (abortCheck != nullptr && abortCheck->IsAborted()) {
    throw OperationAbortedException();
  }
}

// The IDs of every folder a change list reports, at any depth (deleted ones included).
void CollectFolderIDs(const ServerFileManager::Entry& entry, std::set<std::wstring>& ids) {
  for (const ServerFileManager::Entry& child : entry->ChildChanges) {
    ids.insert(child->Folder.GetFolderID());
    CollectFolderIDs(child, ids);
  }
}

// Everything the change list reports inside a deleted folder is gone as well, whatever its
// entry says (the read-only pass adds mirrored subfolders as entries that are not marked). An
// item moved into the folder since the mirror's revision still stands at its former place in
// the mirror, out of reach of the subtree delete, so each goes by its own ID.
void RemoveWithEverythingInside(SQLiteFileServerDatabase& mirror,
                                const WorkspaceFolderChanges& entry) {
  mirror.RemoveFolder(entry.Folder.GetFolderID());
  for (const auto& child : entry.ChildChanges) {
    RemoveWithEverythingInside(mirror, *child);
  }
  for (const auto* files : {&entry.ChangedFiles, &entry.DeletedFiles}) {
    for (const FileInformation& file : *files) {
      mirror.RemoveFile(file.GetFileID());
    }
  }
}

}  // namespace

ServerFileManager::ServerFileManager(const std::wstring& databasePath,
                                     boost::shared_ptr<IWorkspaceSession> session)
    : WorkspaceAPI(std::move(session)),
      MirrorDatabase(databasePath),
      listingsInFlight_(ReadCountSetting(Debug::kListingsInFlight, kDefaultListingsInFlight,
                                         kMostListingsInFlight)) {}

ServerFileManager::~ServerFileManager() = default;

bool ServerFileManager::Update(IAbortOperationCheck* abortCheck, bool useDeltas) {
  if (!useDeltas) {
    const std::wstring storedRevision = MirrorDatabase.GetWorkspaceUpdateVersion();
    Entry snapshot = SnapshotEntireWorkspace(abortCheck);
    ProcessChanges(snapshot);
    const std::wstring newRevision = snapshot->Folder.GetFolderVersionID();
    const bool wentBack = IsOlderRevision(newRevision, storedRevision);
    if (wentBack) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerAPI,
                   L"The server's workspace revision " << newRevision << L" is older than "
                                                       << storedRevision
                                                       << L": the server went back in time");
    }
    DatabaseTransaction transaction(&MirrorDatabase);
    MirrorDatabase.Clear();
    ApplyChanges(snapshot);
    MirrorDatabase.SetWorkspaceUpdateVersion(newRevision);
    // In the same transaction as the older revision: once that is stored, nothing else would
    // remember that the server lost what this installation had seen.
    if (wentBack) {
      MirrorDatabase.SetWorkspaceRewound(true);
    }
    transaction.Commit();
    return true;
  }

  const std::wstring storedRevision = MirrorDatabase.GetWorkspaceUpdateVersion();
  Entry tree;
  if (storedRevision.empty()) {
    tree = SnapshotEntireWorkspace(abortCheck);
  } else {
    tree = WorkspaceAPI.GetWorkspaceChangesSinceVersion(storedRevision);
    ProcessDeltaFoldersForPermissionChanges(tree);
  }
  ProcessChanges(tree);
  const std::wstring newRevision = tree->Folder.GetFolderVersionID();
  if (newRevision == storedRevision) {
    return false;
  }
  DatabaseTransaction transaction(&MirrorDatabase);
  if (storedRevision.empty()) {
    MirrorDatabase.Clear();
  }
  ApplyChanges(tree);
  MirrorDatabase.SetWorkspaceUpdateVersion(newRevision);
  transaction.Commit();
  return true;
}

void ServerFileManager::SetWorkspaceRewound(bool rewound) {
  MirrorDatabase.SetWorkspaceRewound(rewound);
}

ServerFileManager::Entry ServerFileManager::SnapshotEntireWorkspace(
    IAbortOperationCheck* abortCheck) {
  ThrowIfAborted(abortCheck);
  return SnapshotFolderAndSubfolders(WorkspaceAPI.GetWorkspaceContents(), abortCheck);
}

ServerFileManager::Entry ServerFileManager::SnapshotFolderAndSubfolders(
    const boost::shared_ptr<WorkspaceFolderContents>& contents, IAbortOperationCheck* abortCheck) {
  std::set<std::wstring> listed{contents->Folder.GetFolderID()};
  return SnapshotFolderAndSubfolders(contents, abortCheck, listed);
}

ServerFileManager::Entry ServerFileManager::SnapshotFolderAndSubfolders(
    const boost::shared_ptr<WorkspaceFolderContents>& contents, IAbortOperationCheck* abortCheck,
    std::set<std::wstring>& listed) {
  ThrowIfAborted(abortCheck);
  // Level by level, each level's folders asked for together (ListingsInFlight at a time): on a
  // real link a tree of many folders would otherwise wait for one round trip per folder. The
  // entries are joined to their parents in the order each parent lists them.
  struct Pending {
    WorkspaceFolderChanges* parent;
    FolderInformation folder;
    boost::shared_ptr<WorkspaceFolderContents> contents;
  };
  std::vector<Pending> level;
  // A folder listed a second time (inside itself, below itself, or beside itself) would be
  // fetched again and again: a tree holds each folder once, so such an answer is refused.
  const auto takeChildren = [&](WorkspaceFolderChanges* parent,
                                const WorkspaceFolderContents& listing,
                                std::vector<Pending>& into) {
    for (const FolderInformation& child : listing.ChildFolders) {
      if (!listed.insert(child.GetFolderID()).second) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                     L"The server lists folder " << child.GetFolderID()
                                                 << L" more than once in its tree (in folder "
                                                 << listing.Folder.GetFolderID() << L")");
        throw UnexpectedServerResponseException();
      }
      into.push_back({parent, child, nullptr});
    }
  };
  const auto entryOf = [](const WorkspaceFolderContents& listing) {
    Entry entry(new WorkspaceFolderChanges);
    entry->Folder = listing.Folder;
    entry->ChangedFiles = listing.ChildFiles;
    return entry;
  };
  Entry root = entryOf(*contents);
  takeChildren(root.get(), *contents, level);
  std::mutex abortMutex;  // the check is asked from the fetching threads, one at a time
  while (!level.empty()) {
    ParallelEach(level.size(), listingsInFlight_, [&](std::size_t i) {
      {
        std::lock_guard<std::mutex> lock(abortMutex);
        ThrowIfAborted(abortCheck);
      }
      level[i].contents = WorkspaceAPI.GetFolderContents(level[i].folder);
    });
    std::vector<Pending> next;
    for (const Pending& pending : level) {
      Entry entry = entryOf(*pending.contents);
      pending.parent->ChildChanges.push_back(entry);
      takeChildren(entry.get(), *pending.contents, next);
    }
    level.swap(next);
  }
  return root;
}

void ServerFileManager::ProcessChanges(Entry& entry) {
  ProcessSharedFolders(entry, nullptr);
  ProcessSharedInHeirarchy(entry, false);
}

void ServerFileManager::ProcessSharedFolders(Entry& entry, const FolderInformation* folder) {
  const FolderInformation& own = folder != nullptr ? *folder : entry->Folder;
  const bool shared = own.GetFolderType() == FolderInformation::Shared;
  for (Entry& child : entry->ChildChanges) {
    if (child->Deleted) {
      continue;
    }
    if (shared) {
      child->Folder.SetFolderType(FolderInformation::Shared);
    }
    ProcessSharedFolders(child, &child->Folder);
  }
}

bool ServerFileManager::ProcessSharedInHeirarchy(Entry& entry, bool parentShared) {
  const bool ownShared = entry->Folder.GetFolderType() == FolderInformation::Shared;
  bool belowShared = false;
  for (Entry& child : entry->ChildChanges) {
    if (!child->Deleted) {
      belowShared = ProcessSharedInHeirarchy(child, ownShared) || belowShared;
    }
  }
  if (entry->Folder.GetFolderID() == WorkspaceServerAPI::WORKSPACES_ROOT_FOLDER_ID) {
    return false;
  }
  if (parentShared) {
    entry->Folder.SetSharedFlag(FolderInformation::ParentShared);
  } else if (ownShared) {
    entry->Folder.SetSharedFlag(FolderInformation::TopLevelShared);
  } else if (belowShared) {
    entry->Folder.SetSharedFlag(FolderInformation::ChildShared);
  } else {
    entry->Folder.SetSharedFlag(FolderInformation::NotShared);
  }
  return ownShared || belowShared;
}

void ServerFileManager::ProcessDeltaFoldersForPermissionChanges(Entry& changes) {
  std::set<std::wstring> reported;
  CollectFolderIDs(changes, reported);
  for (Entry& entry : changes->ChildChanges) {
    ProcessSubFoldersForPermissionChanges(entry, false, reported);
  }
}

void ServerFileManager::ProcessSubFoldersForPermissionChanges(
    Entry& entry, bool readOnlyChanged, const std::set<std::wstring>& reported) {
  if (!readOnlyChanged) {
    FolderInformation mirrored;
    if (MirrorDatabase.GetFolderInformation(entry->Folder.GetFolderID(), mirrored) &&
        mirrored.IsReadOnly() != entry->Folder.IsReadOnly()) {
      readOnlyChanged = true;
    }
  }
  std::vector<FolderInformation> mirrorChildren;
  MirrorDatabase.GetChildFolders(entry->Folder.GetFolderID(), mirrorChildren);
  std::vector<Entry> collected;
  for (const FolderInformation& mirrorChild : mirrorChildren) {
    Entry child;
    auto found = std::find_if(entry->ChildChanges.begin(), entry->ChildChanges.end(),
                              [&](const Entry& candidate) {
                                return candidate->Folder.GetFolderID() == mirrorChild.GetFolderID();
                              });
    if (found != entry->ChildChanges.end()) {
      child = *found;
      entry->ChildChanges.erase(found);
    } else if (reported.count(mirrorChild.GetFolderID()) != 0) {
      // Moved elsewhere or deleted: ApplyChanges writes it where the change list has it.
      continue;
    } else {
      child.reset(new WorkspaceFolderChanges);
      child->Folder = mirrorChild;
    }
    if (readOnlyChanged) {
      child->Folder.SetReadOnly(entry->Folder.IsReadOnly());
    }
    ProcessSubFoldersForPermissionChanges(child, readOnlyChanged, reported);
    collected.push_back(child);
  }
  entry->ChildChanges.insert(entry->ChildChanges.end(), collected.begin(), collected.end());
}

void ServerFileManager::ApplyChanges(const Entry& entry) {
  std::vector<const WorkspaceFolderChanges*> removed;
  WriteChanges(entry, removed);
  // Removed last: a folder the server moved out of a deleted one still stands below it in the
  // mirror until its own entry is written, and the subtree delete would take its unchanged
  // files and subfolders, which the change list does not repeat.
  for (const WorkspaceFolderChanges* gone : removed) {
    // Takes the folder's mirrored subtree and its files with it (the database's delete
    // triggers), so no orphan rows stay behind until the next full snapshot.
    RemoveWithEverythingInside(MirrorDatabase, *gone);
  }
}

void ServerFileManager::WriteChanges(const Entry& entry,
                                     std::vector<const WorkspaceFolderChanges*>& removed) {
  // A folder under a name that is not synchronised is out of the mirror like a deleted one,
  // whatever the change list holds inside it: items the server moved or renamed there since
  // the mirror's revision must leave their former places, and nothing of it is written.
  if (entry->Deleted || !IsSyncableFileName(entry->Folder.GetFolderName())) {
    removed.push_back(entry.get());
    return;
  }
  MirrorDatabase.CreateOrUpdateFolder(entry->Folder);
  for (const Entry& child : entry->ChildChanges) {
    WriteChanges(child, removed);
  }
  for (const FileInformation& file : entry->ChangedFiles) {
    if (IsSyncableFileName(file.GetFileName())) {
      MirrorDatabase.CreateOrUpdateFile(file);
    } else {
      // Renamed out of sight: its row under the former name goes.
      MirrorDatabase.RemoveFile(file.GetFileID());
    }
  }
  for (const FileInformation& file : entry->DeletedFiles) {
    MirrorDatabase.RemoveFile(file.GetFileID());
  }
}

bool ServerFileManager::IsSyncableFileName(const std::wstring& name) {
  if (ZEVFS::IsSyncableFilename(name)) {
    return true;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"ServerFileMgr: skipping un-syncable folder/file name: " << name);
  return false;
}

FolderInformation ServerFileManager::FolderCreate(const FolderInformation& parent,
                                                  const std::wstring& name) {
  const FolderInformation created = WorkspaceAPI.CreateFolder(parent, name);
  MirrorDatabase.CreateFolder(created);
  return created;
}

FolderInformation ServerFileManager::FolderRename(const FolderInformation& folder,
                                                  const std::wstring& name) {
  const FolderInformation renamed = WorkspaceAPI.RenameFolder(folder, name);
  MirrorDatabase.UpdateFolder(renamed);
  return renamed;
}

FolderInformation ServerFileManager::FolderMove(const FolderInformation& folder,
                                                const FolderInformation& newParent) {
  const FolderInformation moved = WorkspaceAPI.MoveFolder(folder, newParent);
  MirrorDatabase.UpdateFolder(moved);
  return moved;
}

void ServerFileManager::FolderDelete(const FolderInformation& folder) {
  // The server deletes the whole subtree as it is now: a file another client sent into it since
  // this pass read the changes would go too. Files this pass sent itself are in the mirror as
  // the server holds them.
  if (RefreshChangesSinceRead()) {
    for (const auto& [fileID, version] : ChangesSinceRead.FilesBelow(folder.GetFolderID())) {
      FileInformation mirrored;
      if (!MirrorDatabase.GetFileInformation(fileID, mirrored) ||
          mirrored.GetContentVersion() != version) {
        ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                     L"ServerFileMgr: not deleting a folder that received a file on the server "
                     L"since this pass read it: "
                         << folder.GetFolderID() << L" (file " << fileID << L")");
        throw ServerFileConflictException();
      }
    }
  }
  WorkspaceAPI.DeleteFolder(folder);
  MirrorDatabase.RemoveFolder(folder.GetFolderID());
}

FileInformation ServerFileManager::FileRename(const FileInformation& file,
                                              const std::wstring& name) {
  const FileInformation renamed = WorkspaceAPI.RenameServerFile(file, name);
  MirrorDatabase.UpdateFile(renamed);
  return renamed;
}

FileInformation ServerFileManager::FileMove(const FileInformation& file,
                                            const FolderInformation& folder) {
  const FileInformation moved = WorkspaceAPI.MoveServerFile(file, folder);
  MirrorDatabase.UpdateFile(moved);
  return moved;
}

void ServerFileManager::FileDelete(const FileInformation& file) {
  // A folder this client deleted took the file with it on the server and in the mirror (a file
  // the server had moved into it still stands at its former place on the disk): nothing is left
  // to delete.
  FileInformation mirrored;
  FolderInformation folder;
  if (!MirrorDatabase.GetFileInformation(file.GetFileID(), mirrored) &&
      !MirrorDatabase.GetFolderInformation(file.GetFolderID(), folder)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"ServerFileMgr: file already gone with its folder: " << file.GetFileID());
    return;
  }
  // Another client may have sent a new revision since this pass read the server's changes, and
  // the server deletes whatever revision it holds: a delete decided on the older one would take
  // the newer with it, on every side. Looking at the changes since the read first narrows that
  // to one round trip; the next pass brings the new revision down.
  const bool looked = RefreshChangesSinceRead();
  if (looked && ChangesSinceRead.WasDeleted(file.GetFileID())) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"ServerFileMgr: file already deleted on the server: " << file.GetFileID());
    MirrorDatabase.RemoveFile(file.GetFileID());
    return;
  }
  const std::wstring* now = looked ? ChangesSinceRead.ContentVersion(file.GetFileID()) : nullptr;
  if (now != nullptr && *now != file.GetContentVersion()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"ServerFileMgr: not deleting a file revised on the server since this pass "
                 L"read it: "
                     << file.GetFileID());
    throw ServerFileConflictException();
  }
  try {
    WorkspaceAPI.DeleteServerFile(file);
  } catch (const ServerException& e) {
    // Deleted on the server meanwhile (by another client): what the delete wanted.
    if (e.GetHTTPResponse() != 404) {
      throw;
    }
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"ServerFileMgr: file already gone from the server: " << file.GetFileID());
  }
  MirrorDatabase.RemoveFile(file.GetFileID());
}

bool ServerFileManager::RefreshChangesSinceRead() {
  const std::wstring readRevision = MirrorDatabase.GetWorkspaceUpdateVersion();
  if (readRevision.empty()) {
    return false;
  }
  ChangesSinceRead.Refresh(readRevision);
  return true;
}

}  // namespace ZEV
