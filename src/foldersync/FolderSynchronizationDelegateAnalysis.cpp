// The folder analysis of a pass: pairs the local folders with the server
// folders, level by level from the two top-level folders, using the last
// synchronised states of sync.db; joins moved folders through the move cache;
// decides every record; then forgets received top-level shares moved into a
// shared folder and carries out the coercions to not selected.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "filesync/IsCaseInsensitiveLessThan.h"
#include "foldersync/FolderPathStep.h"
#include "foldersync/FolderRecordMerge.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/DatabaseTransaction.h"
#include "localmodel/hierarchy/IServerRewindState.h"

namespace ZEV {

namespace {

// The server went back to an older state (a restored backup): a folder it no longer holds
// anywhere was deleted by no one. Its pair goes from sync.db with everything below it, so that
// the local folder and its content count as new: each meets a server item of its name or goes
// up again.
void ForgetFoldersTheServerLost(IFolderSynchronizationDatabase& database,
                                IServerRewindState& server,
                                std::vector<FolderInformation>& localLast,
                                std::vector<FolderInformation>& serverLast) {
  std::vector<FolderInformation> kept;
  for (FolderInformation& last : serverLast) {
    if (server.HoldsServerFolder(last.GetFolderID())) {
      kept.push_back(std::move(last));
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"The server lost the folder; its local copy counts as new: "
                     << last.GetFolderName() << L" " << last.GetFolderID());
    std::wstring localID;
    if (database.GetCorrelatedFolderID(last, localID)) {
      localLast.erase(std::remove_if(localLast.begin(), localLast.end(),
                                     [&](const FolderInformation& folder) {
                                       return folder.GetFolderID() == localID;
                                     }),
                      localLast.end());
    }
    database.RemoveFolder(last.GetFolderID());
  }
  serverLast.swap(kept);
}

using FolderPtr = FolderSynchronizationDelegate::FolderPtr;
using NameIndex = std::map<std::wstring, FolderPtr, IsCaseInsensitiveLessThan>;

using PathStep = FolderPathStep;

// The record of the index under id, or a new one appended to all (and
// entered in the index when enter is set).
FolderPtr FoundOrAppended(std::map<std::wstring, FolderPtr>& index, const std::wstring& id,
                          bool enter, FolderSynchronizationDelegate& delegate,
                          std::vector<FolderPtr>& all) {
  const auto found = index.find(id);
  if (found != index.end()) {
    return found->second;
  }
  FolderPtr record = delegate.CreateSynchronizedFolder();
  all.push_back(record);
  if (enter) {
    index[id] = record;
  }
  return record;
}

void LogSize(const wchar_t* text, std::size_t size) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug, text << size);
}

// A folder the user made or moved where a folder chosen again is to come back
// goes up first: it then yields the name (the server holds it) and the folder
// coming back finds its place free, instead of meeting a stranger there and
// having its subfolders put inside the user's folder. The folder comes back
// under the server's name, which a server rename may have changed.
void PutNewFoldersBeforeThoseChosenAgainInTheirPlace(std::vector<FolderPtr>& subfolders) {
  NameIndex comingBack;
  for (const FolderPtr& record : subfolders) {
    if ((record->SyncActions & FSA_SelectiveSyncCreate) != 0) {
      const FolderInformation* server = record->RemoteCheckpoint.GetCurrentFolder();
      comingBack.emplace(server != nullptr ? server->GetFolderName() : record->GetFolderName(),
                         record);
    }
  }
  if (comingBack.empty()) {
    return;
  }
  std::stable_partition(subfolders.begin(), subfolders.end(), [&](const FolderPtr& record) {
    return (record->SyncActions & (FSA_CreateRemoteFolder | FSA_MoveRemoteFolder)) != 0 &&
           comingBack.count(record->GetFolderName()) != 0;
  });
}

// Every folder from child down to the end of path is inside itself. Where the loop joins a move
// made here with one made on the server, neither can be carried out as it stands; the moves of
// one side alone are carried out one after the other by the walk.
void MarkLoopOfMovesOnBothSides(const FolderPath& path, const FolderPtr& child) {
  const auto first = std::find(path.begin(), path.end(), child);
  const auto moved = [&](bool local) {
    return std::any_of(first, path.end(), [local](const FolderPtr& member) {
      return (local ? member->LocalCheckpoint : member->RemoteCheckpoint).IsMoved();
    });
  };
  if (moved(true) && moved(false)) {
    std::for_each(first, path.end(), [](const FolderPtr& member) { member->InMoveLoop = true; });
  }
}

