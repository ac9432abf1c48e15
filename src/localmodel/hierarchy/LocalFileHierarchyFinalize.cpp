// Putting a finished download into place: the size check, the new-file and
// changed-file commits, the file object ID correction and the common tail.
// The streams that lead here live in LocalFileHierarchyFinalizeStreams.cpp.
//
// A commit is one rename(2) of the flushed temporary file (the folder is
// flushed after it, at the latest right before the next database commit, so
// before any record of the file), so a crash at any moment leaves either the
// old or the new content at the destination, never a partly written file.
// A changed file is replaced only while the file on disk is still the one the
// download started from; a local edit made in the meantime ends the commit
// with a file-version conflict and is kept as it is.

#include <errno.h>
#include <sys/stat.h>

#include <exception>
#include <string>

#include "foundation/AutoPool.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/hierarchy/ReadOnlyFolderChainHandler.h"
#include "localmodel/listing/ServerNameCheck.h"

namespace ZEV {
namespace {

void DeleteTempFile(const std::wstring& tempPath) {
  if (!IPreferences::Instance()->GetBoolSetting(Debug::kKeepTempFiles, false)) {
    TempFileAutoDelete remove(tempPath);
  }
}

void InjectFault(int test, const std::wstring& name) {
  const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
  if (faults && faults->IsTestEnabled()) {
    faults->GenException(test, name);
  }
}

// `typeText` is the type as the log line names it; `signature` the
// committing function's.
[[noreturn]] void ThrowTransferConflict(FileTransferException::ErrorType type,
                                        const wchar_t* typeText, const char* signature) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
               L"Throwing FileTransferException(FileTransferException::" << typeText << L") from "
                                                                         << signature);
  throw FileTransferException(type, "FileTransferException");
}

bool IsExistsError(const LocalFileIOException& e) { return e.GetError() == EEXIST; }

// The temporary file is private (0600) only while it is written: in place it gets the mode of
// the file it replaces, or that of any new file of the user. A failure leaves it private.
void GiveUsersMode(const std::wstring& tempPath, const std::wstring& finalPath) {
  struct stat replaced;
  const bool replacesFile =
      ::stat(WideToUTF8(finalPath).c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  const mode_t mode = replacesFile ? (replaced.st_mode & 0777) : ZEVFS::NewFileMode();
  if (::chmod(WideToUTF8(tempPath).c_str(), mode) != 0) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not set the mode of " << tempPath << L", error " << errno);
  }
}

// Moves the flushed temporary file to the final path in one rename, inside
// the unlocked read-only chain of the final path's folder. Without `replace`
// a file that appeared at the final path is never replaced: the move fails
// with LocalFileIOException(EEXIST) instead.
void MoveIntoPlace(LocalFileHierarchy& hierarchy, const std::wstring& tempPath,
                   const std::wstring& finalPath, bool replace) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] MoveTempFileToFinalPath:  tempFilePath: " << tempPath << L"  finalFilePath: "
                                                                 << finalPath);
  ReadOnlyFolderChainHandler unlocked(ZEVFS::GetParentPath(finalPath), hierarchy);
  GiveUsersMode(tempPath, finalPath);
  ZEVFS::FlushFileContent(tempPath);
  // The folder's flush waits for the next commit, which every record of the file goes
  // through: the downloads into one folder share a flush per batch of records.
  ZEVFS::MoveFilespec(tempPath, finalPath, replace, true,
                      ZEVFS::FolderFlush::kBeforeNextCommit);
  ZEVFS::ForgetFlushedAhead(tempPath);
}

// The ID map keeps file object IDs unique: when the moved-in file's object ID
// is still tied to another sync ID, that row is rewritten to its own file's
// current object ID before the new file is recorded.
void CorrectDuplicateFileObjectID(LocalFileHierarchy& hierarchy, const std::wstring& path) {
  const std::wstring objectID = hierarchy.GetFileObjectID(path);
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"[LWV] CHECKING FOR DUPE FSIDS");
  std::wstring idPath;
  std::wstring syncID;
  if (hierarchy.GetMappingByFileObjectID(objectID, idPath, syncID)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, L"[LWV] CORRECTING DUPE FSIDS");
    const FileInformation other = hierarchy.GetFileInformationByID(syncID);
    const std::wstring otherPath = hierarchy.GetPathForFile(other);
    hierarchy.GetSyncID(hierarchy.GetFileObjectID(otherPath), idPath);
  }
}

