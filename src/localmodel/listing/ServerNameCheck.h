#pragma once

// Checks for names and paths before they reach the disk.
//
// Item names arrive from the server (folder and file names of change lists
// and of the complete view) and are later joined into paths under the
// workspace root. A name that is not exactly one path component would let a
// server answer create, rename or delete something outside the place it
// names, or outside the workspace altogether. Every function may run on any
// thread; none keeps state.

#include <string>

namespace ZEV {

// True when the name is exactly one path component: not empty, not "." or
// "..", and without "/" or NUL.
bool IsSafeItemName(const std::wstring& name);

// Logs at level 2 (area SyncEng) and throws LocalFileIOException(EINVAL) for a
// name that IsSafeItemName refuses. `operation` names the caller in the log.
void InsistSafeItemName(const std::wstring& name, const wchar_t* operation);

// True when the absolute path lies below the workspace root (or is the root
// itself, with `allowRoot`) once the symbolic links and "." / ".." of its
// existing folders are resolved the way the kernel will resolve them. The last
// component is taken as it stands (an operation on a symbolic link acts on
// the link), so it must not be "." or "..". The root is resolved the same way.
bool IsPathInsideWorkspace(const std::wstring& root, const std::wstring& path, bool allowRoot);

// Logs at level 2 (area SyncEng) and throws LocalFileIOException(EINVAL) for a
// path that IsPathInsideWorkspace refuses.
void InsistPathInsideWorkspace(const std::wstring& root, const std::wstring& path, bool allowRoot,
                               const wchar_t* operation);

}  // namespace ZEV
