/*
 * Turns the callbacks of synchronisation passes into running totals and a record of how the latest
 * pass ended. File events and failed operations add to the totals, which a new pass does not
 * reset. The first failure within a pass is remembered until the end, where it makes a pass
 * reported as complete count as not completed. One mutex guards this state, and the start and end
 * hooks are called only after it is released.
 */
#include "PassSummaryListener.h"

#include <sstream>

#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/SynchronizedFile.h"

namespace ZEVE2E {

PassSummaryListener::Summary PassSummaryListener::Read() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return summary_;
}

// The count in firstPass_ shows whether a first pass has ended. Until then the answer is false and
// the caller's `summary` stays untouched; later passes do not alter the stored copy.
bool PassSummaryListener::ReadFirstPass(Summary& summary) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (firstPass_.passesEnded == 0) {
    return false;
  }
  summary = firstPass_;
  return true;
}

std::string PassSummaryListener::Line(const Summary& summary) {
  std::ostringstream line;
  line << "uploads=" << summary.uploads << " downloads=" << summary.downloads
       << " conflicts=" << summary.conflicts << " errors=" << summary.errors;
  return line.str();
}

void PassSummaryListener::OnSynchronizationStart(bool) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared for each pass, so that a failure in one is not held against the next.
    passFailure_.clear();
  }
  // Called without the lock, so the hook can call Read(), which takes the same mutex.
  if (onPassStarted) {
    onPassStarted();
  }
}

void PassSummaryListener::OnSynchronizationComplete() {
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied out under the lock because PassEnded() locks the mutex itself, and a std::mutex must
    // not be locked twice by one thread.
    failure = passFailure_;
  }
  PassEnded(failure.empty(), failure);
}

// Neither the count of ended passes nor the failure text changes, so a waiting reader does not see
// this as the end of a pass.
void PassSummaryListener::OnAuthenticationFailure() {
  // The controller signs in again and runs the pass anew.
}

void PassSummaryListener::OnSynchronizationAbort(const std::exception& e) {
  PassEnded(false, std::string("the pass ended: ") + e.what());
}

void PassSummaryListener::OnSynchronizationCancelled() {
  PassEnded(false, "the pass was cancelled");
}

void PassSummaryListener::OnInternetConnectionFailure() {
  PassEnded(false, "the server could not be reached");
}

void PassSummaryListener::OnInternetTimeoutException() {
  PassEnded(false, "the server did not answer in time");
}

void PassSummaryListener::AfterUploadFile(FolderPtr, FilePtr file, bool) {
  // Has to come before the lock below, since NoteConflict() takes the same mutex.
  NoteConflict(file);
  std::lock_guard<std::mutex> lock(mutex_);
  ++summary_.uploads;
}

void PassSummaryListener::AfterDownloadFile(FolderPtr, FilePtr file, bool) {
  NoteConflict(file);
  NoteDownload(file);
}

void PassSummaryListener::AfterRedownloadFile(FolderPtr, FilePtr file) {
  NoteConflict(file);
  NoteDownload(file);
}

void PassSummaryListener::NoteDownload(const FilePtr& file) {
  // A file of a folder that is being selected is first only recorded, then fetched when the
  // selection is committed: one download, two events.
  const ZEV::FileInformation* remote = nullptr;
  if (file) {
    // The current remote record is preferred, and the last known one serves when there is none.
    remote = file->Remote.GetCurrentFile() ? file->Remote.GetCurrentFile()
                                           : file->Remote.GetLastFile();
  }
  // The key joins file ID and content version: a second event for "7@3" is the same download,
  // while "7@4" is a new one.
  const std::wstring key = remote ? remote->GetFileID() + L"@" + remote->GetContentVersion() : L"";
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty key never enters the set, so downloads without a remote record are each counted
  // instead of being taken for one another.
  if (key.empty() || downloaded_.insert(key).second) {
    ++summary_.downloads;
  }
}

void PassSummaryListener::OnFileCorrelated(FolderPtr, FilePtr file, bool) { NoteConflict(file); }