// Replaces the destination, whose records match the recorded file, by the
// temporary file. The file on disk is compared with the recorded file as late
// as possible, right before the rename: an edit that no reconciliation has
// recorded yet must not be overwritten either.
void ReplaceRecordedFile(LocalFileHierarchy& hierarchy, const FileInformation& recorded,
                         const std::wstring& tempPath, const std::wstring& destination,
                         const char* signature) {
  // Flushed first, so that the look at the destination is not followed by
  // a long wait on the disk.
  ZEVFS::FlushFileContent(tempPath);
  std::wstring why;
  if (!IsRecordedFileUnchanged(hierarchy, recorded, destination, why)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"[LWV] Download modified file operation. Destination file has changed on disk. "
                 L"Aborting move from temp to destination. FileVersionConflict. "
                     << why << L". " << &recorded);
    ThrowTransferConflict(FileTransferException::FileVersionConflict, L"FileVersionConflict",
                          signature);
  }
  // A file the user locked keeps its lock; only the agent's own move may
  // replace it.
  const bool wasLocked = ZEVFS::LockUnlockFile(destination, false);
  try {
    hierarchy.MoveTempFileToFinalPath(tempPath, destination);
  } catch (...) {
    if (wasLocked) {
      ZEVFS::LockUnlockFile(destination, true);
    }
    throw;
  }
  if (wasLocked) {
    ZEVFS::LockUnlockFile(destination, true);
  }
}

std::wstring FreeNameBeside(const std::wstring& destination) {
  const std::wstring result = ZEVFS::ConstructAvailableFilename(
      ZEVFS::GetParentPath(destination), ZEVFS::GetFileName(destination), L"");
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] Download new file operation. Destination file exists. File conflict. "
               L"Renaming destination file path:  "
                   << result);
  return result;
}

void MoveToFreeName(LocalFileHierarchy& hierarchy, const std::wstring& tempPath,
                    const std::wstring& freePath, const char* signature) {
  try {
    // Never over a file that took the free name since it was chosen.
    MoveIntoPlace(hierarchy, tempPath, freePath, false);
  } catch (const LocalFileIOException& e) {
    if (!IsExistsError(e)) {
      throw;
    }
    ThrowTransferConflict(FileTransferException::FileNameConflict, L"FileNameConflict", signature);
  }
}

// Whether the local view holds the recorded file without content: the agent
// never put it on this disk, or took it off with its folder. A file at its
// path then is another one, which its own record takes to the server.
bool IsRecordedWithoutContent(LocalFileHierarchy& hierarchy, const FileInformation& recorded) {
  try {
    return IsContentLess(hierarchy.GetFileInformationByID(recorded.GetFileID()));
  } catch (const FileNotFoundException&) {
    return false;
  }
}

// Download into a new file; the path the file went to.
std::wstring PlaceNewFile(LocalFileHierarchy& hierarchy, bool renameOnConflict,
                          const std::wstring& tempPath, const std::wstring& destination,
                          const char* signature) {
  std::wstring result = destination;
  if (ZEVFS::FileExists(destination)) {
    if (!renameOnConflict) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"[LWV] Download new file operation. Destination file exists. File conflict. "
                   L"Aborting move temp file to destination. Path: "
                       << destination);
      ThrowTransferConflict(FileTransferException::FileNameConflict, L"FileNameConflict",
                            signature);
    }
    result = FreeNameBeside(destination);
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] Download new file operation. Moving temp file. From: "
                   << tempPath << L"  To: " << result);
  InjectFault(kGenFileDownloadMoveTempFileError, ZEVFS::GetFileName(destination));
  MoveToFreeName(hierarchy, tempPath, result, signature);
  CorrectDuplicateFileObjectID(hierarchy, result);
  return result;
}

