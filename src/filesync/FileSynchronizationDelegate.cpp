/*
 * Holds the delegate's collaborators and the bookkeeping around a pass; the analysis and the
 * action handlers use both. RecallLastPasses feeds mQuietFolders from a file at most once per
 * delegate, BeginPass asks it whether this analysis must read everything, and EndPass writes the
 * file anew or removes it. The listener and the exception handler are made when first asked for,
 * so they can be set in either order or not at all.
 */
#include "filesync/FileSynchronizationDelegate.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>

#include "filesync/PassServices.h"
#include "foundation/IPreferences.h"
#include "localdb/PassMemoryFile.h"

namespace ZEV {

FileSynchronizationDelegate::FileSynchronizationDelegate(
    boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
    boost::shared_ptr<IFileHierarchy> serverHierarchy,
    boost::shared_ptr<IFileSynchronizationDatabase> database,
    boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
    boost::shared_ptr<IFileTransferStrategy> transferStrategy)
    : mLocalHierarchy(std::move(localHierarchy)),
      mServerHierarchy(std::move(serverHierarchy)),
      mFolderDelegate(std::move(folderDelegate)),
      mTransferStrategy(std::move(transferStrategy)),
      mFileSynchronizationDatabase(std::move(database)) {}

FileSynchronizationDelegate::~FileSynchronizationDelegate() = default;

void FileSynchronizationDelegate::SetStatusListener(
    boost::shared_ptr<IFileSynchronizationStatusListener> listener) {
  // Stored first, because the next line may create the exception handler, which is built with the
  // listener found in this member.
  mStatusListener = listener;
  GetExceptionHandler()->SetStatusListener(std::move(listener));
}

void FileSynchronizationDelegate::SetAbortCheck(
    boost::shared_ptr<IAbortOperationCheck> abortCheck) {
  mAbortCheck = std::move(abortCheck);
}

void FileSynchronizationDelegate::SetServerWentBack(bool wentBack) { mServerWentBack = wentBack; }

namespace {

// How long a folder's files may go unread while nothing was noted to change
// them: the bound on how long a change made behind the journal's back (by
// another process) waits. Seconds; at least one.
QuietFolders::Clock::duration FullAnalysisInterval() {
  const std::wstring text =
      IPreferences::Instance()->GetStringSetting(L"FullAnalysisIntervalSeconds", L"300");
  long seconds = 300;
  try {
    // Reads a leading number, so "90s" gives 90; text without one, or a number too large for long,
    // throws and falls back to 300.
    seconds = std::stol(text);
  } catch (const std::exception&) {
    seconds = 300;
  }
  // Zero and negative settings are raised to one second: "-5" gives 1.
  return std::chrono::seconds(std::max(1L, seconds));
}

}  // namespace

// All or nothing: if a collaborator is absent or either side names no database, the list is empty,
// and the callers then neither load nor save the quiet folders. Otherwise the order is fixed: the
// synchronisation database, the local side's, the server side's.
std::vector<ITransactionalDatabase*> FileSynchronizationDelegate::AnalysisDatabases() const {
  if (!mFileSynchronizationDatabase || !mLocalHierarchy || !mServerHierarchy) {
    return {};
  }
  std::vector<ITransactionalDatabase*> databases{mFileSynchronizationDatabase.get()};
  // The braced list owns both vectors until the loop ends, so the reference stays valid.
  for (const std::vector<ITransactionalDatabase*>& side :
       {mLocalHierarchy->GetRecordDatabases(), mServerHierarchy->GetRecordDatabases()}) {
    if (side.empty()) {
      return {};
    }
    databases.insert(databases.end(), side.begin(), side.end());
  }
  return databases;
}

// Beside the last synchronised states, whose folders it names.
std::wstring FileSynchronizationDelegate::QuietMemoryPath() const {
  const std::wstring path =
      mFileSynchronizationDatabase ? mFileSynchronizationDatabase->GetFilePath() : std::wstring();
  // An empty path stays empty; adding the suffix to it would name a file ".quiet" in the working
  // directory.
  return path.empty() ? path : path + L".quiet";
}

void FileSynchronizationDelegate::RecallLastPasses() {
  if (mQuietMemoryTried) {
    return;
  }
  // Set before the attempt, so a failed load is not tried again by this delegate.
  mQuietMemoryTried = true;
  const std::vector<ITransactionalDatabase*> databases = AnalysisDatabases();
  std::string payload;
  std::chrono::system_clock::time_point lastFull;
  // The order of the conditions matters: Adopt may see the payload and its time only after Load
  // has succeeded.
  if (!databases.empty() &&
      PassMemoryFile::Load(QuietMemoryPath(), databases, lastFull, payload) &&
      mQuietFolders.Adopt(payload, lastFull, QuietFolders::Clock::now(),
                          FullAnalysisInterval())) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Took the quiet folders of the last pass: the records are as it left them");
  }
}

void FileSynchronizationDelegate::BeginPass(bool full) {
  // The answer can differ from the `full` asked for, so the analysis has to go by mFullAnalysis.
  mFullAnalysis = mQuietFolders.BeginPass(full, QuietFolders::Clock::now(), FullAnalysisInterval());
}

void FileSynchronizationDelegate::EndPass(bool succeeded) {
  mQuietFolders.EndPass(succeeded);
  const std::vector<ITransactionalDatabase*> databases = AnalysisDatabases();
  std::string payload;
  std::chrono::system_clock::time_point lastFull;
  // If the pass failed or any step here does, the file is removed, so that a later process does
  // not take up the memory of an older pass.
  if (!succeeded || databases.empty() || !mQuietFolders.Save(payload, lastFull) ||
      !PassMemoryFile::Save(QuietMemoryPath(), databases, lastFull, payload)) {
    PassMemoryFile::Remove(QuietMemoryPath());
  }
}

// A handler set after SetStatusListener is not pointed at that listener; a later SetStatusListener
// call does that. Setting null makes GetExceptionHandler create a new one on its next call.
void FileSynchronizationDelegate::SetExceptionHandler(
    boost::shared_ptr<SyncEngineExceptionHandler> handler) {
  mExceptionHandler = std::move(handler);
}

boost::shared_ptr<IFileSynchronizationDatabase>
FileSynchronizationDelegate::GetFileSynchronizationDatabase() {
  return mFileSynchronizationDatabase;
}

boost::shared_ptr<IFileSynchronizationStatusListener>
FileSynchronizationDelegate::GetFileSynchronizationStatusListener() {
  return ListenerMadeOnFirstUse(mStatusListener);
}

boost::shared_ptr<SyncEngineExceptionHandler> FileSynchronizationDelegate::GetExceptionHandler() {
  if (!mExceptionHandler) {
    // Kept in the member, so later calls get the same handler and SetStatusListener can redirect
    // it.
    mExceptionHandler =
        boost::make_shared<SyncEngineExceptionHandler>(GetFileSynchronizationStatusListener());
  }
  return mExceptionHandler;
}

// The pointer is null until SetAbortCheck has supplied a check.
void FileSynchronizationDelegate::CheckAborted() { CheckPassAborted(mAbortCheck.get()); }

FileSynchronizationDelegate::FileMoveAnalysisCache::~FileMoveAnalysisCache() {
  // The server-side map goes first.
  RemoteFileMap.clear();
  // Superseded is not cleared here; it goes with the members after this body, so the records it
  // names live until then.
  LocalFileMap.clear();
}

}  // namespace ZEV
