// The analysis of a pass: pairs the four lists of file states of every folder
// into records, joins the halves of moved files across folders, decides each
// record's actions, then walks the tree again bottom-up to mark the folders
// that hold changes.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/FileRecordMerge.h"
#include "filesync/FileSynchronizationDelegate.h"
#include "filesync/IsCaseInsensitiveLessThan.h"
#include "foundation/AutoPool.h"
#include "foundation/Log.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/FolderChangeJournal.h"
#include "localmodel/hierarchy/IServerRewindState.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/RevisionOrder.h"

namespace ZEV {

namespace {

typedef FileSynchronizationDelegate::FilePtr FilePtr;
typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;
// Looked up only, never walked in order.
typedef std::unordered_map<std::wstring, FilePtr> IDMap;
typedef std::map<std::wstring, FilePtr, IsCaseInsensitiveLessThan> NameMap;

// Bits that do not make a folder hold changes: deletions, and the
// corrections that only touch the local side or sync.db.
const std::uint64_t kNoChangeBits = FSA_DeleteLocalFile | FSA_DeleteRemoteFile |
                                    FSA_RedownloadFile | FSA_SetFileLocalContent |
                                    FSA_MoveReadOnlyFileBack | FSA_SyncDBFileRemove |
                                    FSA_MoveLocalContentFile | FSA_SetLocalFileSyncable;
static_assert(kNoChangeBits == 0x3F00C0, "the bits that leave a folder unchanged");

// The folder's state on one side: the current one, else the last (a folder
// gone from that side is still the one its files were in).
const FolderInformation* FolderOnSide(const FolderCheckpoint& side) {
  const FolderInformation* current = side.GetCurrentFolder();
  return current != nullptr ? current : side.GetLastFolder();
}

// Whether the file ends the pass in another folder: it was moved away from
// this one on the side whose move wins (this disk's, as the decision has it).
// A moved file's record is held by its old folder too, but what it carries
// goes with it: a folder it left may go away without it.
bool HasLeftFolder(const SynchronizedFile& file, const SynchronizedFolder& folder) {
  const auto movedAway = [](const FileCheckpoint& side, const FolderCheckpoint& here) {
    const FolderInformation* info = FolderOnSide(here);
    return info != nullptr && side.GetCurrentFile()->GetFolderID() != info->GetFolderID();
  };
  if (file.Local.IsMoved()) {
    return movedAway(file.Local, folder.LocalCheckpoint);
  }
  return file.Remote.IsMoved() && movedAway(file.Remote, folder.RemoteCheckpoint);
}

bool IsOnPath(const FolderPath& path, const FolderPtr& folder) {
  return std::find(path.begin(), path.end(), folder) != path.end();
}

// A folder stands on the path for the scope, also when a failure leaves it.
class OnPath {
 public:
  OnPath(FolderPath& path, const FolderPtr& folder) : mPath(path) { mPath.push_back(folder); }
  ~OnPath() { mPath.pop_back(); }
  OnPath(const OnPath&) = delete;
  OnPath& operator=(const OnPath&) = delete;

