#pragma once

// The content version of a local file: its modification time in nanoseconds
// since 1970 followed directly by its size in bytes, both in decimal.
//
// Whole seconds would miss an edit that keeps the size and lands in the same
// second as the scan that recorded the previous content: the version would
// not change, the edit would never be uploaded, and a later server change
// would be downloaded over it. The databases compare versions only for
// equality, so the finer grain costs nothing elsewhere. Every place that
// derives a local file's version goes through here, so that versions made at
// different places compare equal. Any thread.

#include <cstdint>
#include <string>

struct statx;

namespace ZEV {

struct LocalFileStatistics {
  std::uint64_t size = 0;
  // Birth time where the file system keeps one, else the modification time.
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;  // whole seconds
  std::uint32_t modificationNanoseconds = 0;
};

// Size, times and birth time from one statx that does not follow a final
// link, so that the version is made of values read together. An item that
// cannot be read gives zeros; nothing is thrown.
LocalFileStatistics ReadLocalFileStatistics(const std::wstring& path);
// The same from what statx (STATX_BASIC_STATS | STATX_BTIME) read already.
// A time before 1970 counts as 0.
LocalFileStatistics LocalFileStatisticsFromStatx(const struct statx& info);

std::wstring LocalContentVersion(std::uint64_t modificationTime,
                                 std::uint32_t modificationNanoseconds, std::uint64_t size);

inline std::wstring LocalContentVersion(const LocalFileStatistics& statistics) {
  return LocalContentVersion(statistics.modificationTime, statistics.modificationNanoseconds,
                             statistics.size);
}

// Whether the file at the path is still at the content version, as read by the pass that
// decided to send it: a copy or read made of it before this answers true holds that version's
// bytes (its size checked by the caller), not those of a later edit.
bool IsAtLocalContentVersion(const std::wstring& path, const std::wstring& version);

}  // namespace ZEV
