/*
 * Reads a folder through FolderStream, which closes itself on every way out. GetFolderContents
 * reads the attributes of each name and filters by visibility, type and size, while IsFolderEmpty
 * looks at names alone. They differ on a folder that cannot be opened: the first adds nothing to
 * the list, the second throws.
 */
#include "foundation/FileSystemListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/AutoPool.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemNative.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEVFS {
namespace {

// Owns an open folder stream.
class FolderStream {
 public:
  // A failed open leaves dir_ null and errno set. Check IsOpen before calling Next or Fd, which
  // pass dir_ on as it is.
  explicit FolderStream(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~FolderStream() {
    if (dir_ != nullptr) {
      ::closedir(dir_);
    }
  }
  FolderStream(const FolderStream&) = delete;
  FolderStream& operator=(const FolderStream&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  int Fd() const { return ::dirfd(dir_); }
  // The next name other than "." and ".."; null at the end.
  const char* Next() {
    while (dirent* entry = ::readdir(dir_)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        // The text belongs to the stream and may be overwritten by the next call, so copy it to
        // keep it.
        return entry->d_name;
      }
    }
    return nullptr;
  }

 private:
  DIR* dir_;
};

}  // namespace

bool GetFolderContents(const std::wstring& folder, std::vector<FileSystemObject>& entries,
                       IteratorFlags flags) {
  ZEV::StackAutoPool pool;
  std::string native;
  if (detail::ToNative(folder, native)) {
    FolderStream stream(native);
    while (const char* rawName = stream.IsOpen() ? stream.Next() : nullptr) {
      std::wstring name;
      if (!detail::FromNative(rawName, name)) {
        ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
                     L"Skipping an item whose name is not valid UTF-8 in folder "
                         << folder << L": "
                         << ZEV::HexEncodeData(rawName, static_cast<int>(std::strlen(rawName))));
        continue;
      }
      struct stat st;
      // The name is looked up relative to the open folder, so no full path has to be built. Links
      // are not followed, which is what lets the S_ISLNK test below see them.
      if (::fstatat(stream.Fd(), rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
          continue;  // removed since the folder was read
        }
        // With mode 0 the item is neither folder nor regular file, so the type and size filters
        // let it through and only a leading dot can hide it.
        st.st_mode = 0;
        st.st_size = 0;
      }
      const bool hidden = name[0] == L'.' || S_ISLNK(st.st_mode);
      if (hidden && !flags.IsSet(IteratorFlags::kIncludeHidden)) {
        continue;
      }
      const bool isFolder = S_ISDIR(st.st_mode);
      const bool isFile = S_ISREG(st.st_mode);
      // The size test applies to regular files only: by default a file of 0 bytes is dropped, but
      // an empty folder is listed.
      if ((isFile && flags.IsSet(IteratorFlags::kExcludeFiles)) ||
          (isFolder && flags.IsSet(IteratorFlags::kExcludeFolders)) ||
          (isFile && !flags.IsSet(IteratorFlags::kIncludeZeroLengthFiles) && st.st_size == 0)) {
        continue;
      }
      entries.push_back(FileSystemObject{name, isFolder, hidden});
    }
  }
  // This looks at the whole vector, so entries left from an earlier call make the result true even
  // if this folder added none.
  if (entries.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                 L"could not find any files for folderspec " << folder);
    return false;
  }
  return true;
}

bool IsFolderEmpty(const std::wstring& path) {
  std::string native;
  if (!detail::ToNative(path, native)) {
    // No system call has run yet, so errno would say nothing about this failure.
    ThrowFileIOError(EINVAL);
  }
  FolderStream stream(native);
  if (!stream.IsOpen()) {
    ThrowFileIOError(errno);
  }
  size_t total = 0;
  size_t ignorable = 0;
  while (const char* name = stream.Next()) {
    ++total;
    // Finder leftovers that a user never sees as content.
    if (::strcasecmp(name, "icon\r") == 0 || ::strcasecmp(name, ".DS_Store") == 0) {
      ++ignorable;
    }
  }
  // A folder with no items gives 0 == 0 and is empty; one with .DS_Store and a.txt gives 1 against
  // 2 and is not.
  return ignorable == total;
}

}  // namespace ZEVFS
