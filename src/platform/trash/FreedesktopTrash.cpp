/*
 * Moves a file or folder into a trash on its own file system, so that the move is a rename and
 * never a copy. MoveToTrash checks its arguments, picks the home trash when that is on the item's
 * device and otherwise one at the top of the item's mount, then writes the info file and only then
 * moves the item. That order matters: creating the info file exclusively reserves the name, and a
 * failed move removes it again. The helpers that can fail return an errno value, 0 for success,
 * which Failure turns into a Result.
 */
#include "platform/trash/FreedesktopTrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "foundation/FileSystemNative.h"
#include "platform/settings/PosixFiles.h"
#include "platform/settings/PrivateFolder.h"

namespace ZEV {
namespace {

using ZEVFS::detail::FromNative;
using ZEVFS::detail::NativeParent;
using ZEVFS::detail::ToNative;
using ZEVFS::detail::UniqueFd;

// Since 0 means success among the helpers, a failure that arrives without an error number is
// reported as EIO.
FreedesktopTrash::Result Failure(int error, const std::wstring& message) {
  FreedesktopTrash::Result result;
  result.error = error != 0 ? error : EIO;
  result.message = message;
  return result;
}

std::wstring Wide(const std::string& native) {
  std::wstring wide;
  if (!FromNative(native, wide)) {
    // Bytes that do not convert are widened one by one, so a message still shows something for the
    // name.
    wide.assign(native.begin(), native.end());
  }
  return wide;
}

// The device of the path, or of its nearest existing ancestor (the home trash
// may not exist yet).
dev_t DeviceOf(std::string path) {
  struct stat st;
  // Climbs until stat succeeds: with /home/u/.local missing, a trash below it is judged by
  // /home/u. The walk ends at "/" at the latest.
  while (stat(path.c_str(), &st) != 0 && path != "/") {
    path = NativeParent(path);
  }
  return st.st_dev;
}

// The top folder of the mount holding a folder on device `device`.
std::string MountTop(std::string folder, dev_t device) {
  // Climbs while the parent is on the same device. For /mnt/usb/a with /mnt on another device it
  // stops at /mnt/usb; a parent that cannot be read stops it too.
  while (folder != "/") {
    const std::string parent = NativeParent(folder);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) {
      break;
    }
    folder = parent;
  }
  return folder;
}

// True when the folder exists as a real folder (not a symbolic link) owned by
// the user; otherwise another user could read or redirect what we trash.
bool IsOwnFolder(const std::string& folder, bool followLink) {
  struct stat st;
  const int rc = followLink ? stat(folder.c_str(), &st) : lstat(folder.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Makes (0700) and checks a trash folder with its files/ and info/.
int PrepareTrash(const std::string& root, bool rootMayBeLink, std::wstring& message) {
  for (const std::string& folder : {root, root + "/files", root + "/info"}) {
    // An existing entry is accepted here because the ownership check below decides whether it can
    // be used. The root comes first, since the other two folders lie inside it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      message = L"Cannot create trash folder " + Wide(folder);
      return error;
    }
    // Only the root may be a link, and only where the caller allows it, as for the home trash;
    // files/ and info/ must be real folders.
    if (!IsOwnFolder(folder, rootMayBeLink && folder == root)) {
      message = L"Trash folder is not a folder of this user: " + Wide(folder);
      return EACCES;
    }
  }
  return 0;
}

// The trash of another file system: the administrator's sticky $top/.Trash
// with a folder per user, else $top/.Trash-$uid.
int PrepareMountTrash(const std::string& top, std::string& root, std::wstring& message) {
  // An empty base for "/" gives "/.Trash" instead of "//.Trash".
  const std::string base = top == "/" ? std::string() : top;
  const std::string uid = std::to_string(getuid());
  const std::string shared = base + "/.Trash";
  struct stat st;
  // The sticky bit keeps users from renaming or removing each other's folders inside the shared
  // one; without it, or if .Trash is a link, the shared folder is passed over.
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    root = shared + "/" + uid;
    // A failure here is not final. For user 1000 on /mnt/usb, /mnt/usb/.Trash/1000 is tried first
    // and then /mnt/usb/.Trash-1000.
    if (PrepareTrash(root, false, message) == 0) {
      return 0;
    }
  }
  root = base + "/.Trash-" + uid;
  return PrepareTrash(root, false, message);
}

// Local time without a zone, the form the trash specification uses for this key.
std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

int WriteInfoFile(const std::string& infoPath, const std::string& content) {
  // O_EXCL reserves the name: two removals can never share one entry.
  UniqueFd fd(open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Valid()) {
    return errno;
  }
  if (!WriteAll(fd.Get(), content)) {
    const int error = errno;
    unlink(infoPath.c_str());
    return error;
  }
  // A write error may surface only at sync or close, so both count. Removing the file frees the
  // reserved name again.
  if (fsync(fd.Get()) != 0 || !fd.Close()) {
    const int error = errno;
    unlink(infoPath.c_str());
    return error;
  }
  return 0;
}

// rename(2) replaces an empty folder at the destination; never let a move
// into the trash overwrite anything there.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  return RenameNoReplace(from, to) ? 0 : errno;
}

}  // namespace

