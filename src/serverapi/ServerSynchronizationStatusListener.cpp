/*
 * Turns each synchronisation event into one log line and keeps nothing between events. The records
 * passed in go through Info, which tolerates null, and the direction and new/updated flags go
 * through small helpers that return literals. Two macros fix the log area and choose the level:
 * the handlers for errors and for a failed sign-in write at error level, the others at detail
 * level. Lines about the course of a pass start with "===", except those for correlated items.
 */
#include "serverapi/ServerSynchronizationStatusListener.h"

#include <string>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "localmodel/records/SynchronizedFile.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

namespace {

// Only kLocalToRemote is tested, so any other value reads as "Remote to local".
const wchar_t* Direction(ESynchronizationDirection direction) {
  return direction == kLocalToRemote ? L"Local to remote" : L"Remote to local";
}

// Returns a bare word without spaces; the callers put the blanks around it.
const wchar_t* NewOrUpdated(bool isNew) { return isNew ? L"new" : L"updated"; }

// One template serves folders and files, since both record types offer LogInfo. A null pointer
// yields the text "NULL " with its trailing blank, so a line about a missing folder ends in 'NULL
// ' instead of crashing the logger.
template <typename Record>
std::wstring Info(const boost::shared_ptr<Record>& record) {
  return record ? record->LogInfo() : std::wstring(L"NULL ");
}

}  // namespace

// These are macros, not functions, so that a whole chain of << operands can be passed as `expr`
// and left to ZEVLOG_WRITE to evaluate. As function arguments, the Info calls would run for every
// event even with the level switched off.
#define SYNC_LISTENER_LINE(level, expr) ZEVLOG_WRITE(level, ZEVLOG::kSyncListener, expr)
#define SYNC_LISTENER_DETAIL(expr) SYNC_LISTENER_LINE(ZEVLOG::kDetail, expr)
#define SYNC_LISTENER_ERROR(expr) SYNC_LISTENER_LINE(ZEVLOG::kError, expr)

// The flag is ignored: every pass starts with the same line.
void ServerSynchronizationStatusListener::OnSynchronizationStart(bool) {
  SYNC_LISTENER_DETAIL(L"=== Sync started");
}

void ServerSynchronizationStatusListener::OnSynchronizationComplete() {
  SYNC_LISTENER_DETAIL(L"=== Sync complete");
}

// The one event about a whole pass that is written at error level; abort and cancellation below
// are detail lines.
void ServerSynchronizationStatusListener::OnAuthenticationFailure() {
  SYNC_LISTENER_ERROR(L"=== Sync authentication failure");
}

// The exception is not written, so the line tells that the pass aborted but not why.
void ServerSynchronizationStatusListener::OnSynchronizationAbort(const std::exception&) {
  SYNC_LISTENER_DETAIL(L"=== Sync aborted");
}

void ServerSynchronizationStatusListener::OnSynchronizationCancelled() {
  SYNC_LISTENER_DETAIL(L"=== Sync canceled");
}

// For kLocalToRemote and a null parent the line reads "=== Local to remote Created folder '...' in
// 'NULL '", where the dots stand for the folder's LogInfo.
void ServerSynchronizationStatusListener::AfterCreateFolder(FolderPtr parent, FolderPtr folder,
                                                            ESynchronizationDirection direction) {
  SYNC_LISTENER_DETAIL(L"=== " << Direction(direction) << L" Created folder '" << Info(folder)
                               << L"' in '" << Info(parent) << L"'");
}

// Unlike the other error handlers for folders and files, this one leaves the exception's text out
// of the line.
void ServerSynchronizationStatusListener::CreateFolderError(FolderPtr parent, FolderPtr folder,
                                                            ESynchronizationDirection direction,
                                                            const std::exception&) {
  SYNC_LISTENER_ERROR(L"=== ERROR: " << Direction(direction) << L" Create folder: '" << Info(folder)
                                     << L"' in '" << Info(parent) << L"'");
}

