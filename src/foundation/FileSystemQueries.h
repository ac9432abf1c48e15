#pragma once

// Existence and attribute queries. Symbolic links are looked at, not
// followed, except where a function says otherwise. Queries that cannot read
// an item's attributes answer false or 0. Every function may run on any
// thread.

#include <string>

#include "foundation/FileSystemObject.h"

namespace ZEVFS {

// True when anything, a dangling symbolic link included, is at the path.
bool FileExists(const std::wstring& path);
// True only for a folder (followed through a symbolic link); something else
// at the path is logged at level 2 and answers false.
bool FolderExists(const std::wstring& path);
// True only for a folder (followed through a symbolic link); no log.
bool IsDirectory(const std::wstring& path);
// Logs at level 2 and throws FileNotFoundException when nothing is there.
void InsistFileExists(const std::wstring& path);
// False for a name starting with "." and for anything but a regular file or a
// folder (a link, a pipe, a socket, a device); true otherwise, also when the
// item cannot be read.
bool FileIsVisible(const std::wstring& path);
// FileIsVisible and IsSyncableFilename of the last component.
bool IsSyncableFilespec(const std::wstring& path);
// Always false: Linux has no busy attribute.
bool IsFileBusy(const std::wstring& path);
unsigned long long GetFileSize(const std::wstring& path);
// Name, folder flag, size, creation (birth) time and modification time from
// one read of the item. Where the file system keeps no birth time, the
// modification time stands in for it. Unreadable items give 0 numbers.
void GetFileStatistics(const std::wstring& path, FileSystemObjectStatistics& statistics);
// The item's inode number as decimal text: it survives renames and moves on
// the same file system. Logs and throws FileNotFoundException when nothing is
// there.
std::wstring Deprecated_GetFileObjectID(const std::wstring& path);

}  // namespace ZEVFS