std::string FreedesktopTrash::EncodeTrashInfoPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // The byte has to be unsigned: a negative char would give a negative index into kHex. A space
  // (0x20) becomes %20, and the bytes C3 A9 become %C3%A9.
  for (unsigned char c : path) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0x0F]);
    }
  }
  return encoded;
}

FreedesktopTrash::Result FreedesktopTrash::MoveToTrash(const std::wstring& path,
                                                       const std::wstring& trashName,
                                                       const std::wstring& homeTrash) {
  std::string item;
  std::string name;
  std::string home;
  // The trash name must be a single path component, or the entry could land outside files/ and
  // info/. Both paths must be absolute, because the mount search climbs towards "/" and the info
  // file records the item's full path.
  if (!ToNative(path, item) || item.empty() || item[0] != '/' || !ToNative(trashName, name) ||
      name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      !ToNative(homeTrash, home) || home.empty() || home[0] != '/') {
    return Failure(EINVAL, L"Cannot trash " + path + L" as '" + trashName + L"'");
  }
  // With a trailing slash, lstat would follow a link to a folder instead of describing the link
  // itself. A lone "/" is kept.
  while (item.size() > 1 && item.back() == '/') {
    item.pop_back();
  }
  struct stat itemStat;
  if (lstat(item.c_str(), &itemStat) != 0) {
    return Failure(errno, L"Cannot read " + path);
  }

  std::string root = home;
  std::wstring message;
  int error = 0;
  if (DeviceOf(home) == itemStat.st_dev) {
    // Makes only the parents; PrepareTrash makes the last level itself and checks who owns it.
    if (!MakeFolders(NativeParent(home), 0700)) {
      return Failure(errno, L"Cannot create the folder of the trash " + homeTrash);
    }
    error = PrepareTrash(home, true, message);
  } else {
    error = PrepareMountTrash(MountTop(NativeParent(item), itemStat.st_dev), root, message);
    struct stat rootStat;
    // Catches a trash on the wrong device before anything is written to it. This can happen when
    // the item is itself a mount point, as its parent then lies on another file system.
    if (error == 0 && (stat(root.c_str(), &rootStat) != 0 || rootStat.st_dev != itemStat.st_dev)) {
      error = EXDEV;
      message = L"No trash on the file system of " + path;
    }
  }
  if (error != 0) {
    return Failure(error, message);
  }

  const std::string infoPath = root + "/info/" + name + ".trashinfo";
  const std::string destination = root + "/files/" + name;
  // If the name is already taken, this fails with EEXIST and the item stays where it was.
  error = WriteInfoFile(infoPath, "[Trash Info]\nPath=" + EncodeTrashInfoPath(item) +
                                      "\nDeletionDate=" + DeletionDate() + "\n");
  if (error != 0) {
    return Failure(error, L"Cannot write " + Wide(infoPath));
  }
  // files/ may hold this name without an info file; the move then fails rather than overwrite it,
  // and the new info file is removed.
  error = MoveWithoutReplacing(item, destination);
  if (error != 0) {
    unlink(infoPath.c_str());
    return Failure(error, L"Cannot move " + path + L" to " + Wide(destination));
  }
  // The rename changed two folders, the one that gained the entry and the one that lost it, so
  // both are synced.
  ZEVFS::detail::SyncFolder(root + "/files");
  ZEVFS::detail::SyncFolder(NativeParent(item));

  Result result;
  result.trashedPath = Wide(destination);
  return result;
}

}  // namespace ZEV
