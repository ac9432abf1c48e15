/*
 * Passes every synchronisation event to the error-handling strategy first and only then changes
 * its own state and posts to the main thread, so a status area that queries the listener from the
 * posted call finds the new state. Starting and connecting post a "started" call, and each event
 * that ends a pass goes through PassEnded. The path lists are shared between the synchronisation
 * thread, which fills them, and readers on other threads, which get copies made under mMutex. The
 * status queries skip that mutex and read the strategy's atomics.
 */
#include "agent/syncstate/SystemTraySynchronizationListener.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include <boost/bind/bind.hpp>

#include "agent/syncstate/IAppSystemArea.h"
#include "agent/syncstate/RelaxedErrorHandlingStrategy.h"
#include "agent/syncstate/StrictErrorHandlingStrategy.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "localmodel/records/SynchronizedFile.h"
#include "localmodel/records/SynchronizedFolder.h"
#include "serverapi/IFileSynchronizationContext.h"

namespace ZEV {

namespace {

boost::shared_ptr<SyncErrorHandlingStrategy> MakeStrategy() {
  if (IPreferences::Instance()->GetBoolSetting(STRICT_ERROR_HANDLING, false)) {
    return boost::shared_ptr<SyncErrorHandlingStrategy>(new StrictErrorHandlingStrategy());
  }
  return boost::shared_ptr<SyncErrorHandlingStrategy>(new RelaxedErrorHandlingStrategy());
}

}  // namespace

SystemTraySynchronizationListener::SystemTraySynchronizationListener(
    boost::shared_ptr<IAppSystemArea> area)
    : mSystemArea(area),
      mMarshaller(ICrossThreadMarshaller::CreateInstance()),
      mErrorHandlingStrategy(MakeStrategy()) {}

SystemTraySynchronizationListener::~SystemTraySynchronizationListener() = default;

void SystemTraySynchronizationListener::Initialize(ContextPtr context) { mContext = context; }

void SystemTraySynchronizationListener::OnSynchronizationStart(bool syncRequested) {
  mErrorHandlingStrategy->OnSynchronizationStart(syncRequested);
  {
    // One lock covers all six lists, but each getter locks separately, so a reader that fetches
    // two lists around this moment can get one from the old pass and one from the new. The
    // zero-byte cycle count is left alone here because it runs across passes.
    boost::mutex::scoped_lock lock(mMutex);
    mChangedFileList.clear();
    mUploadFileSizeExceededErrorPaths.clear();
    mUploadFolderFileLimitErrorPaths.clear();
    mUploadFolderFolderLimitErrorPaths.clear();
    mUploadFileSizeZeroErrorPaths.clear();
    mDownloadAccessDeniedFilePaths.clear();
  }
  // The status area can get several "started" calls in one pass: here, on connecting, and from
  // SpinIcon. It has to accept repeats.
  PostStarted();
}

void SystemTraySynchronizationListener::OnSynchronizationConnectedToServer() {
  mErrorHandlingStrategy->OnSynchronizationConnectedToServer();
  PostStarted();
}

void SystemTraySynchronizationListener::OnSynchronizationComplete() {
  mErrorHandlingStrategy->OnSynchronizationComplete();
  PassEnded(true);
}

// A refused login still counts as the end of a pass for the stored time, as do an abort, a
// cancellation and a timeout.
void SystemTraySynchronizationListener::OnAuthenticationFailure() {
  mErrorHandlingStrategy->OnAuthenticationFailure();
  PassEnded(true);
}

void SystemTraySynchronizationListener::OnSynchronizationAbort(const std::exception& error) {
  mErrorHandlingStrategy->OnSynchronizationAbort(error);
  PassEnded(true);
}

void SystemTraySynchronizationListener::OnSynchronizationCancelled() {
  mErrorHandlingStrategy->OnSynchronizationCancelled();
  PassEnded(true);
}

void SystemTraySynchronizationListener::OnInternetConnectionFailure() {
  mErrorHandlingStrategy->OnInternetConnectionFailure();
  PassEnded(false);  // the last pass that reached the server keeps its time
}

void SystemTraySynchronizationListener::OnInternetTimeoutException() {
  mErrorHandlingStrategy->OnInternetTimeoutException();
  PassEnded(true);
}

// The time and the count are stored before the completion is posted, so the main-thread call that
// follows can already read both.
void SystemTraySynchronizationListener::PassEnded(bool writeTime) {
  if (writeTime) {
    SetLastSyncedTime();
  }
  SetFileSizeZeroCount();
  PostComplete();
}

void SystemTraySynchronizationListener::SpinIcon() {
  // The check and the change below need no lock because the events come from one thread. The guard
  // relies on OnSyncTaskExecution making IsSyncing true; while it stays false, each further
  // operation posts again.
  if (mErrorHandlingStrategy->IsSyncing()) {
    return;
  }
  mErrorHandlingStrategy->OnSyncTaskExecution();
  PostStarted();
}

void SystemTraySynchronizationListener::SetLastSyncedTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own buffer; plain localtime shares a static one that another
  // thread could overwrite before it is formatted.
  localtime_r(&now, &local);
  // The classic locale whatever the process's locale is: the text is read
  // back and shown as it was written.
  std::wostringstream text;
  text.imbue(std::locale::classic());
  // Twelve-hour clock with leading zeros: 14:07 is stored as "02:07 PM" and 00:05 as "12:05 AM".
  text << std::put_time(&local, L"%m/%d/%Y %I:%M %p");
  IPreferences::Instance()->SetSetting(LAST_SYNCED_TIME, text.str());
}

