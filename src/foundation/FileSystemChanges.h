#pragma once

// Operations that change the disk. Each refuses a relative or empty path
// (logged, then LocalFileIOException(EINVAL)) and reports failures through
// ThrowFileIOError after its log line. Every function may run on any thread.
//
// "Locked" is the read-only state of FileSystemAttributes.h. Because the
// superuser may write to read-only items, the rules a locked item follows are
// enforced here rather than left to the kernel: a locked item is not
// overwritten, and a locked file is not moved, unless the caller asked for it
// to be unlocked.

#include <string>

#include "foundation/DeferredFolderFlushes.h"

namespace ZEVFS {

// Creates the folder (and the missing folders above it with
// `withIntermediates`, where an existing folder counts as success). Returns
// true; throws ApplicationException("Failed to create directory") after a
// level 3 log line.
bool CreateFolder(const std::wstring& path, bool expandTilde, bool withIntermediates);

// Copies a file (or a folder tree, or a symbolic link as a link). Without
// `overwrite` an existing destination fails. With it, the copy is made in full
// beside the destination, flushed and renamed over it: a failure at any
// point leaves the old destination untouched. `unlock` unlocks a locked
// destination first and locks the new one again; without it a locked
// destination is not overwritten.
void CopyFilespec(const std::wstring& source, const std::wstring& destination, bool overwrite,
                  bool unlock);
// Moves an item in one rename (across file systems: a crash-safe copy, then
// the source is removed). `overwrite` replaces the destination atomically; a
// locked destination is never replaced. With `unlock` a locked source is
// unlocked and the moved item locked again; without it a locked source fails.
// The destination's folder is flushed as `flush` says.
void MoveFilespec(const std::wstring& source, const std::wstring& destination, bool overwrite,
                  bool unlock, FolderFlush flush = FolderFlush::kNow);
// MoveFilespec(from, to, false, true).
void RenameFilespec(const std::wstring& from, const std::wstring& to);

// Moves a folder, keeping its locked state; an existing destination fails. A
// change of letter case only goes through a hidden sibling
// ".quillmore.rename.tmp.<name>" so that it also works on file systems that
// ignore case. A failure leaves the folder unlocked under its old name.
void MoveFolder(const std::wstring& from, const std::wstring& to);
// MoveFolder(from, to).
void RenameFolder(const std::wstring& from, const std::wstring& to);

// Remove a file or a whole tree, locked items included; nothing at the path
// is no error. DeleteFolder leaves anything but a folder alone (with the log
// line of FolderExists). The flag has no effect.
void DeleteFilespec(const std::wstring& path, bool flag);
void DeleteFolder(const std::wstring& path);

}  // namespace ZEVFS