// Download of a changed file, whose last-synchronised record is `recorded`;
// the path the file went to.
std::wstring PlaceChangedFile(LocalFileHierarchy& hierarchy, const FileInformation& recorded,
                              const std::wstring& tempPath, const std::wstring& destination,
                              const char* signature) {
  if (ZEVFS::FileExists(destination) && IsRecordedWithoutContent(hierarchy, recorded) &&
      hierarchy.GetFileInformationForPath(destination).GetFileID() != recorded.GetFileID()) {
    // Nothing of the recorded file is on the disk to be changed: it comes
    // down as a new file would, beside the other one.
    const std::wstring result = FreeNameBeside(destination);
    MoveToFreeName(hierarchy, tempPath, result, signature);
    hierarchy.LinkLWVIDWithFSID(recorded.GetFileID(), result);
    return result;
  }
  if (!ZEVFS::FileExists(destination)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"[LWV] Re-download modified file operation. Destination file doesn't exist. "
                 L"Moving temp file to destination file. From: "
                     << tempPath << L"  To: " << destination);
    try {
      // A file that appeared since the check is new local content.
      MoveIntoPlace(hierarchy, tempPath, destination, false);
    } catch (const LocalFileIOException& e) {
      if (!IsExistsError(e)) {
        throw;
      }
      ThrowTransferConflict(FileTransferException::FileVersionConflict, L"FileVersionConflict",
                            signature);
    }
    hierarchy.LinkLWVIDWithFSID(recorded.GetFileID(), destination);
    return destination;
  }
  const FileInformation current = hierarchy.GetFileInformationForPath(destination);
  if (current.GetFileID() != recorded.GetFileID() ||
      current.GetContentVersion() != recorded.GetContentVersion()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"[LWV] Download modified file operation. Destination file has changed. "
                 L"Aborting copy from temp to destination. FileVersionConflict. "
                     << &recorded);
    ThrowTransferConflict(FileTransferException::FileVersionConflict, L"FileVersionConflict",
                          signature);
  }
  InjectFault(kGenFileDownloadCopyTempFileError, recorded.GetFileName());
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] Download modified file operation. Destination file hasn't change. "
               L"Copying temp file to destination file. From: "
                   << tempPath << L"  To: " << destination);
  ReplaceRecordedFile(hierarchy, recorded, tempPath, destination, signature);
  return destination;
}

}  // namespace

std::wstring LocalFileHierarchy::FinalizeFileDownload(
    boost::shared_ptr<FileInformation> recordedLocalFile, unsigned long long expectedSize,
    const std::wstring& tempPath, const std::wstring& destinationPath,
    const std::wstring& universalID, ZEV_TIMESTAMP creationTime, ZEV_TIMESTAMP modificationTime) {
  AutoPool pool;
  const unsigned long long dlSize = ZEVFS::GetFileSize(tempPath);
  if (expectedSize != 0 && dlSize != expectedSize) {
    DeleteTempFile(tempPath);
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Downloaded File size <> expected size!");
    ZEV_THROW(ZEVLOG::kSyncEngine, UnexpectedFileSizeException(expectedSize, dlSize));
  }

  try {
    InsistPathInsideWorkspace(mRootPath, destinationPath, false, L"FinalizeFileDownload");
    std::wstring result = destinationPath;
    if (!recordedLocalFile) {
      result =
          PlaceNewFile(*this, mRenameOnConflict, tempPath, destinationPath, __PRETTY_FUNCTION__);
    } else {
      result = PlaceChangedFile(*this, *recordedLocalFile, tempPath, destinationPath,
                                __PRETTY_FUNCTION__);
    }

    const FolderInformation parent = GetFolderInformationForPath(ZEVFS::GetParentPath(result));
    if (parent.IsReadOnly()) {
      ZEVFS::SetFilesysFileReadOnlyState(result, true);
    }
    ZEVFS::SetFileTimestamp(result, creationTime, modificationTime);
    FileInformation record = ReconcileFileInformationForPath(result, parent.GetFolderID(), true);
    if (record.GetFileUnivID() != universalID) {
      record.SetFileUnivID(universalID);
      mLWVDatabase->UpdateFile(record);
    }
    return result;
  } catch (const LocalFileAccessDeniedException& e) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] FinalizeFileDownload: " << e << L" Path: " << destinationPath);
    throw;
  } catch (const FileTransferException& e) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] FinalizeFileDownload: " << e << L" Path: " << destinationPath);
    throw;
  } catch (const LocalFileIOException& e) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] FinalizeFileDownload: " << e << L" Path: " << destinationPath);
    DeleteTempFile(tempPath);
    throw;
  } catch (...) {
    DeleteTempFile(tempPath);
    throw;
  }
}

void LocalFileHierarchy::MoveTempFileToFinalPath(const std::wstring& tempPath,
                                                 const std::wstring& finalPath) {
  MoveIntoPlace(*this, tempPath, finalPath, true);
}

void LocalFileHierarchy::CopyTempFileToFinalPath(const std::wstring& tempPath,
                                                 const std::wstring& finalPath) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] CopyTempFileToFinalPath:  tempFilePath: " << tempPath << L"  finalFilePath: "
                                                                 << finalPath);
  ReadOnlyFolderChainHandler unlocked(ZEVFS::GetParentPath(finalPath), *this);
  // Copied beside the destination, flushed and renamed over it: the old
  // content stays until the new one is complete.
  ZEVFS::CopyFilespec(tempPath, finalPath, true, true);
}

}  // namespace ZEV