 private:
  FolderPath& mPath;
};

// The folder delegate decides a folder with only its ancestors on the path.
std::uint64_t DecideWithoutFolder(IFolderSynchronizationDelegate& folders, FolderPath& path) {
  const FolderPtr folder = path.back();
  path.pop_back();
  // Put back when the decision fails too; the slot it left needs no
  // allocation.
  struct Restore {
    FolderPath& path;
    const FolderPtr& folder;
    ~Restore() { path.push_back(folder); }
  } restore{path, folder};
  return folders.GetFolderSynchronizationActions(path, folder);
}

// The four state lists of one folder.
struct FolderStates {
  std::vector<FileInformation> localCurrent, localLast, remoteCurrent, remoteLast;
};

// Pairs the lists into records, in creation order, moving each state into
// its record. The two sides of one file meet only through the correlation
// sync.db holds for its local last state.
std::vector<FilePtr> PairStates(FolderStates& states, IFileSynchronizationDatabase& db) {
  std::vector<FilePtr> records;
  records.reserve(states.localCurrent.size() + states.remoteCurrent.size());
  IDMap localIDs(states.localCurrent.size());
  IDMap remoteIDs(states.localLast.size() + states.remoteCurrent.size());
  const auto lookUp = [&records](IDMap& map, const std::wstring& id, bool enter) {
    const IDMap::iterator found = map.find(id);
    if (found != map.end()) {
      return found->second;
    }
    FilePtr record = boost::make_shared<SynchronizedFile>();
    records.push_back(record);
    if (enter) {
      map[id] = record;
    }
    return record;
  };
  for (FileInformation& state : states.localCurrent) {
    FilePtr record = boost::make_shared<SynchronizedFile>();
    localIDs[state.GetFileID()] = record;
    record->Local.SetCurrentFile(std::move(state));
    records.push_back(record);
  }
  for (FileInformation& state : states.localLast) {
    const FilePtr record = lookUp(localIDs, state.GetFileID(), false);
    std::wstring correlatedID;
    if (db.GetCorrelatedFileID(state, correlatedID)) {
      remoteIDs[correlatedID] = record;
    }
    record->Local.SetLastFile(std::move(state));
  }
  for (FileInformation& state : states.remoteCurrent) {
    lookUp(remoteIDs, state.GetFileID(), true)->Remote.SetCurrentFile(std::move(state));
  }
  for (FileInformation& state : states.remoteLast) {
    lookUp(remoteIDs, state.GetFileID(), false)->Remote.SetLastFile(std::move(state));
  }
  return records;
}

// The server went back to an older state (a restored backup), so what it lacks or holds older
// says nothing of what anyone did since. A file it no longer holds anywhere loses its pair, so
// that the local file counts as new: it meets a server file of its name or goes up again. A file
// it holds in an older version than the last synchronised one is paired with that version and
// its local side marked changed, so the local content goes up over it instead of being replaced.
void SettleWithRewoundServer(FolderStates& states, IFileSynchronizationDatabase& db,
                             IServerRewindState& server) {
  std::vector<FileInformation> kept;
  for (FileInformation& last : states.remoteLast) {
    std::wstring localID;
    const bool paired = db.GetCorrelatedFileID(last, localID);
    const auto local = std::find_if(
        states.localLast.begin(), states.localLast.end(),
        [&](const FileInformation& file) { return paired && file.GetFileID() == localID; });
    FileInformation now;
    if (!server.GetServerFile(last.GetFileID(), now)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"The server lost the file; its local copy counts as new: "
                       << last.GetFileName() << L" " << last.GetFileID());
      db.RemoveFile(last.GetFileID());
      if (paired) {
        db.RemoveFile(localID);
      }
      if (local != states.localLast.end()) {
        states.localLast.erase(local);
      }
      continue;
    }
    if (local != states.localLast.end() &&
        IsOlderRevision(now.GetContentVersion(), last.GetContentVersion())) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"The server holds an older version of the file; the local one goes up "
                   L"over it: "
                       << last.GetFileName() << L" " << last.GetFileID());
      last.SetContentVersion(now.GetContentVersion());
      db.UpdateFile(last);
      local->SetContentVersion(std::wstring());
      db.UpdateFile(*local);
    }
    kept.push_back(std::move(last));
  }
  states.remoteLast.swap(kept);
}

// Takes the records that another record has superseded out of every folder's Files.
void DropSuperseded(const FolderPtr& folder,
                    FileSynchronizationDelegate::FileMoveAnalysisCache& cache,
                    std::set<const SynchronizedFolder*>& seen) {
  if (!folder || !seen.insert(folder.get()).second) {
    return;
  }
  // A superseded record gives its place to its survivor, once per folder: a
  // file moved to different places on both sides may have its local current
  // state only in the record superseded here, and its local move is run from
  // this folder alone.
  std::vector<FilePtr> kept;
  for (const FilePtr& file : folder->Files) {
    if (cache.Superseded.find(file) == cache.Superseded.end()) {
      kept.push_back(file);
      continue;
    }
    const FilePtr survivor = cache.GetSurvivor(file);
    if (std::find(folder->Files.begin(), folder->Files.end(), survivor) == folder->Files.end() &&
        std::find(kept.begin(), kept.end(), survivor) == kept.end()) {
      kept.push_back(survivor);
    }
  }
  folder->Files.swap(kept);
  for (const FolderPtr& subfolder : folder->Subfolders) {
    DropSuperseded(subfolder, cache, seen);
  }
}

// Empties the Files of every folder, as before the analysis.
void ForgetRecords(const FolderPtr& folder, std::set<const SynchronizedFolder*>& seen) {
  if (!folder || !seen.insert(folder.get()).second) {
    return;
  }
  folder->Files.clear();
  for (const FolderPtr& subfolder : folder->Subfolders) {
    ForgetRecords(subfolder, seen);
  }
}

}  // namespace

