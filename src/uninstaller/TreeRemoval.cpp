/*
 * Deletes a path depth first: anything but a folder is unlinked directly, while a folder is
 * opened, emptied by a helper that calls itself for subfolders, and then removed. Entries are
 * addressed by name relative to their open parent folder. A failing entry does not stop the work
 * on the others; it only makes the result false, which is handed up through the levels.
 */
#include "uninstaller/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ZEV {
namespace {

bool RemoveEntries(int folder) {
  // closedir also closes the descriptor given to fdopendir, so a duplicate is listed and the
  // caller's stays usable for fstatat and unlinkat.
  const int listing = ::dup(folder);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) {
      ::close(listing);
    }
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(dir);

  bool removed = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished since the listing counts as removed.
      removed = removed && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int child =
          ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        removed = false;
        continue;
      }
      // The call stands before &&, so an earlier failure does not skip it.
      removed = RemoveEntries(child) && removed;
      ::close(child);
      removed = ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && removed;
    } else {
      removed = ::unlinkat(folder, name.c_str(), 0) == 0 && removed;
    }
  }
  return removed;
}

}  // namespace

bool TreeRemoval::RemoveWithoutFollowingLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT;
  }
  if (!S_ISDIR(st.st_mode)) {
    return ::unlink(path.c_str()) == 0;
  }
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    return false;
  }
  const bool emptied = RemoveEntries(folder);
  ::close(folder);
  return ::rmdir(path.c_str()) == 0 && emptied;
}

}  // namespace ZEV