// The records already under a parent, by the folder IDs of their current
// states. A folder moved on one side is analysed under its old and its new
// parent, so its subtree is walked twice; a child met again in the second
// walk that the move cache did not join (one new on the side that did not
// move) joins the record of the first walk instead of standing twice, which
// would make it twice on the other side.
class EarlierWalk {
 public:
  explicit EarlierWalk(const std::vector<FolderPtr>& children) {
    for (const FolderPtr& child : children) {
      Enter(child->LocalCheckpoint, byLocalID_, child);
      Enter(child->RemoteCheckpoint, byServerID_, child);
    }
  }

  // The record of the first walk that record stands for, or null.
  FolderPtr Find(const FolderPtr& record) const {
    for (const auto& [checkpoint, index] :
         {std::pair{&record->LocalCheckpoint, &byLocalID_},
          std::pair{&record->RemoteCheckpoint, &byServerID_}}) {
      if (const FolderInformation* current = checkpoint->GetCurrentFolder()) {
        const auto found = index->find(current->GetFolderID());
        if (found != index->end()) {
          return found->second;
        }
      }
    }
    return FolderPtr();
  }

 private:
  static void Enter(const FolderCheckpoint& checkpoint, std::map<std::wstring, FolderPtr>& index,
                    const FolderPtr& child) {
    if (const FolderInformation* current = checkpoint.GetCurrentFolder()) {
      index.emplace(current->GetFolderID(), child);
    }
  }

  std::map<std::wstring, FolderPtr> byLocalID_;
  std::map<std::wstring, FolderPtr> byServerID_;
};

}  // namespace

FolderSynchronizationDelegate::FolderPtr FolderSynchronizationDelegate::GetRootFolder() {
  const FolderInformation local = mSourceHierarchy->GetTopLevelFolder();
  const FolderInformation server = mDestinationHierarchy->GetTopLevelFolder();
  FolderPtr root = CorrelateFolder(local, server);
  root->IsRootFolder = true;
  return root;
}

FolderSynchronizationDelegate::FolderPtr FolderSynchronizationDelegate::CorrelateFolder(
    const FolderInformation& local, const FolderInformation& server) {
  IFolderSynchronizationDatabase& database = *mFolderSynchronizationDatabase;
  DatabaseTransaction transaction(&database);
  FolderInformation localLast;
  FolderInformation serverLast;
  std::wstring localCounterpart;
  std::wstring serverCounterpart;
  const bool correlated = database.GetFolderInformation(local.GetFolderID(), localLast) &&
                          database.GetFolderInformation(server.GetFolderID(), serverLast) &&
                          database.GetCorrelatedFolderID(localLast, localCounterpart) &&
                          localCounterpart == server.GetFolderID() &&
                          database.GetCorrelatedFolderID(server, serverCounterpart) &&
                          serverCounterpart == local.GetFolderID();
  if (!correlated) {
    localLast = FolderWithVersion(local, std::wstring());
    serverLast = FolderWithVersion(server, std::wstring());
    database.CorrelateFolders(localLast, serverLast);
  }
  transaction.Commit();

  FolderPtr record = CreateSynchronizedFolder();
  record->LocalCheckpoint.SetCurrentFolder(&local);
  record->LocalCheckpoint.SetLastFolder(&localLast);
  record->RemoteCheckpoint.SetCurrentFolder(&server);
  record->RemoteCheckpoint.SetLastFolder(&serverLast);
  return record;
}