void SystemTraySynchronizationListener::SetFileSizeZeroCount() {
  boost::mutex::scoped_lock lock(mMutex);
  if (mUploadFileSizeZeroErrorPaths.empty()) {
    mUploadFileSizeZeroSyncCycleCount = 0;
  } else {
    ++mUploadFileSizeZeroSyncCycleCount;
  }
}

void SystemTraySynchronizationListener::PostStarted() {
  // The bound call holds its own shared pointer to the area, so the area stays alive for as long
  // as the call is queued.
  mMarshaller->CallInMainThread(
      boost::bind(&IAppSystemArea::OnSynchronizationStarted, mSystemArea));
}

void SystemTraySynchronizationListener::PostComplete() {
  mMarshaller->CallInMainThread(
      boost::bind(&IAppSystemArea::OnSynchronizationComplete, mSystemArea));
}

std::wstring SystemTraySynchronizationListener::LocalPath(const FilePtr& file) {
  const FileInformation* local = file ? file->Local.GetCurrentFile() : nullptr;
  // A missing record, a record without a current local file, or a call before Initialize gives an
  // empty path, which AddToFront ignores.
  if (local == nullptr || !mContext) {
    return std::wstring();
  }
  return mContext->GetLocalFolders()->GetPathForFile(*local);
}

std::wstring SystemTraySynchronizationListener::LocalPath(const FolderPtr& folder) {
  const FolderInformation* local = folder ? folder->LocalCheckpoint.GetCurrentFolder() : nullptr;
  if (local == nullptr || !mContext) {
    return std::wstring();
  }
  return mContext->GetLocalFolders()->GetPathForFolder(*local);
}

// With A, B, C in the list, adding B gives B, A, C. The path must not refer to an element of the
// list, since remove would destroy it before push_front reads it. Callers pass a fresh LocalPath
// result, which is also worked out before the lock is taken.
void SystemTraySynchronizationListener::AddToFront(PathList& list, const std::wstring& path) {
  if (path.empty()) {
    return;
  }
  boost::mutex::scoped_lock lock(mMutex);
  list.remove(path);
  list.push_front(path);
}

SystemTraySynchronizationListener::PathList SystemTraySynchronizationListener::Copy(
    const PathList& list) {
  boost::mutex::scoped_lock lock(mMutex);
  // The returned copy is built before the lock is released. The mutex is not recursive, so no
  // caller may hold it already.
  return list;
}

SystemTraySynchronizationListener::PathList
SystemTraySynchronizationListener::GetChangedFileList() {
  return Copy(mChangedFileList);
}

SystemTraySynchronizationListener::PathList
SystemTraySynchronizationListener::GetUploadFileSizeExceededErrorPaths() {
  return Copy(mUploadFileSizeExceededErrorPaths);
}

SystemTraySynchronizationListener::PathList
SystemTraySynchronizationListener::GetDownloadAccessDeniedFilePaths() {
  return Copy(mDownloadAccessDeniedFilePaths);
}

SystemTraySynchronizationListener::PathList
SystemTraySynchronizationListener::GetUploadFolderFileLimitErrorPaths() {
  return Copy(mUploadFolderFileLimitErrorPaths);
}

SystemTraySynchronizationListener::PathList
SystemTraySynchronizationListener::GetUploadFileSizeZeroErrorPaths() {
  return Copy(mUploadFileSizeZeroErrorPaths);
}

SystemTraySynchronizationListener::PathList
SystemTraySynchronizationListener::GetUploadFolderFolderLimitErrorPaths() {
  return Copy(mUploadFolderFolderLimitErrorPaths);
}

bool SystemTraySynchronizationListener::IsSyncing() const {
  return mErrorHandlingStrategy->IsSyncing();
}

bool SystemTraySynchronizationListener::IsSynched() const {
  return mErrorHandlingStrategy->IsSynched();
}

int SystemTraySynchronizationListener::GetConnectionRetries() const {
  return mErrorHandlingStrategy->GetConnectionRetries();
}

int SystemTraySynchronizationListener::GetTimeoutRetries() const {
  return mErrorHandlingStrategy->GetTimeoutRetries();
}

// Either the failure flag or a retry count above zero makes this false, so a reader that catches
// an event half applied may still get false for a moment.
bool SystemTraySynchronizationListener::IsNetworkAvailable() const {
  return mErrorHandlingStrategy->IsNetworkAvailable();
}

bool SystemTraySynchronizationListener::IsNetworkTimeout() const {
  return mErrorHandlingStrategy->IsNetworkTimeout();
}

}  // namespace ZEV