void ServerSynchronizationStatusListener::AfterDeleteFolder(FolderPtr folder,
                                                            ESynchronizationDirection direction) {
  SYNC_LISTENER_DETAIL(L"=== " << Direction(direction) << L": Delete folder: '" << Info(folder)
                               << L"'");
}

void ServerSynchronizationStatusListener::DeleteFolderError(FolderPtr folder,
                                                            ESynchronizationDirection direction,
                                                            const std::exception& e) {
  // The exception object itself is streamed, not what(). The standard library has no such
  // operator, so the overload for wide streams must be visible here.
  SYNC_LISTENER_ERROR(L"=== " << Direction(direction) << L": Delete folder ERROR: '" << Info(folder)
                              << L"' - " << e);
}

// The direction is dropped, so a folder rename looks the same in the log whichever side it came
// from. AfterRenameFile does name it.
void ServerSynchronizationStatusListener::AfterRenameFolder(FolderPtr folder,
                                                            ESynchronizationDirection) {
  SYNC_LISTENER_DETAIL(L"=== Rename folder: '" << Info(folder) << L"'");
}

// Ignores the direction as AfterRenameFolder does, but appends the exception after the folder.
void ServerSynchronizationStatusListener::RenameFolderError(FolderPtr folder,
                                                            ESynchronizationDirection,
                                                            const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== Rename folder ERROR: '" << Info(folder) << L"' - " << e);
}

// The destination comes first in the parameters but last in the text. Both have the same pointer
// type, so swapped arguments would compile and log the move backwards.
void ServerSynchronizationStatusListener::AfterMoveFolder(FolderPtr destination, FolderPtr folder,
                                                          ESynchronizationDirection) {
  SYNC_LISTENER_DETAIL(L"=== Moved folder: '" << Info(folder) << L"' to '" << Info(destination)
                                              << L"'");
}

// Same parameter order as AfterMoveFolder, with the destination first.
void ServerSynchronizationStatusListener::MoveFolderError(FolderPtr destination, FolderPtr folder,
                                                          ESynchronizationDirection,
                                                          const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== Move folder ERROR: '" << Info(folder) << L"' to '" << Info(destination)
                                                  << L"' - " << e);
}

// Has no "===" prefix, so a log search for that mark skips correlated items.
void ServerSynchronizationStatusListener::OnFolderCorrelated(FolderPtr parent, FolderPtr folder) {
  SYNC_LISTENER_DETAIL(L"Correlated existing folder " << L" folder: '" << Info(folder)
                                                      << L"' within '" << Info(parent) << L"'");
}

// The direction is fixed text because an upload can only go one way. With isNew false the line
// begins "=== Local to remote: Upload updated file START:".
void ServerSynchronizationStatusListener::BeforeUploadFile(FolderPtr folder, FilePtr file,
                                                           bool isNew) {
  SYNC_LISTENER_DETAIL(L"=== Local to remote: Upload " << NewOrUpdated(isNew) << L" file START: '"
                                                       << Info(file) << L"' within '"
                                                       << Info(folder) << L"'");
}

// Differs from the BeforeUploadFile line only in COMPLETE instead of START, so the two can be
// paired by file and folder when reading the log.
void ServerSynchronizationStatusListener::AfterUploadFile(FolderPtr folder, FilePtr file,
                                                          bool isNew) {
  SYNC_LISTENER_DETAIL(L"=== Local to remote: Upload "
                       << NewOrUpdated(isNew) << L" file COMPLETE: '" << Info(file) << L"' within '"
                       << Info(folder) << L"'");
}

// The unnamed flag is not logged: a failed upload shows the file, the folder and the exception,
// but whether the file was new appears only in its START line.
void ServerSynchronizationStatusListener::UploadFileError(FolderPtr folder, FilePtr file, bool,
                                                          const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== Local to remote: Upload file ERROR: '" << Info(file) << L"' within '"
                                                                   << Info(folder) << L"' - " << e);
}