FolderPath FolderSynchronizationDelegate::AnalyzeFolders() {
  FolderPtr root = GetRootFolder();
  boost::shared_ptr<FolderMoveAnalysisCache> moveCache = CreateFolderMoveAnalysisCache();
  FolderPath path{root};

  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Analyzing folders and subfolders");
  {
    DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
    AnalyseFolderAndSubfolders(path, moveCache, false, false);
    transaction.Commit();
  }

  StackAutoPool pool;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Analyzing top level folders and subfolders moves");
  if (AnalyseTLSFolderMoves(path, false, false)) {
    throw RestartSyncException();
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Committing any folders and subfolders selective sync coersions");
  CommitFolderCoersions(path);
  // After the coercions, which set folders leaving the disk, and before the
  // file analysis, which then reads the files recorded as removed.
  RecordGoneFoldersAsRemoved(path);
  return path;
}

void FolderSynchronizationDelegate::RecordGoneFoldersAsRemoved(FolderPath& path) {
  CheckAborted();
  const FolderPtr parent = path.back();
  const FolderInformation* parentHere = parent->LocalCheckpoint.GetCurrentFolder();
  const std::vector<FolderPtr> children = parent->Subfolders;
  for (const FolderPtr& child : children) {
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    const FolderInformation* last = child->LocalCheckpoint.GetLastFolder();
    if (!child->LocalCheckpoint.FolderExists() && last != nullptr && parentHere != nullptr &&
        last->GetParentFolderID() == parentHere->GetFolderID() &&
        child->RemoteCheckpoint.FolderExists()) {
      // Decided again from the top of this path down: a coercion decides
      // only its own folder again, and a folder met under two parents keeps
      // the bits of the one it was decided under last.
      for (std::size_t depth = 1; depth < path.size(); ++depth) {
        FolderPath above(path.begin(), path.begin() + depth);
        path[depth]->SyncActions = GetFolderSynchronizationActions(above, path[depth]);
      }
      child->SyncActions = GetFolderSynchronizationActions(path, child);
      if ((child->SyncActions & FSA_SelectiveSyncDelete) != 0) {
        // On failure the removal phase forgets it instead.
        SetGoneFolderRemoved(path, child);
      }
    }
    // Below a folder gone from the disk nothing is left to record.
    if (child->LocalCheckpoint.FolderExists()) {
      PathStep step(path, child);
      RecordGoneFoldersAsRemoved(path);
    }
  }
}

void FolderSynchronizationDelegate::AnalyseFolderAndSubfolders(
    FolderPath& path, boost::shared_ptr<FolderMoveAnalysisCache> moveCache, bool localParentMoved,
    bool serverParentMoved) {
  CheckAborted();
  const FolderPtr parent = path.back();
  // Once an ancestor moved, everything below it moved with it.
  localParentMoved = localParentMoved || parent->LocalCheckpoint.IsMoved();
  serverParentMoved = serverParentMoved || parent->RemoteCheckpoint.IsMoved();

  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"--- Analyzing folder: " << parent->LogInfo());
  LogSize(L"--- Folder subfolders size (should be 0) = ", parent->Subfolders.size());
  GetFileSynchronizationStatusListener()->BeforeAnalyzeFolderStructure(parent);

  IFolderSynchronizationDatabase& database = *mFolderSynchronizationDatabase;
  std::vector<FolderInformation> lastSyncSourceSubfolders;
  std::vector<FolderInformation> lastSyncDestinationSubfolders;
  std::vector<FolderInformation> sourceSubfolders;
  std::vector<FolderInformation> destinationSubfolders;
  DatabaseTransaction transaction(&database);
  if (const FolderInformation* localLast = parent->LocalCheckpoint.GetLastFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug,
                 L"Getting child folders for local folder " << localLast->GetFolderName());
    database.GetChildFolders(localLast->GetFolderID(), lastSyncSourceSubfolders);
    LogSize(L"lastSyncSourceSubfolders contents size = ", lastSyncSourceSubfolders.size());
  }
  if (const FolderInformation* serverLast = parent->RemoteCheckpoint.GetLastFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug,
                 L"Getting child folders for remote folder " << serverLast->GetFolderName());
    database.GetChildFolders(serverLast->GetFolderID(), lastSyncDestinationSubfolders);
    LogSize(L"lastSyncDestinationSubfolders contents size = ",
            lastSyncDestinationSubfolders.size());
  }
  transaction.Commit();
  if (const FolderInformation* localCurrent = parent->LocalCheckpoint.GetCurrentFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug,
                 L"Getting subfolders for local folder " << localCurrent->GetFolderName());
    mSourceHierarchy->GetSubfolders(*localCurrent, sourceSubfolders);
    LogSize(L"sourceSubfolders contents size = ", sourceSubfolders.size());
  }
  if (const FolderInformation* serverCurrent = parent->RemoteCheckpoint.GetCurrentFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug,
                 L"Getting subfolders for remote folder " << serverCurrent->GetFolderName());
    mDestinationHierarchy->GetSubfolders(*serverCurrent, destinationSubfolders);
    LogSize(L"destinationSubfolders contents size = ", destinationSubfolders.size());
  }
  transaction.Begin();
  if (mServerWentBack) {
    if (auto* server = dynamic_cast<IServerRewindState*>(mDestinationHierarchy.get())) {
      ForgetFoldersTheServerLost(database, *server, lastSyncSourceSubfolders,
                                 lastSyncDestinationSubfolders);
    }
  }

  // Pairing: a local folder meets its own last state by ID and the server
  // side only through the correlation stored with that last state; a server
  // folder meets its own last state by ID.
  std::vector<FolderPtr> allSubfolders;
  std::map<std::wstring, FolderPtr> byLocalID;
  std::map<std::wstring, FolderPtr> byServerID;
  LogSize(L"Correlating subfolders by folder ID, sourceSubfolders contents size = ",
          sourceSubfolders.size());
  LogSize(L"lastSyncSourceSubfolders contents size = ", lastSyncSourceSubfolders.size());
  LogSize(L"destinationSubfolders contents size = ", destinationSubfolders.size());
  LogSize(L"lastSyncDestinationSubfolders contents size = ", lastSyncDestinationSubfolders.size());
  for (const FolderInformation& entry : sourceSubfolders) {
    FolderPtr record = CreateSynchronizedFolder();
    record->LocalCheckpoint.SetCurrentFolder(&entry);
    byLocalID[entry.GetFolderID()] = record;
    allSubfolders.push_back(record);
    // A folder both sides moved here has no last state here: its server side
    // meets it through the correlation of its local ID, else the two halves
    // would each be joined with the old place, and one of them left over.
    std::wstring correlatedID;
    if (database.GetCorrelatedFolderID(entry, correlatedID)) {
      byServerID[correlatedID] = record;
    }
  }
  LogSize(L"allSubfolders contents size = ", allSubfolders.size());
  for (const FolderInformation& entry : lastSyncSourceSubfolders) {
    FolderPtr record = FoundOrAppended(byLocalID, entry.GetFolderID(), false, *this, allSubfolders);
    record->LocalCheckpoint.SetLastFolder(&entry);
    std::wstring correlatedID;
    if (database.GetCorrelatedFolderID(entry, correlatedID)) {
      byServerID[correlatedID] = record;
    }
  }
  LogSize(L"allSubfolders contents size = ", allSubfolders.size());
  for (const FolderInformation& entry : destinationSubfolders) {
    FoundOrAppended(byServerID, entry.GetFolderID(), true, *this, allSubfolders)
        ->RemoteCheckpoint.SetCurrentFolder(&entry);
  }
  LogSize(L"allSubfolders contents size = ", allSubfolders.size());
  for (const FolderInformation& entry : lastSyncDestinationSubfolders) {
    FoundOrAppended(byServerID, entry.GetFolderID(), false, *this, allSubfolders)
        ->RemoteCheckpoint.SetLastFolder(&entry);
  }
  LogSize(L"allSubfolders contents size = ", allSubfolders.size());

  // Folders new on both sides under this parent meet by name. Each index
  // keeps the first record given a name: two local folders whose names
  // differ only in letter case (possible on this file system, not on the
  // server) leave the later one unmerged, so the outcome does not depend on
  // anything but the listing order.
  NameIndex newLocalByName;
  NameIndex newServerByName;
  const EarlierWalk earlierWalk(parent->Subfolders);
  LogSize(L"allSubfolders contents size = ", allSubfolders.size());
  for (FolderPtr record : allSubfolders) {
    if (!IsFolderIncluded(parent)) {
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"--- Analyzing subfolder: " << record->LogInfo());
    const FolderPtr earlier = earlierWalk.Find(record);
    if (earlier) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Folder met again under its parent: " << record);
      record = MergeFolders(earlier, record);
    }

    bool moveCandidate =
        record->LocalCheckpoint.IsDeleted() || record->RemoteCheckpoint.IsDeleted();
    bool mergedByName = false;
    const FolderInformation* newFolder = nullptr;
    NameIndex* lookIn = nullptr;
    NameIndex* enterIn = nullptr;
    if (record->LocalCheckpoint.IsNew()) {
      newFolder = record->LocalCheckpoint.GetCurrentFolder();
      lookIn = &newServerByName;
      enterIn = &newLocalByName;
    } else if (record->RemoteCheckpoint.IsNew()) {
      newFolder = record->RemoteCheckpoint.GetCurrentFolder();
      lookIn = &newLocalByName;
      enterIn = &newServerByName;
    }
    if (newFolder != nullptr) {
      std::wstring correlatedID;
      if (database.GetCorrelatedFolderID(*newFolder, correlatedID)) {
        // Known to sync.db: synchronised before elsewhere, so a move.
        moveCandidate = true;
      } else {
        const auto found = lookIn->find(newFolder->GetFolderName());
        if (found != lookIn->end()) {
          ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                       L"Merging folders by name: " << std::endl
                                                    << L"Existing folder:" << std::endl
                                                    << found->second << L"with subfolder:"
                                                    << std::endl
                                                    << record);
          // The record met first is already attached; it takes the other side.
          record = MergeFolders(found->second, record);
          mergedByName = true;
        } else {
          enterIn->emplace(newFolder->GetFolderName(), record);
        }
      }
    }

    record->CheckForLocalContent();

    bool mergedByMove = false;
    if (moveCandidate || localParentMoved || serverParentMoved) {
      LogSize(L"--- Before  AnalyzePotentialMove subfolder size (should be 0) = ",
              parent->Subfolders.size());
      record = moveCache->AnalyzePotentialMove(record, localParentMoved, serverParentMoved,
                                               mergedByMove);
      LogSize(L"--- After  AnalyzePotentialMove subfolder size (should be 0) = ",
              parent->Subfolders.size());
    }

    record->SyncActions = GetFolderSynchronizationActions(path, record);

    if (!earlier && !mergedByName && !mergedByMove) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"Scheduling folder for synchronization: "
                       << record->LogInfo() << L" to synchronized parent folder"
                       << parent->LogInfo()
                       << SynchronizedFolder::GetSyncActionsStr(record->SyncActions));
      parent->Subfolders.push_back(record);
    }
  }
  transaction.Commit();
  PutNewFoldersBeforeThoseChosenAgainInTheirPlace(parent->Subfolders);
  LogSize(L"parentFolder->Subfolders contents size = ", parent->Subfolders.size());

  for (std::size_t index = 0; index < parent->Subfolders.size(); ++index) {
    const FolderPtr child = parent->Subfolders[index];
    if (IsOnFolderPath(path, child)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected possible infinite recursion while processing folder:" << child);
      // A folder met again below itself is not recorded as done this pass, or
      // the next pass would read it as deleted on the side it left; a loop
      // made of a move here and one on the server is marked so that the move
      // here is taken back.
      child->SyncSucceeded = false;
      MarkLoopOfMovesOnBothSides(path, child);
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug,
                 L"about to recurse to subfolder \"" << child->GetFolderName() << L"\"");
    LogSize(L"parentFolder->Subfolders contents size before recursion = ",
            parent->Subfolders.size());
    {
      PathStep step(path, child);
      AnalyseFolderAndSubfolders(path, moveCache, localParentMoved, serverParentMoved);
    }
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDebug,
                 L"Finshed recursing subfolder \"" << child->GetFolderName() << L"\"");
    LogSize(L"parentFolder->Subfolders contents size after recursion = ",
            parent->Subfolders.size());
  }

  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"--- After analyzing folder: " << parent->LogInfo());
  GetFileSynchronizationStatusListener()->AfterAnalyzeFolderStructure(parent);
}