void PassSummaryListener::NoteConflict(const FilePtr& file) {
  // Either flag marks a conflict, whether the file was new or already existed, so both are tested
  // with one mask.
  constexpr std::uint64_t kConflicts =
      ZEV::FSA_UploadDownloadNewConflict | ZEV::FSA_UploadDownloadExistingConflict;
  if (!file || (file->SyncActions & kConflicts) == 0) {
    return;
  }
  // The local record's ID comes first and the remote one is the fallback. The set then lets a file
  // that raises several events add just one conflict.
  const std::wstring id = file->Local.GetCurrentFile()    ? file->Local.GetCurrentFile()->GetFileID()
                          : file->Remote.GetCurrentFile() ? file->Remote.GetCurrentFile()->GetFileID()
                                                          : std::wstring();
  std::lock_guard<std::mutex> lock(mutex_);
  if (conflicted_.insert(id).second) {
    ++summary_.conflicts;
  }
}

void PassSummaryListener::OperationFailed(const char* operation, const std::exception& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++summary_.errors;
  // The first failure's text is kept, while each failure adds to the total: three failed uploads
  // give errors=3 and the message of the first.
  if (passFailure_.empty()) {
    passFailure_ = std::string(operation) + " failed: " + e.what();
  }
}

void PassSummaryListener::PassEnded(bool completed, const std::string& failure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++summary_.passesEnded;
    summary_.lastPassCompleted = completed;
    summary_.lastFailure = failure;
    // Copied after the fields above are set, so the snapshot includes the outcome of the first
    // pass itself.
    if (summary_.passesEnded == 1) {
      firstPass_ = summary_;
    }
  }
  if (onPassEnded) {
    onPassEnded();
  }
}

// Defines one error callback that passes its own name on as the operation. The variable arguments
// are the parameter types between the file and the exception: (UploadFileError, bool) gives
// UploadFileError(FolderPtr, FilePtr, bool, const std::exception& e).
#define ZEVE2E_FILE_ERROR(name, ...)                                                        \
  void PassSummaryListener::name(FolderPtr, FilePtr, __VA_ARGS__, const std::exception& e) { \
    OperationFailed(#name, e);                                                              \
  }
// The same without a file; where a callback takes a second folder, that type comes first in the
// variable arguments.
#define ZEVE2E_FOLDER_ERROR(name, ...)                                               \
  void PassSummaryListener::name(FolderPtr, __VA_ARGS__, const std::exception& e) { \
    OperationFailed(#name, e);                                                     \
  }

ZEVE2E_FILE_ERROR(UploadFileError, bool)
ZEVE2E_FILE_ERROR(DownloadFileError, bool)
ZEVE2E_FILE_ERROR(RedownloadFileError, bool)
ZEVE2E_FILE_ERROR(SetLocalContentFileError, bool)
ZEVE2E_FILE_ERROR(DeleteFileError, ZEV::ESynchronizationDirection)
ZEVE2E_FILE_ERROR(RenameFileError, ZEV::ESynchronizationDirection)
ZEVE2E_FILE_ERROR(MoveFileError, ZEV::ESynchronizationDirection)
ZEVE2E_FILE_ERROR(MoveFileBackError, ZEV::ESynchronizationDirection)
ZEVE2E_FILE_ERROR(SetCapabilitesFileError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(SetSizeFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(SetReadOnlyFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(SetTypeFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(SetShareFlagFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(CreateFolderError, FolderPtr, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(SetNewFolderError, FolderPtr)
ZEVE2E_FOLDER_ERROR(PutFolderError, FolderPtr, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(DeleteFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(RemoveFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(RenameFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(SetLocalContentFolderError, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(MoveFolderError, FolderPtr, ZEV::ESynchronizationDirection)
ZEVE2E_FOLDER_ERROR(MoveFolderBackError, FolderPtr, ZEV::ESynchronizationDirection)

#undef ZEVE2E_FILE_ERROR
#undef ZEVE2E_FOLDER_ERROR

void PassSummaryListener::RemoveLocalFileError(FolderPtr, FilePtr, const std::exception& e) {
  // Written out by hand because this callback has no parameter between the file and the exception,
  // and the macro would leave an empty place between two commas.
  OperationFailed("RemoveLocalFileError", e);
}

void PassSummaryListener::LocalFileSetParentError(FolderPtr, FilePtr, const std::exception& e) {
  OperationFailed("LocalFileSetParentError", e);
}

void PassSummaryListener::CommitFolderSelectedError(FolderPtr, const std::exception& e) {
  OperationFailed("CommitFolderSelectedError", e);
}

}  // namespace ZEVE2E