// Counterpart of BeforeUploadFile; with isNew true it begins "=== Remote to local: Downloading new
// file START:".
void ServerSynchronizationStatusListener::BeforeDownloadFile(FolderPtr folder, FilePtr file,
                                                             bool isNew) {
  SYNC_LISTENER_DETAIL(L"=== Remote to local: Downloading "
                       << NewOrUpdated(isNew) << L" file START: '" << Info(file) << L"' within '"
                       << Info(folder) << L"'");
}

// Ends the pair opened by BeforeDownloadFile; a START followed by neither this line nor the ERROR
// line had no end reported to this listener.
void ServerSynchronizationStatusListener::AfterDownloadFile(FolderPtr folder, FilePtr file,
                                                            bool isNew) {
  SYNC_LISTENER_DETAIL(L"=== Remote to local: Downloading "
                       << NewOrUpdated(isNew) << L" file COMPLETE: '" << Info(file) << L"' within '"
                       << Info(folder) << L"'");
}

// As for uploads, the flag is left out and the exception closes the line.
void ServerSynchronizationStatusListener::DownloadFileError(FolderPtr folder, FilePtr file, bool,
                                                            const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== Remote to local: Downloading ERROR: '" << Info(file) << L"' within '"
                                                                   << Info(folder) << L"' - " << e);
}

// Here the direction matters, since a deletion can travel either way and the rest of the text is
// identical for both.
void ServerSynchronizationStatusListener::AfterDeleteFile(FolderPtr folder, FilePtr file,
                                                          ESynchronizationDirection direction) {
  SYNC_LISTENER_DETAIL(L"=== " << Direction(direction) << L": Deleted file: '" << Info(file)
                               << L"' within '" << Info(folder) << L"'");
}

// The wording stays "Deleted file" with ERROR added, so a search for successful deletions has to
// exclude that word.
void ServerSynchronizationStatusListener::DeleteFileError(FolderPtr folder, FilePtr file,
                                                          ESynchronizationDirection direction,
                                                          const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== " << Direction(direction) << L": Deleted file ERROR: '" << Info(file)
                              << L"' within '" << Info(folder) << L"' - " << e);
}

// The event carries a single file record, so the line shows one state of the file and not an old
// and a new name side by side.
void ServerSynchronizationStatusListener::AfterRenameFile(FolderPtr folder, FilePtr file,
                                                          ESynchronizationDirection direction) {
  SYNC_LISTENER_DETAIL(L"=== " << Direction(direction) << L": Renamed file: '" << Info(file)
                               << L"' within '" << Info(folder) << L"'");
}

void ServerSynchronizationStatusListener::RenameFileError(FolderPtr folder, FilePtr file,
                                                          ESynchronizationDirection direction,
                                                          const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== " << Direction(direction) << L": Rename file ERROR: '" << Info(file)
                              << L"' within '" << Info(folder) << L"' - " << e);
}

// Only one folder is passed, so the line cannot show source and destination together as
// AfterMoveFolder's line does.
void ServerSynchronizationStatusListener::AfterMoveFile(FolderPtr folder, FilePtr file,
                                                        ESynchronizationDirection direction) {
  SYNC_LISTENER_DETAIL(L"=== " << Direction(direction) << L": Moved file: '" << Info(file)
                               << L"' within '" << Info(folder) << L"'");
}

void ServerSynchronizationStatusListener::MoveFileError(FolderPtr folder, FilePtr file,
                                                        ESynchronizationDirection direction,
                                                        const std::exception& e) {
  SYNC_LISTENER_ERROR(L"=== " << Direction(direction) << L": Move file ERROR: '" << Info(file)
                              << L"' within '" << Info(folder) << L"' - " << e);
}

// The flag is placed inside the sentence: true gives "Correlated existing file new file:", false
// gives "Correlated existing file updated file:".
void ServerSynchronizationStatusListener::OnFileCorrelated(FolderPtr folder, FilePtr file,
                                                           bool isNew) {
  SYNC_LISTENER_DETAIL(L"Correlated existing file " << NewOrUpdated(isNew) << L" file: '"
                                                    << Info(file) << L"' within '" << Info(folder)
                                                    << L"'");
}

}  // namespace ZEV