bool FolderSynchronizationDelegate::AnalyseTLSFolderMoves(FolderPath& path, bool sharedAncestor,
                                                          bool pendingMove) {
  CheckAborted();
  bool forgotten = false;
  const FolderPtr parent = path.back();
  const FolderInformation* parentServer = parent->RemoteCheckpoint.GetCurrentFolder();
  if (parentServer != nullptr && parentServer->GetFolderType() == FolderInformation::Shared) {
    sharedAncestor = true;
  }
  const std::wstring ownWorkspace =
      IPreferences::Instance()->GetStringSetting(WS::kWsWorkspaceID, L"0");

  for (std::size_t index = 0; index < parent->Subfolders.size(); ++index) {
    const FolderPtr child = parent->Subfolders[index];
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    const FolderInformation* childServer = child->RemoteCheckpoint.GetCurrentFolder();
    // Moved here locally while the server still has it elsewhere.
    if ((child->SyncActions & FSA_MoveRemoteFolder) != 0 && childServer != nullptr &&
        childServer->GetParentFolderID() !=
            (parentServer != nullptr ? parentServer->GetFolderID() : std::wstring())) {
      pendingMove = true;
    }
    bool topLevelShare = false;
    bool parentReadOnly = false;
    bool otherWorkspace = false;
    if (childServer != nullptr) {
      topLevelShare = childServer->GetSharedFlag() == FolderInformation::TopLevelShared;
      parentReadOnly = parentServer != nullptr && parentServer->IsReadOnly();
      otherWorkspace = childServer->GetOwningWorkspace() != ownWorkspace;
    }
    if (!child->LocalCheckpoint.FolderExists() || !child->RemoteCheckpoint.FolderExists()) {
      continue;
    }
    if (!parentReadOnly && pendingMove && otherWorkspace && topLevelShare && sharedAncestor) {
      // A received share cannot live inside a shared folder: the server
      // refuses the move, so the folder leaves the local view and the next
      // pass brings it back where the server keeps it.
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Found a TLS folder move as sharee where parent is shared. Removing folder "
                   L"from LWV: "
                       << child);
      mSourceHierarchy->ForgetFolderAndChildren(*child->LocalCheckpoint.GetCurrentFolder());
      forgotten = true;
      continue;
    }
    PathStep step(path, child);
    if (AnalyseTLSFolderMoves(path, sharedAncestor, pendingMove)) {
      forgotten = true;
    }
  }
  return forgotten;
}