void FileSynchronizationDelegate::AnalyzeFiles(FolderPath& path) {
  StackAutoPool pool;
  boost::shared_ptr<FileMoveAnalysisCache> cache = boost::make_shared<FileMoveAnalysisCache>();
  if (mServerWentBack) {
    mFullAnalysis = mQuietFolders.BeginPass(true, QuietFolders::Clock::now(),
                                            QuietFolders::Clock::duration::zero());
  }
  AnalyzeFolderContents(path, cache, false, false, 0);
  // Both kinds are looked for before the records are made afresh. A server file new to the
  // analysis has no local copy that could be gone, and a local file paired by the first is
  // left alone by the second.
  const bool pairedUploads = !path.empty() && PairLostUploads(path.back());
  const bool pairedRestores = !path.empty() && PairLostRestores(path.back());
  if (pairedUploads || pairedRestores) {
    // The pairs just recorded change what the two halves of each file come
    // to: the records are made afresh from sync.db before anything is done.
    std::set<const SynchronizedFolder*> seen;
    ForgetRecords(path.back(), seen);
    cache = boost::make_shared<FileMoveAnalysisCache>();
    AnalyzeFolderContents(path, cache, false, false, 0);
  }
  if (!cache->Superseded.empty() && !path.empty()) {
    std::set<const SynchronizedFolder*> seen;
    DropSuperseded(path.back(), *cache, seen);
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Finalizing analysis");
  FinalizeAnalysis(path);
  cache.reset();
}

void FileSynchronizationDelegate::AnalyzeFolderContents(
    FolderPath& path, boost::shared_ptr<FileMoveAnalysisCache> cache, bool parentMovedLocally,
    bool parentMovedRemotely, std::uint64_t pathChanged) {
  CheckAborted();
  StackAutoPool pool;
  const FolderPtr folder = path.back();
  parentMovedLocally = parentMovedLocally || folder->LocalCheckpoint.IsMoved();
  parentMovedRemotely = parentMovedRemotely || folder->RemoteCheckpoint.IsMoved();
  // A change to a folder's own row (a rename, a selection, a move) may change
  // what is decided for every file below it.
  pathChanged = std::max(pathChanged, QuietFolders::LastRowChange(*folder));
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"--- Analyzing folder contents: " << folder->LogInfo());
  GetFileSynchronizationStatusListener()->BeforeAnalyzeFolderContents(folder);
  // Moves join the halves of a file across folders through the cache, so a
  // folder below a moved one is read whatever its rows.
  const bool mayStayUnread = !mFullAnalysis && !parentMovedLocally && !parentMovedRemotely;
  if (mayStayUnread && mQuietFolders.IsQuiet(*folder, pathChanged)) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"--- Nothing changed in the folder since it was last analysed: "
                     << folder->LogInfo());
    AnalyzeSubfolders(path, cache, parentMovedLocally, parentMovedRemotely, pathChanged);
    return;
  }
  const std::uint64_t readAt = FolderChangeJournal::Instance().Now();
  // Whether the folder leaves nothing to do and nothing to any other folder.
  bool quiet = !parentMovedLocally && !parentMovedRemotely && !mServerWentBack;

  IFileSynchronizationDatabase& db = *mFileSynchronizationDatabase;
  FolderStates states;
  // The last states are read in one transaction that is over before the
  // hierarchies are read: no transaction stays open across their reads.
  DatabaseTransaction transaction(&db);
  const FolderInformation* localLast = folder->LocalCheckpoint.GetLastFolder();
  const FolderInformation* remoteLast = folder->RemoteCheckpoint.GetLastFolder();
  if (localLast != nullptr && remoteLast != nullptr) {
    db.GetFilesInFolders(localLast->GetFolderID(), remoteLast->GetFolderID(), states.localLast,
                         states.remoteLast);
  } else if (localLast != nullptr) {
    db.GetFilesInFolder(localLast->GetFolderID(), states.localLast);
  } else if (remoteLast != nullptr) {
    db.GetFilesInFolder(remoteLast->GetFolderID(), states.remoteLast);
  }
  transaction.Commit();
  if (const FolderInformation* current = folder->LocalCheckpoint.GetCurrentFolder()) {
    mLocalHierarchy->GetFiles(*current, states.localCurrent);
  }
  if (const FolderInformation* current = folder->RemoteCheckpoint.GetCurrentFolder()) {
    mServerHierarchy->GetFiles(*current, states.remoteCurrent);
  }

  transaction.Begin();
  if (mServerWentBack) {
    if (auto* server = dynamic_cast<IServerRewindState*>(mServerHierarchy.get())) {
      SettleWithRewoundServer(states, db, *server);
    }
  }
  const std::vector<FilePtr> records = PairStates(states, db);
  // Asked for every joined record, which is every record of a folder that
  // received a mass move: a search of Files each time would grow with its square.
  std::unordered_set<const SynchronizedFile*> listed;
  for (const FilePtr& file : folder->Files) {
    listed.insert(file.get());
  }
  NameMap newLocalByName;
  NameMap newRemoteByName;
  for (FilePtr record : records) {
    StackAutoPool recordPool;
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"--- Analyzing file: " << record->LogInfo());
    bool moveCandidate = record->Local.IsDeleted() || record->Remote.IsDeleted();
    bool merged = false;
    // A file new on one side whose ID sync.db knows came from another folder;
    // one it does not know may be the same file new on the other side under
    // that name, as the server compares names.
    const auto pairNew = [&](const FileInformation& current, NameMap& lookIn, NameMap& storeIn) {
      std::wstring correlatedID;
      if (db.GetCorrelatedFileID(current, correlatedID)) {
        moveCandidate = true;
        return;
      }
      const NameMap::iterator found = lookIn.find(current.GetFileName());
      if (found == lookIn.end()) {
        storeIn[current.GetFileName()] = record;
        return;
      }
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Merging files by name: " << std::endl
                                              << L"Existing file:" << std::endl
                                              << found->second << L"with file:" << std::endl
                                              << record);
      record = MergeFiles(found->second, record);
      merged = true;
    };
    if (record->Local.IsNew()) {
      pairNew(*record->Local.GetCurrentFile(), newRemoteByName, newLocalByName);
    } else if (record->Remote.IsNew()) {
      pairNew(*record->Remote.GetCurrentFile(), newLocalByName, newRemoteByName);
    }
    record->CheckForLocalContent();
    bool joined = false;
    if (moveCandidate || parentMovedLocally || parentMovedRemotely) {
      const FilePtr own = record;
      record = cache->AnalyzePotentialMove(record, parentMovedLocally, parentMovedRemotely);
      joined = record != own;
    }
    record->SyncActions = GetFileSynchronizationActions(path, record);
    if (moveCandidate || merged || joined || record->SyncActions != 0 ||
        record->IsLocalContent()) {
      quiet = false;
    }
    // A merged record was appended, or not, when it was analysed itself. A
    // moved file's record may stand in the lists of both its folders, but
    // once in each: both halves of a file moved on both sides join it here.
    const bool alreadyListed = joined && listed.count(record.get()) != 0;
    if (!merged && !alreadyListed && (record->SyncActions != 0 || record->IsLocalContent())) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"Scheduling file for synchronization: "
                       << record->LogInfo() << L" to synchronized parent folder"
                       << folder->LogInfo()
                       << SynchronizedFile::GetSyncActionsStr(record->SyncActions));
      folder->Files.push_back(record);
      listed.insert(record.get());
    }
  }
  transaction.Commit();
  if (quiet && folder->Files.empty()) {
    mQuietFolders.MarkQuiet(*folder, readAt);
  }
  AnalyzeSubfolders(path, cache, parentMovedLocally, parentMovedRemotely, pathChanged);
}

