#pragma once

// Folder listings. Every function may run on any thread.

#include <string>
#include <vector>

#include "foundation/FileSystemObject.h"

namespace ZEVFS {

// Appends one entry per listed item of the folder to `entries` (which is not
// cleared), in the order the file system gives them; nothing is sorted.
// Without flags it lists visible folders, visible non-empty regular files and
// visible items of other types; the flags widen or narrow that. Names that
// are not valid UTF-8 are skipped with a log line: the core cannot name them.
// Returns false, after a log line at level 5, when `entries` is empty
// afterwards; a folder that cannot be read lists nothing.
bool GetFolderContents(const std::wstring& folder, std::vector<FileSystemObject>& entries,
                       IteratorFlags flags);

// True when the folder holds nothing but "Icon\r" and ".DS_Store" files
// (either in any letter case). Throws through ThrowFileIOError, without a log
// line, when the folder cannot be read.
bool IsFolderEmpty(const std::wstring& path);

}  // namespace ZEVFS
