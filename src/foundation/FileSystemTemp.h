#pragma once

// The agent's private temporary folder, temporary files and the appending
// text file handle. Every function may run on any thread; a handle is used by
// one thread at a time.

#include <cstddef>
#include <functional>
#include <string>

#include "foundation/Exceptions.h"

namespace ZEVFS {

// "$XDG_CACHE_HOME/Tarnwick/tmp" (default ~/.cache): a folder of this user
// alone, never a shared fixed name under /tmp where another user could plant
// it first. Not created here.
std::wstring GetTempFolderspec();
// Not supported on this platform: throws MethodNotSupportedException.
std::wstring GetTempFolderspec(const std::wstring& path);
// GetTempFolderspec(), created when missing (its last folder with mode 0700)
// and checked to be a real folder owned by this user; group and other access
// is removed. Throws LocalFileAccessDeniedException when the folder belongs to
// someone else or is a symbolic link, and through ThrowFileIOError when it
// cannot be made. The configuration's temporary folder comes from here.
// The checks run once per folder path and process, and again after
// ForgetPrivateTempFolder: a file made in the folder goes through
// MakeInPrivateTempFolder, which finds a folder removed meanwhile.
std::wstring GetPrivateTempFolder();
// The next GetPrivateTempFolder checks (and makes) the folder again.
void ForgetPrivateTempFolder();
// make(GetPrivateTempFolder()), which makes something in the folder; when it
// throws FileNotFoundException (the folder was removed since it was checked),
// the folder is checked and made again and make runs once more.
template <typename Result>
Result MakeInPrivateTempFolder(const std::function<Result(const std::wstring& folder)>& make) {
  try {
    return make(GetPrivateTempFolder());
  } catch (const ZEV::FileNotFoundException&) {
    ForgetPrivateTempFolder();
  }
  return make(GetPrivateTempFolder());
}
// A fresh, empty file at `path`, whose last six characters ("XXXXXX") become
// a name nothing else holds in the folder (mode 0600, open for reading and
// writing), its descriptor, or -1 with errno set (EINVAL for a path without
// the six characters). Where the file system can, the file is made without a
// name and then named, and its descriptor is always close-on-exec: making a
// file can cost far more than naming one, and while a file is made the folder
// is locked for every rename into or out of it. Elsewhere mkostemp(path,
// flags) makes it, so callers pass O_CLOEXEC.
int MakeUniqueFile(std::string& path, int flags);
// A fresh, empty file (mode 0600) made by MakeUniqueFile in GetPrivateTempFolder();
// its path. The folder argument is not used. Throws when no file can be made.
std::wstring GetTempFilespec(const std::wstring& folder);
// A fresh file made as GetTempFilespec makes one, holding the bytes of the
// regular file at `source` with its permission bits and modification time,
// flushed to the disk; its path. Nothing knows the fresh name before this
// returns, so the bytes go straight into it: no second name, no rename and no
// flush of the folder. Throws through ThrowFileIOError when the copy fails
// (nothing of it is left).
std::wstring CopyToPrivateTempFile(const std::wstring& source);
// The bytes of the regular file at `path` (a final link not followed), read at once where a
// private copy would cost more than holding them: false, with `bytes` unspecified, when the file
// holds more than `most` bytes. Throws through ThrowFileIOError when it cannot be read.
bool ReadSmallFile(const std::wstring& path, std::size_t most, std::string& bytes);

// An open file that text is appended to.
struct AppendFile;
using FileHandle = AppendFile*;

// Opens the file for appending, creating it empty (mode 0600) when missing.
// A symbolic link or anything but a regular file at the path is not opened.
// Null when it cannot be opened (also for a relative path); the parent
// folder is not created. The caller gives the handle back with CloseFile.
FileHandle OpenFileAppend(const std::wstring& path);
// Appends the UTF-8 bytes of `text` up to its first zero byte, reading no more
// than `length` bytes, and flushes them to the disk. Text that is not valid
// UTF-8 writes nothing; a null handle writes nothing.
void WriteToFileText(FileHandle handle, const char* text, std::size_t length);
// Closes the handle; a null handle does nothing.
void CloseFile(FileHandle handle);

}  // namespace ZEVFS
