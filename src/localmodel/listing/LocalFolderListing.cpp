/*
 * The constructor does all the work: it reads the folder once, runs one statx per visible name,
 * and fills the entry list and a digest side by side. The digest takes in the raw values before
 * entries are filtered, so it can change although the list does not. It also depends on the order
 * in which readdir returns the names. If the folder cannot be opened, the list stays empty, the
 * digest zero and the listing incomplete.
 */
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

namespace {

// Two independent 64-bit hashes over the entries' bytes (FNV-1a and a
// multiply-rotate one): a change slips past only when both collide.
class DigestBuilder {
 public:
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      first_ = (first_ ^ bytes[i]) * 1099511628211ULL;
      // The added 1 makes a zero byte alter the sum too.
      second_ = (second_ + bytes[i] + 1) * 0x9E3779B97F4A7C15ULL;
      second_ ^= second_ >> 29;
    }
  }
  template <class T>
  void AddValue(T value) {
    Add(&value, sizeof(value));
  }
  // The fields are hashed one by one to keep the struct's reserved bytes out of the digest.
  void AddTime(const struct statx_timestamp& time) {
    AddValue(time.tv_sec);
    AddValue(time.tv_nsec);
  }
  LocalFolderListing::Digest Get() const { return {first_, second_}; }

 private:
  std::uint64_t first_ = 1469598103934665603ULL;
  std::uint64_t second_ = 0x6A09E667F3BCC908ULL;
};

}  // namespace

LocalFolderListing::LocalFolderListing(const std::wstring& folderPath) {
  DIR* dir = ::opendir(WideToUTF8(folderPath).c_str());
  if (dir == nullptr) {
    return;
  }
  const int folderFd = ::dirfd(dir);
  DigestBuilder digest;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before each call.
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
    const size_t nameSize = std::strlen(rawName);
    // The length goes first so that a name's bytes cannot run into the values hashed after it.
    digest.AddValue(nameSize);
    digest.Add(rawName, nameSize);
    if (::statx(folderFd, rawName, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0) {
      const int error = errno;
      // Hashing the error makes an entry that turns unreadable, or readable again, change the
      // digest.
      digest.AddValue(error);
      if (error != ENOENT) {  // else removed since the folder was read
        entries_.push_back(std::move(entry));
      }
    } else {
      digest.AddValue(info.stx_mode);
      digest.AddValue(info.stx_ino);
      digest.AddValue(info.stx_dev_major);
      digest.AddValue(info.stx_dev_minor);
      digest.AddValue(info.stx_size);
      digest.AddTime(info.stx_mtime);
      digest.AddTime(info.stx_ctime);
      digest.AddTime(info.stx_btime);
      // Links, pipes, sockets and devices are not synchronised: only
      // regular files and folders are listed.
      if (S_ISREG(info.stx_mode) || S_ISDIR(info.stx_mode)) {
        entry.kind = S_ISDIR(info.stx_mode) ? Entry::Kind::kFolder : Entry::Kind::kFile;
        entry.objectID = LocalFileID::FromStatx(info, folderFd, rawName);
        entry.statistics = LocalFileStatisticsFromStatx(info);
        entries_.push_back(std::move(entry));
      }
    }
    errno = 0;
  }
  // This must be read before closedir, which may set errno itself.
  complete_ = errno == 0;
  digest_ = digest.Get();
  ::closedir(dir);
}

}  // namespace ZEV
