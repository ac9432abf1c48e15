/*
 * Creates, copies, moves and deletes items on disk. Paths are checked and made native before the
 * disk is changed, and a failure is logged before it is thrown. Copies are built as a temporary
 * beside the destination and renamed over it by PutInPlace; moves try that rename directly and
 * fall back to a copy in Relocate when the file systems differ. Deletions unlock the whole tree
 * before removing it. Where a copy or move unlocked a locked item, the item at the destination is
 * locked again after success.
 */
#include "foundation/FileSystemChanges.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemAttributes.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemNative.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemQueries.h"
#include "foundation/FileSystemReplace.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEVFS {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable item counts as not locked, so a move to a free path passes this check.
bool IsLockedItem(const std::string& native) {
  struct stat st;
  return detail::LStat(native, st) && detail::IsLocked(st);
}

[[noreturn]] void FailOverwrite(int error) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Copy file to temp failed on overwrite - last error = 0x" << detail::Hex(error));
  ThrowFileIOError(error);
}

// Moves by renaming (the folder flushed as `flush` says), or across file
// systems by a crash-safe copy that is put in place before the source goes.
bool Relocate(const std::wstring& source, const std::string& from, const std::string& to,
              bool replace, int& error, FolderFlush flush = FolderFlush::kNow) {
  // On success nothing is left to do; on failure `error` decides: EXDEV means a rename cannot
  // cross file systems, and only then is the copy tried.
  if (detail::PutInPlace(from, to, replace, error, flush)) {
    return true;
  }
  if (error != EXDEV) {
    return false;
  }
  if (!replace && detail::Exists(to)) {
    error = EEXIST;  // known before copying what may be a large item
    return false;
  }
  std::string temporary;
  // The temporary goes in the destination's own folder, so that the second PutInPlace stays within
  // one file system.
  if (!detail::CopyToTemporary(from, detail::NativeParent(to), temporary, error)) {
    return false;
  }
  // Flushed now: the source goes right after, on another file system, whose removal no flush
  // here would order.
  if (!detail::PutInPlace(temporary, to, replace, error)) {
    detail::RemoveQuietly(temporary);
    return false;
  }
  // The item is already in place here, so a source that will not go is logged and the move still
  // counts as done.
  detail::RemoveQuietly(from);
  if (detail::Exists(from)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Moved across file systems but could not remove the source " << source);
  }
  return true;
}

void RemoveTree(const std::wstring& path, const std::string& native, bool folder) {
  // Entries cannot be removed from a folder its owner may not write to, so locked folders would
  // stop remove_all.
  detail::UnlockTree(native);
  std::error_code error;
  fs::remove_all(native, error);
  if (error) {
    if (!folder) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                   L"NSFileManager failed to delete file " << path);
    } else {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                   L"NSFileManager failed to delete folder " << path << L" Error:"
                                                             << ZEV::UTF8ToWide(error.message()));
    }
    ThrowFileIOError(error.value());
  }
}

}  // namespace

bool CreateFolder(const std::wstring& path, bool expandTilde, bool withIntermediates) {
  ZEV::StackAutoPool pool;
  const std::wstring folder = expandTilde ? ExpandTildeInPath(path) : path;
  std::string native;
  bool created = detail::CheckChangeablePath(folder, L"CreateFolder", native);
  if (created) {
    if (withIntermediates) {
      std::error_code error;
      fs::create_directories(native, error);
      // create_directories returns false for a folder that was already there, so the error code
      // decides; plain mkdir fails on one with EEXIST.
      created = !error;
    } else {
      created = ::mkdir(native.c_str(), 0777) == 0;
    }
  }
  if (!created) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile, L"Failed to create directory: " << folder);
    ZEV_THROW(ZEVLOG::kFile, ZEV::ApplicationException("Failed to create directory"));
  }
  return true;
}

