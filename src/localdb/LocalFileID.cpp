/*
 * Builds the text that identifies a file-system object from its inode, its device and, where
 * available, a mark that tells a reused inode from the old one. ForPath runs statx and passes the
 * result to FromStatx, which tries birth time first, then the inode generation, then neither. The
 * suffixes -b and -g keep the forms apart, so texts of different kinds cannot be equal.
 */
#include "localdb/LocalFileID.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/DecimalText.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemQueries.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// Every file of every pass gets one of these: built in one buffer.
std::wstring Prefix(std::uint64_t device, std::uint64_t inode) {
  std::wstring id;
  id.reserve(48);
  AppendDecimal(id, static_cast<unsigned long long>(inode));
  id.push_back(L'-');
  AppendDecimal(id, static_cast<unsigned long long>(device));
  return id;
}

// The inode generation through FS_IOC_GETVERSION; false where the file
// system has none or the object cannot be opened for reading.
bool ReadGeneration(int folderFd, const char* name, std::uint64_t& generation) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, O_NOCTTY keeps a terminal
  // from becoming the controlling one, and O_NOFOLLOW makes a link fail.
  const int fd =
      ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int value = 0;
  const bool ok = ::ioctl(fd, FS_IOC_GETVERSION, &value) == 0;
  ::close(fd);
  // The cast through 32 bits prevents sign extension: a value of -1 becomes 4294967295, not a
  // 64-bit number.
  generation = static_cast<std::uint32_t>(value);
  return ok;
}

}  // namespace

std::wstring LocalFileID::FromBirthTime(std::uint64_t device, std::uint64_t inode,
                                        std::int64_t seconds, std::uint32_t nanoseconds) {
  std::wstring id = Prefix(device, inode);
  id += L"-b";
  // The nanoseconds are not padded with zeros: 5 seconds and 7 nanoseconds give "-b5.7". The two
  // parts are separate integers, not a decimal fraction.
  AppendDecimal(id, static_cast<long long>(seconds));
  id.push_back(L'.');
  AppendDecimal(id, static_cast<unsigned long long>(nanoseconds));
  return id;
}

std::wstring LocalFileID::FromGeneration(std::uint64_t device, std::uint64_t inode,
                                         std::uint64_t generation) {
  std::wstring id = Prefix(device, inode);
  id += L"-g";
  AppendDecimal(id, static_cast<unsigned long long>(generation));
  return id;
}

std::wstring LocalFileID::FromInode(std::uint64_t device, std::uint64_t inode) {
  return Prefix(device, inode);
}

std::wstring LocalFileID::ForPath(const std::wstring& path) {
  bool isFolder = false;
  return ForPath(path, isFolder);
}

std::wstring LocalFileID::ForPath(const std::wstring& path, bool& isFolder) {
  const std::string utf8 = WideToUTF8(path);
  struct statx info {};
  if (::statx(AT_FDCWD, utf8.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0) {
    ZEVFS::ThrowFileIOError(errno);
  }
  // The same statx answers for anything but a link, which only a second look can follow.
  isFolder = S_ISLNK(info.stx_mode) ? ZEVFS::IsDirectory(path) : S_ISDIR(info.stx_mode);
  return FromStatx(info, AT_FDCWD, utf8.c_str());
}

std::wstring LocalFileID::FromStatx(const struct statx& info, int folderFd, const char* name) {
  const std::uint64_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
  // stx_mask says which fields the file system really supplied; without this test, a missing birth
  // time would be taken as a real one.
  if ((info.stx_mask & STATX_BTIME) != 0) {
    return FromBirthTime(device, info.stx_ino, info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  }
  std::uint64_t generation = 0;
  // Links skip this step, since ReadGeneration opens with O_NOFOLLOW and would fail on them.
  if (!S_ISLNK(info.stx_mode) && ReadGeneration(folderFd, name, generation)) {
    return FromGeneration(device, info.stx_ino, generation);
  }
  return FromInode(device, info.stx_ino);
}

}  // namespace ZEV
