/*
 * Reads a path's size and times, and derives a version ID from modification time and size without
 * reading the content.
 */
#include "localmodel/LocalFileVersion.h"

#include <sys/stat.h>

#include "foundation/FileSystem.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000ull;

}  // namespace

LocalFileStatistics ReadLocalFileStatistics(const std::wstring& path) {
  ZEVFS::FileSystemObjectStatistics fromLayer;
  ZEVFS::GetFileStatistics(path, fromLayer);
  LocalFileStatistics statistics;
  statistics.creationTime = fromLayer.creationTime;
  struct stat info;
  // lstat reports a symbolic link itself, not its target. A time before 1970 is negative and would
  // wrap to a huge unsigned number, so the layer's values are used instead.
  if (::lstat(WideToUTF8(path).c_str(), &info) == 0 && info.st_mtim.tv_sec >= 0) {
    statistics.size = static_cast<std::uint64_t>(info.st_size);
    statistics.modificationTime = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
    statistics.modificationNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
  } else {
    statistics.size = fromLayer.size;
    statistics.modificationTime = fromLayer.modificationTime;
  }
  return statistics;
}

std::wstring LocalContentVersion(std::uint64_t modificationTime,
                                 std::uint32_t modificationNanoseconds, std::uint64_t size) {
  // 2 seconds and 5 nanoseconds become 2000000005, so two writes within one second can still
  // differ.
  return ZEVFS::DeriveFileVersionID(
      modificationTime * kNanosecondsPerSecond + modificationNanoseconds, size);
}

}  // namespace ZEV