void CopyFilespec(const std::wstring& source, const std::wstring& destination, bool overwrite,
                  bool unlock) {
  const std::string from = detail::RequireChangeablePath(source, L"CopyFilespec");
  const std::string to = detail::RequireChangeablePath(destination, L"CopyFilespec");
  // Unlocking comes before the LStat below, so that the locked check sees the new mode. A missing
  // destination gives false, and the new file is then not locked.
  const bool wasLocked = unlock && LockUnlockFile(destination, false);
  struct stat st;
  const bool destinationExists = detail::LStat(to, st);
  if (overwrite && destinationExists && detail::IsLocked(st)) {
    FailOverwrite(EPERM);
  }
  // Stands when the destination exists and overwriting is off: the && then skips the copy and
  // EEXIST is what gets thrown.
  int error = EEXIST;
  std::string temporary;
  if ((overwrite || !destinationExists) &&
      detail::CopyToTemporary(from, detail::NativeParent(to), temporary, error)) {
    if (detail::PutInPlace(temporary, to, overwrite, error)) {
      if (wasLocked) {
        LockUnlockFile(destination, true);
      }
      return;
    }
    detail::RemoveQuietly(temporary);
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Copy file to temp failed - last error = 0x" << detail::Hex(error));
  ThrowFileIOError(error);
}

void MoveFilespec(const std::wstring& source, const std::wstring& destination, bool overwrite,
                  bool unlock, FolderFlush flush) {
  const std::string from = detail::RequireChangeablePath(source, L"MoveFilespec");
  const std::string to = detail::RequireChangeablePath(destination, L"MoveFilespec");
  // Thrown as denied access when the source is locked and `unlock` is off; a failing Relocate puts
  // its own code here.
  int error = EPERM;
  if (unlock || !IsLockedItem(from)) {
    const bool wasLocked = unlock && LockUnlockFile(source, false);
    // `unlock` covers the source alone: a locked destination is refused either way.
    if (overwrite && IsLockedItem(to)) {
      FailOverwrite(EPERM);
    }
    if (Relocate(source, from, to, overwrite, error, flush)) {
      if (wasLocked) {
        LockUnlockFile(destination, true);
      }
      return;
    }
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Could not rename file at path " << source << L" to path " << destination);
  ThrowFileIOError(error);
}

void RenameFilespec(const std::wstring& from, const std::wstring& to) {
  MoveFilespec(from, to, false, true);
}

void MoveFolder(const std::wstring& from, const std::wstring& to) {
  const std::string source = detail::RequireChangeablePath(from, L"MoveFolder");
  const std::string target = detail::RequireChangeablePath(to, L"MoveFolder");
  const bool wasLocked = LockUnlockFolder(from, false);
  int error = 0;
  bool moved = false;
  if (ZEV::CaseInsensitiveCompare(from, to) != 0) {
    moved = Relocate(from, source, target, false, error);
  } else {
    // Only the letter case changes. On a file system that ignores case the
    // target already "exists" as the folder itself, so step aside first.
    const std::string parent = detail::NativeParent(source);
    // Under "/" the parent is dropped, which gives one leading slash instead of two.
    std::string temporary = (parent == "/" ? std::string() : parent) + "/.quillmore.rename.tmp." +
                            detail::NativeName(source);
    const bool steppedAside = detail::PutInPlace(source, temporary, false, error);
    if (!steppedAside) {
      // Without the detour the folder is renamed directly, which is enough where the file system
      // tells letter case apart.
      temporary = source;
    }
    moved = detail::PutInPlace(temporary, target, false, error);
    if (!moved && steppedAside) {
      // A separate variable, so that putting the folder back does not overwrite the error to be
      // thrown.
      int ignored = 0;
      detail::PutInPlace(temporary, source, false, ignored);
    }
  }
  if (moved) {
    LockUnlockFolder(to, wasLocked);
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Could not move/rename folder at path "
                   << from << L" to path " << to << L" error domain POSIX error code " << error);
  ThrowFileIOError(error);
}

void RenameFolder(const std::wstring& from, const std::wstring& to) { MoveFolder(from, to); }

void DeleteFilespec(const std::wstring& path, bool) {
  const std::string native = detail::RequireChangeablePath(path, L"DeleteFilespec");
  if (detail::Exists(native)) {
    RemoveTree(path, native, false);
  }
}

void DeleteFolder(const std::wstring& path) {
  const std::string native = detail::RequireChangeablePath(path, L"DeleteFolder");
  if (FolderExists(path)) {
    RemoveTree(path, native, true);
  }
}

}  // namespace ZEVFS
