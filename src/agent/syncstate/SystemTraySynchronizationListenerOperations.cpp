// The folder and file operations of a pass: activity, errors and the lists.

#include <cstring>

#include "agent/syncstate/SyncErrorHandlingStrategy.h"
#include "agent/syncstate/SystemTraySynchronizationListener.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "localmodel/records/SynchronizedFile.h"

namespace ZEV {

namespace {

// The server's error code of a server exception; 0 for any other.
unsigned int ServerErrorCode(const std::exception& error) {
  // The pointer form of the cast gives null for an unrelated type instead of throwing. The 0 that
  // results equals neither code below, so errors that are not server exceptions match no limit.
  const ServerException* server = dynamic_cast<const ServerException*>(&error);
  return server ? server->GetTAPIErrorCode() : 0;
}

// Compares the whole text of what(), case included, whatever the exception's type. An error that
// wraps the text or adds to it does not match.
bool IsError(const std::exception& error, const char* text) {
  return std::strcmp(error.what(), text) == 0;
}

// The two codes differ by one and are easily swapped: 16150 is tested when creating a folder
// fails, 16151 when uploading a file fails.
constexpr unsigned int kTooManyFoldersInFolder = 16150;
constexpr unsigned int kTooManyFilesInFolder = 16151;

}  // namespace

// ---- Folder operations ----

void SystemTraySynchronizationListener::BeforeSetSizeFolder(FolderPtr, ESynchronizationDirection) {
  // The Before handlers ignore their arguments: that an operation begins is all they report.
  // SpinIcon does nothing while the strategy already says it is syncing, so calling it for each
  // item is cheap.
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeSetReadOnlyFolder(FolderPtr,
                                                                ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeSetTypeFolder(FolderPtr, ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeSetShareFlagFolder(FolderPtr,
                                                                 ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeCreateFolder(FolderPtr, FolderPtr,
                                                           ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::CreateFolderError(FolderPtr parent, FolderPtr,
                                                          ESynchronizationDirection,
                                                          const std::exception& error) {
  // The strategy hears of every failed creation, whether or not the error also belongs in a list.
  mErrorHandlingStrategy->OnError(error);
  if (ServerErrorCode(error) == kTooManyFoldersInFolder) {
    // Lists the parent, not the folder that failed, because the parent is the one that holds too
    // many subfolders. A null parent gives an empty path and adds nothing.
    AddToFront(mUploadFolderFolderLimitErrorPaths, LocalPath(parent));
  }
}

void SystemTraySynchronizationListener::BeforeSetNewFolder(FolderPtr, FolderPtr) { SpinIcon(); }

void SystemTraySynchronizationListener::BeforePutFolder(FolderPtr, FolderPtr,
                                                        ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeDeleteFolder(FolderPtr, ESynchronizationDirection) {
  SpinIcon();
}

// Failed folder deletions, renames and moves reach only the strategy; no list keeps their paths.
void SystemTraySynchronizationListener::DeleteFolderError(FolderPtr, ESynchronizationDirection,
                                                          const std::exception& error) {
  mErrorHandlingStrategy->OnError(error);
}

void SystemTraySynchronizationListener::BeforeRemoveFolder(FolderPtr, ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeRenameFolder(FolderPtr, ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::RenameFolderError(FolderPtr, ESynchronizationDirection,
                                                          const std::exception& error) {
  mErrorHandlingStrategy->OnError(error);
}

void SystemTraySynchronizationListener::BeforeSetLocalContentFolder(FolderPtr,
                                                                    ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeMoveFolder(FolderPtr, FolderPtr,
                                                         ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::MoveFolderError(FolderPtr, FolderPtr,
                                                        ESynchronizationDirection,
                                                        const std::exception& error) {
  // An item error does not end the pass: the status area is told of completion only by the events
  // that go through PassEnded.
  mErrorHandlingStrategy->OnError(error);
}

void SystemTraySynchronizationListener::BeforeMoveFolderBack(FolderPtr, FolderPtr,
                                                             ESynchronizationDirection) {
  SpinIcon();
}

// ---- File operations ----

void SystemTraySynchronizationListener::BeforeUploadFile(FolderPtr, FilePtr, bool) { SpinIcon(); }

void SystemTraySynchronizationListener::UploadFileError(FolderPtr folder, FilePtr file, bool,
                                                        const std::exception& error) {
  mErrorHandlingStrategy->OnError(error);
  // This test of the server code is independent of the text tests below. An error with code 16151
  // whose text equals FORBIDDEN puts the folder in one list and the file in another.
  if (ServerErrorCode(error) == kTooManyFilesInFolder) {
    AddToFront(mUploadFolderFileLimitErrorPaths, LocalPath(folder));
  }
  if (IsError(error, INSUFFICIENT_STORAGE)) {
    // Changes a stored preference and lists no path. Unlike the lists, the setting is not undone
    // when the next pass starts, and nothing in this class sets it back.
    IPreferences::Instance()->SetSetting(COALESCELEVEL, COALESCELEVEL_N);
  } else if (IsError(error, FORBIDDEN)) {
    // The server refuses a file larger than the account allows.
    AddToFront(mUploadFileSizeExceededErrorPaths, LocalPath(file));
  }
}

void SystemTraySynchronizationListener::BeforeDownloadFile(FolderPtr, FilePtr, bool) {
  SpinIcon();
}

void SystemTraySynchronizationListener::AfterDownloadFile(FolderPtr, FilePtr file, bool) {
  // Downloads alone feed the changed list, new files and replaced ones alike, since the flag is
  // ignored. It is filled after the download and not before, so a failed download does not appear
  // as a change. A file downloaded twice in a pass moves to the front instead of being listed
  // twice.
  AddToFront(mChangedFileList, LocalPath(file));
}

void SystemTraySynchronizationListener::DownloadFileError(FolderPtr, FilePtr file, bool isNew,
                                                          const std::exception& error) {
  // Only an existing file that could not be replaced; download errors do not
  // count for the strategy.
  if (!isNew && IsError(error, LOCALFILEACCESSDENIEDEXCEPTION)) {
    // Repeated refusals of the same file within a pass leave one entry. A new file that is refused
    // is neither listed nor passed to the strategy.
    AddToFront(mDownloadAccessDeniedFilePaths, LocalPath(file));
  }
}

void SystemTraySynchronizationListener::BeforeRedownloadFile(FolderPtr, FilePtr) { SpinIcon(); }

void SystemTraySynchronizationListener::BeforeSetLocalContentFile(FolderPtr, FilePtr) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeDeleteFile(FolderPtr, FilePtr,
                                                         ESynchronizationDirection) {
  SpinIcon();
}

// As with folders, failed file deletions, renames and moves go to the strategy without a path
// being kept; only uploads and downloads have lists of failed files.
void SystemTraySynchronizationListener::DeleteFileError(FolderPtr, FilePtr,
                                                        ESynchronizationDirection,
                                                        const std::exception& error) {
  mErrorHandlingStrategy->OnError(error);
}

void SystemTraySynchronizationListener::BeforeRenameFile(FolderPtr, FilePtr,
                                                         ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::RenameFileError(FolderPtr, FilePtr,
                                                        ESynchronizationDirection,
                                                        const std::exception& error) {
  mErrorHandlingStrategy->OnError(error);
}

void SystemTraySynchronizationListener::BeforeRemoveLocalFile(FolderPtr, FilePtr) { SpinIcon(); }

// Handled like the operations that have a direction: any of them can be the first work of a pass,
// so each has to be able to start the activity.
void SystemTraySynchronizationListener::BeforeLocalFileSetParent(FolderPtr, FilePtr) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeMoveFile(FolderPtr, FilePtr,
                                                       ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::MoveFileError(FolderPtr, FilePtr,
                                                      ESynchronizationDirection,
                                                      const std::exception& error) {
  // The error is passed on during the call only; this class keeps no reference to it afterwards.
  mErrorHandlingStrategy->OnError(error);
}

void SystemTraySynchronizationListener::BeforeMoveFileBack(FolderPtr, FilePtr,
                                                           ESynchronizationDirection) {
  SpinIcon();
}

void SystemTraySynchronizationListener::BeforeSetCapabilitesFile(FolderPtr, FilePtr,
                                                                 ESynchronizationDirection) {
  // Any new Before handler needs this same call; without it, a pass whose only work is that
  // operation would not start the activity from here.
  SpinIcon();
}

}  // namespace ZEV
