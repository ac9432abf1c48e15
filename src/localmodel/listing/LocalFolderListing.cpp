#include "localmodel/listing/LocalFolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/LocalFileID.h"

namespace ZEV {

LocalFolderListing::LocalFolderListing(const std::wstring& folderPath) {
  DIR* dir = ::opendir(WideToUTF8(folderPath).c_str());
  if (dir == nullptr) {
    return;
  }
  const int folderFd = ::dirfd(dir);
  errno = 0;
  while (const dirent* raw = ::readdir(dir)) {
    const char* rawName = raw->d_name;
    if (std::strcmp(rawName, ".") == 0 || std::strcmp(rawName, "..") == 0 || rawName[0] == '.') {
      errno = 0;
      continue;
    }
    Entry entry;
    if (!TryUTF8ToWide(rawName, entry.name)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
                   L"Skipping an item whose name is not valid UTF-8 in folder "
                       << folderPath << L": "
                       << HexEncodeData(rawName, static_cast<int>(std::strlen(rawName))));
      errno = 0;
      continue;
    }
    struct statx info {};
    if (::statx(folderFd, rawName, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0) {
      if (errno != ENOENT) {  // else removed since the folder was read
        entries_.push_back(std::move(entry));
      }
    } else if (!S_ISLNK(info.stx_mode)) {
      entry.kind = S_ISDIR(info.stx_mode) ? Entry::Kind::kFolder : Entry::Kind::kFile;
      entry.objectID = LocalFileID::FromStatx(info, folderFd, rawName);
      entry.statistics = LocalFileStatisticsFromStatx(info);
      entries_.push_back(std::move(entry));
    }
    errno = 0;
  }
  complete_ = errno == 0;
  ::closedir(dir);
}

}  // namespace ZEV
