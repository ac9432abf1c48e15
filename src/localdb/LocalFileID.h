#pragma once

#include <cstdint>
#include <string>

struct statx;

namespace ZEV {

// The FileID text under which the ID map knows a local file or folder.
//
// File systems hand a freed inode number to the next new file at once, so
// the inode alone would let a new file inherit a deleted file's sync ID. The
// text therefore joins the inode and the device with the object's birth time
// or, where the file system keeps no birth time, its inode generation, both
// of which change when an inode is reused. Only where neither can be read
// (a file system with neither, or a generation that the object's permissions
// keep from us) does the text fall back to inode and device.
//
// The text stays the same while the object lives, through renames and moves
// within the file system. Any thread may call these functions.
class LocalFileID {
 public:
  // The FileID of the object at path; a final symbolic link is not followed.
  // Throws FileNotFoundException when nothing is there,
  // LocalFileAccessDeniedException or LocalFileIOException for other failures.
  static std::wstring ForPath(const std::wstring& path);
  // The same, and whether a folder is at the path (a final link followed, as stat does).
  static std::wstring ForPath(const std::wstring& path, bool& isFolder);
  // The FileID from what statx (with STATX_INO | STATX_BTIME, no link
  // followed) read for the item `name` in the folder open as `folderFd`
  // (AT_FDCWD: `name` is a path); the item is opened only where the file
  // system keeps no birth time.
  static std::wstring FromStatx(const struct statx& info, int folderFd, const char* name);

  // "<inode>-<device>-b<seconds>.<nanoseconds>"
  static std::wstring FromBirthTime(std::uint64_t device, std::uint64_t inode, std::int64_t seconds,
                                    std::uint32_t nanoseconds);
  // "<inode>-<device>-g<generation>"
  static std::wstring FromGeneration(std::uint64_t device, std::uint64_t inode,
                                     std::uint64_t generation);
  // "<inode>-<device>"
  static std::wstring FromInode(std::uint64_t device, std::uint64_t inode);
};

}  // namespace ZEV
