#pragma once

#include <string>

namespace ZEV {

// Moves items into a trash in the freedesktop.org layout that file managers
// read: the item goes to <trash>/files/<name> and a
// <trash>/info/<name>.trashinfo records its original absolute path
// (percent-encoded) and the deletion time, so that file managers can show and
// restore it. An item on the file system of the home trash goes there; an
// item on another file system goes to that file system's own trash
// ($topdir/.Trash/$uid when an administrator set up a sticky $topdir/.Trash,
// else $topdir/.Trash-$uid, made 0700 when missing). Nothing is ever copied
// across file systems.
//
// Holds no state; any thread may call. Logs nothing: the caller logs the
// failure it reports.
class FreedesktopTrash {
 public:
  struct Result {
    int error = 0;             // errno of the failure, 0 on success
    std::wstring message;      // what failed, for the caller's log line
    std::wstring trashedPath;  // where the item now is, on success
  };

  // Moves the item at the absolute path to the trash under the given name,
  // which must be a single path component free in the trash. homeTrash is
  // the user's home trash folder ($XDG_DATA_HOME/Trash).
  static Result MoveToTrash(const std::wstring& path, const std::wstring& trashName,
                            const std::wstring& homeTrash);

  // The Path value of a .trashinfo file: every byte of the UTF-8 path except
  // unreserved characters and "/" written as %XX.
  static std::string EncodeTrashInfoPath(const std::string& path);
};

}  // namespace ZEV
