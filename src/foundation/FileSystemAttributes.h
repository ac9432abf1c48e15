#pragma once

// The locked attribute and time stamps.
//
// Linux has no locked flag a user may set, so "locked" means read-only: the
// owner's write-permission bit is clear. Locking clears every write bit;
// unlocking gives the owner write permission back. The agent unlocks an item
// for its own changes and locks it again afterwards. Symbolic links are never
// locked or unlocked (changing their mode would change their target's).
// Every function may run on any thread; failures are ignored unless noted.

#include <sys/types.h>

#include <string>

namespace ZEVFS {

// The permission bits that a program of the user gives a file it creates:
// 0666 under the process's umask. The umask is read from /proc once per
// process (umask(2) can only be read by setting it, which would race with
// every thread creating files): only the process itself can change it, and
// the agent never does.
mode_t NewFileMode();
// Reads the umask again at the next NewFileMode: for code that set it.
void RereadUmask();

// The locked state the item had (false when it cannot be read), then sets the
// item's own state to `lock`; a folder's contents are not touched.
bool LockUnlockFile(const std::wstring& path, bool lock);
bool LockUnlockFolder(const std::wstring& path, bool lock);
void SetFilesysFileReadOnlyState(const std::wstring& path, bool readOnly);
void SetFilesysFolderReadOnlyState(const std::wstring& path, bool readOnly);
// Unlocks the item and then everything below it, parents before children.
void UnlockDownwards(const std::wstring& path);

// Sets the modification time (seconds since 1970, UTC). The creation time
// cannot be set on Linux: that part is a no-op noted in the log at debug
// level, and callers record the times they read back. A failure is logged at
// level 2 and not reported.
void SetFileTimestamp(const std::wstring& path, unsigned long long creationTime,
                      unsigned long long modificationTime);

}  // namespace ZEVFS
