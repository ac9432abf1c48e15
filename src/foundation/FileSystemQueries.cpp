/*
 * Answers questions about one item by converting its path and reading its attributes afresh on
 * each call. LStat serves where a link counts as itself, Stat where a folder behind a link should
 * count as a folder. Most failures come back as false, 0 or, for visibility, true;
 * InsistFileExists and Deprecated_GetFileObjectID throw instead.
 */
#include "foundation/FileSystemQueries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "foundation/Exceptions.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemNative.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/Log.h"

namespace ZEVFS {
namespace {

// Times before 1970 are negative and would turn into huge unsigned values, so they become 0.
unsigned long long Seconds(long long seconds) {
  return seconds > 0 ? static_cast<unsigned long long>(seconds) : 0;
}

}  // namespace

bool FileExists(const std::wstring& path) {
  std::string native;
  return detail::ToNative(path, native) && detail::Exists(native);
}

bool IsDirectory(const std::wstring& path) {
  std::string native;
  struct stat st;
  return detail::ToNative(path, native) && detail::Stat(native, st) && S_ISDIR(st.st_mode);
}

bool FolderExists(const std::wstring& path) {
  std::string native;
  struct stat st;
  if (!detail::ToNative(path, native) || !detail::Stat(native, st)) {
    return false;
  }
  // Only this case is logged; a path with nothing on it answers false silently above.
  if (!S_ISDIR(st.st_mode)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Found file when looking for folder named " << path);
    return false;
  }
  return true;
}

void InsistFileExists(const std::wstring& path) {
  if (!FileExists(path)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"InsistFileExists: File or folder doesn't exist " << path);
    ZEV_THROW(ZEVLOG::kFile, ZEV::FileNotFoundException());
  }
}

bool FileIsVisible(const std::wstring& path) {
  if (!path.empty()) {
    // The name is tested before the disk is read, so a dot name is hidden even when no such item
    // exists.
    const std::wstring name = GetFileName(path);
    if (!name.empty() && name[0] == L'.') {
      return false;
    }
  }
  std::string native;
  struct stat st;
  if (!detail::ToNative(path, native) || !detail::LStat(native, st)) {
    // True therefore does not prove that the item exists; callers that need that ask FileExists.
    return true;
  }
  // Only regular files and folders are synchronised.
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

bool IsSyncableFilespec(const std::wstring& path) {
  // For an item already gone the answer rests on its name alone, because FileIsVisible then lets
  // any name without a leading dot pass.
  return FileIsVisible(path) && IsSyncableFilename(GetFileName(path));
}

bool IsFileBusy(const std::wstring&) { return false; }

// 0 can mean an empty file or one that could not be read. For a symbolic link the size is the
// length of its target text.
unsigned long long GetFileSize(const std::wstring& path) {
  std::string native;
  struct stat st;
  if (!detail::ToNative(path, native) || !detail::LStat(native, st)) {
    return 0;
  }
  return static_cast<unsigned long long>(st.st_size);
}

void GetFileStatistics(const std::wstring& path, FileSystemObjectStatistics& statistics) {
  statistics.name = GetFileName(path);
  statistics.isDirectory = IsDirectory(path);
  // Zeroed before the read, so that a reused record does not keep old numbers when it fails.
  // isHidden is not touched and stays as the caller left it.
  statistics.size = 0;
  statistics.creationTime = 0;
  statistics.modificationTime = 0;
  std::string native;
  struct statx attributes;
  if (!detail::ToNative(path, native) ||
      ::statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
              &attributes) != 0) {
    return;
  }
  statistics.size = attributes.stx_size;
  statistics.modificationTime = Seconds(attributes.stx_mtime.tv_sec);
  // Asking for the birth time does not guarantee it: stx_mask tells which fields were really
  // filled in. The modification time has to be set first, as it is the fallback.
  statistics.creationTime = (attributes.stx_mask & STATX_BTIME) != 0
                                ? Seconds(attributes.stx_btime.tv_sec)
                                : statistics.modificationTime;
}

std::wstring Deprecated_GetFileObjectID(const std::wstring& path) {
  std::string native;
  // The starting value makes a path that cannot be converted count as not found.
  int error = ENOENT;
  if (detail::ToNative(path, native)) {
    struct stat st;
    if (detail::LStat(native, st)) {
      return std::to_wstring(static_cast<unsigned long long>(st.st_ino));
    }
    // Saved at once, because later calls such as logging may change errno.
    error = errno;
  }
  // ENOTDIR means that a parent in the path is not a folder, as in "/a/f.txt/x" where f.txt is a
  // file, so it counts as not found. Other errors, such as a denied permission, say nothing about
  // whether the item exists and are thrown as I/O errors.
  if (error != ENOENT && error != ENOTDIR) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kFile,
        L"Could not read the file number of " << path << L", error = 0x" << detail::Hex(error));
    ThrowFileIOError(error);
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Could not find a file or folder with the given name " << path << L".");
  ZEV_THROW(ZEVLOG::kFile, ZEV::FileNotFoundException(static_cast<unsigned long>(error)));
}

}  // namespace ZEVFS