void FolderSynchronizationDelegate::CommitFolderCoersions(FolderPath& path) {
  CheckAborted();
  const FolderPtr parent = path.back();
  for (std::size_t index = 0; index < parent->Subfolders.size(); ++index) {
    const FolderPtr child = parent->Subfolders[index];
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    // Decided again on the complete tree, top-down; coerced bottom-up.
    child->SyncActions = GetFolderSynchronizationActions(path, child);
    // The user dropped the folder the server moved this one out of, not this
    // one: it keeps its files and follows the move. Kept before its subtree
    // is decided, so that no part of it is removed from the disk. Should the
    // pass stop before the move, the next one finds a plain server move.
    if (InheritsDeselectionItLeft(path, *child) && KeepOnDisk(path, child)) {
      child->SyncActions = GetFolderSynchronizationActions(path, child);
    }
    {
      PathStep step(path, child);
      CommitFolderCoersions(path);
    }
    if ((child->SyncActions & FSA_SelectiveSyncCoersion) != 0 && !CoerseLocalFolder(path, child)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Restarting sync cycle: Failed to coerse local folder to NOT selected to sync "
                   L"for folder: "
                       << child);
      throw RestartSyncException();
    }
  }
  // Again on the decisions of the complete tree: a folder whose server twin
  // is gone goes up anew only once the new work below it is known.
  PutNewFoldersBeforeThoseChosenAgainInTheirPlace(parent->Subfolders);
}

