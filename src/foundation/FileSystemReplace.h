#pragma once

// Crash-safe building blocks of copies and moves: new content is made in full
// under a hidden temporary name in the destination's folder, flushed, and
// only then renamed over the destination, so a failure or a crash at any
// point leaves either the old item or the new one there, never a half-written
// or missing one. Not for use outside the file system layer; any thread.

#include <functional>
#include <string>

#include "foundation/DeferredFolderFlushes.h"

struct stat;

namespace ZEVFS {
namespace detail {

// Copies `source` (a regular file, a folder tree or a symbolic link, not
// followed) to a fresh hidden name in `folder`, keeping its permission bits
// and modification time; a regular file is flushed to the disk. Other item
// types fail with ENOTSUP. On failure removes what it made, sets `error` to
// the errno value and returns false.
bool CopyToTemporary(const std::string& source, const std::string& folder, std::string& temporary,
                     int& error);

// Reads the regular file `source` (not followed) front to back, handing each piece read to
// `take`, and leaves its status in `st`. On failure (also when `take` answers false, with errno
// set) sets `error` to the errno value (ENOTSUP for anything but a regular file) and returns
// false.
bool ReadRegularFile(const std::string& source,
                     const std::function<bool(const char*, size_t)>& take, struct stat& st,
                     int& error);

// Copies the regular file `source` (not followed) into the open file `out`, with its permission
// bits and modification time, and flushes `out` to the disk. On failure sets `error` to the errno
// value (ENOTSUP for anything but a regular file) and returns false.
bool CopyContent(const std::string& source, int out, int& error);

// Renames `from` to `to` in one step. With `replace`, whatever is at `to` is
// replaced atomically, whatever its type (the old item is removed afterwards);
// without it an existing `to` fails with EEXIST. The folder of `to` is flushed
// as `flush` says.
bool PutInPlace(const std::string& from, const std::string& to, bool replace, int& error,
                FolderFlush flush = FolderFlush::kNow);

// Unlocks and removes an item or tree; failures are ignored.
void RemoveQuietly(const std::string& path);

}  // namespace detail
}  // namespace ZEVFS