void FileSynchronizationDelegate::AnalyzeSubfolders(
    FolderPath& path, const boost::shared_ptr<FileMoveAnalysisCache>& cache,
    bool parentMovedLocally, bool parentMovedRemotely, std::uint64_t pathChanged) {
  const FolderPtr folder = path.back();
  for (const FolderPtr& subfolder : std::vector<FolderPtr>(folder->Subfolders)) {
    if (IsOnPath(path, subfolder)) {
      continue;
    }
    OnPath step(path, subfolder);
    AnalyzeFolderContents(path, cache, parentMovedLocally, parentMovedRemotely, pathChanged);
  }

  folder->SyncActions = DecideWithoutFolder(*mFolderDelegate, path);
  GetFileSynchronizationStatusListener()->AfterAnalyzeFolderContents(folder);
}

void FileSynchronizationDelegate::FinalizeAnalysis(FolderPath& path) {
  CheckAborted();
  StackAutoPool pool;
  const FolderPtr folder = path.back();
  GetFileSynchronizationStatusListener()->BeforeFinalizingFolderContentAnalysis(folder);
  folder->SyncActions = DecideWithoutFolder(*mFolderDelegate, path);
  for (const FilePtr& record : std::vector<FilePtr>(folder->Files)) {
    StackAutoPool recordPool;
    record->SyncActions = GetFileSynchronizationActions(path, record);
    if ((record->SyncActions & ~kNoChangeBits) != 0 && !HasLeftFolder(*record, *folder)) {
      folder->ContainsChanges = true;
    }
  }
  for (const FolderPtr& subfolder : std::vector<FolderPtr>(folder->Subfolders)) {
    if (IsOnPath(path, subfolder)) {
      continue;
    }
    OnPath step(path, subfolder);
    FinalizeAnalysis(path);
    if (subfolder->ContainsChanges) {
      folder->ContainsChanges = true;
    }
  }
  // Decided again now that ContainsChanges is known.
  folder->SyncActions = DecideWithoutFolder(*mFolderDelegate, path);
  GetFileSynchronizationStatusListener()->AfterFinalizingFolderContentAnalysis(folder);
}

}  // namespace ZEV