bool FolderSynchronizationDelegate::InheritsDeselectionItLeft(const FolderPath& path,
                                                              const SynchronizedFolder& folder) {
  if (path.empty() || !path.back() ||
      (folder.SyncActions & FSA_SelectiveSyncSetFolderParent) == 0 ||
      !folder.LocalCheckpoint.IsScheduledForNotSelectiveSync()) {
    return false;
  }
  const SynchronizedFolder& parent = *path.back();
  const FolderInformation* fl = folder.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* fr = folder.RemoteCheckpoint.GetCurrentFolder();
  const FolderInformation* pl = parent.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* pr = parent.RemoteCheckpoint.GetCurrentFolder();
  if (fl == nullptr || fr == nullptr || pl == nullptr || pr == nullptr ||
      fr->GetParentFolderID() != pr->GetFolderID() ||
      fl->GetParentFolderID() == pl->GetFolderID() || !pl->IsSelectedForSync() ||
      pl->IsSelectionSwitchPending()) {
    return false;
  }
  try {
    const FolderInformation left =
        mSourceHierarchy->GetFolderInformationByID(fl->GetParentFolderID());
    return left.IsSelectedForSync() && left.IsSelectionSwitchPending();
  } catch (const ApplicationException&) {
    return false;
  }
}

bool FolderSynchronizationDelegate::KeepOnDisk(FolderPath& path, const FolderPtr& folder) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Keeping folder moved by the server out of a deselected folder: "
                   << folder->LogSyncActions());
  if (!CoerseLocalFolderToSelectSync(path, folder)) {
    return false;
  }
  // A subfolder that cannot be kept leaves the disk, as it would have before.
  const FolderInformation* kept = folder->LocalCheckpoint.GetCurrentFolder();
  PathStep step(path, folder);
  const std::vector<FolderPtr> children = folder->Subfolders;
  for (const FolderPtr& child : children) {
    const FolderInformation* local = child->LocalCheckpoint.GetCurrentFolder();
    if (IsOnFolderPath(path, child) || local == nullptr || kept == nullptr ||
        local->GetParentFolderID() != kept->GetFolderID() ||
        !child->LocalCheckpoint.IsScheduledForNotSelectiveSync()) {
      continue;
    }
    KeepOnDisk(path, child);
  }
  return true;
}

}  // namespace ZEV
