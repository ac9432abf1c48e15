/*
 * One statx result becomes size and times, and the times and size become the version text that is
 * compared for equality. Reading from a path and converting an already filled statx share one
 * conversion, so both give the same version for the same file state.
 */
#include "localmodel/listing/LocalFileVersion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/FileSystem.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000ull;

}  // namespace

LocalFileStatistics ReadLocalFileStatistics(const std::wstring& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, WideToUTF8(path).c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return LocalFileStatistics();
  }
  return LocalFileStatisticsFromStatx(info);
}

LocalFileStatistics LocalFileStatisticsFromStatx(const struct statx& info) {
  LocalFileStatistics statistics;
  statistics.size = info.stx_size;
  // A negative second count cast to unsigned would become a huge time, so seconds and nanoseconds
  // both stay 0.
  if (info.stx_mtime.tv_sec >= 0) {
    statistics.modificationTime = static_cast<std::uint64_t>(info.stx_mtime.tv_sec);
    statistics.modificationNanoseconds = info.stx_mtime.tv_nsec;
  }
  // Without this mask bit stx_btime carries no birth time, so it must not be read.
  if ((info.stx_mask & STATX_BTIME) == 0) {
    statistics.creationTime = statistics.modificationTime;
  } else if (info.stx_btime.tv_sec > 0) {
    statistics.creationTime = static_cast<std::uint64_t>(info.stx_btime.tv_sec);
  }
  return statistics;
}

std::wstring LocalContentVersion(std::uint64_t modificationTime,
                                 std::uint32_t modificationNanoseconds, std::uint64_t size) {
  // For example, 5 s and 7 ns give 5000000007.
  return ZEVFS::DeriveFileVersionID(
      modificationTime * kNanosecondsPerSecond + modificationNanoseconds, size);
}

bool IsAtLocalContentVersion(const std::wstring& path, const std::wstring& version) {
  return LocalContentVersion(ReadLocalFileStatistics(path)) == version;
}

}  // namespace ZEV
