#pragma once

// The records of folder listings and attribute reads, and the listing flags.

#include <cstdint>
#include <string>

namespace ZEVFS {

// Bits that shape a folder listing; combine with "|".
class IteratorFlags {
 public:
  enum : std::uint32_t {
    // Visible folders, visible regular files of non-zero size, visible items
    // of other types.
    kDefault = 0,
    kExcludeFiles = 1,
    kExcludeFolders = 2,
    // Hidden items (leading ".", symbolic links) are listed too.
    kIncludeHidden = 4,
    kIncludeZeroLengthFiles = 8,
  };

  IteratorFlags(std::uint32_t bits = kDefault) : bits_(bits) {}  // NOLINT: implicit by design
  // True when any of the given bits is set.
  bool IsSet(std::uint32_t bits) const { return (bits_ & bits) != 0; }
  std::uint32_t Bits() const { return bits_; }

 private:
  std::uint32_t bits_;
};

// One listing entry.
struct FileSystemObject {
  std::wstring name;  // last path component
  bool isDirectory = false;
  bool isHidden = false;  // failed the visibility test
};

// An entry with its size and times (whole seconds since 1970, UTC).
struct FileSystemObjectStatistics : FileSystemObject {
  unsigned long long size = 0;
  unsigned long long creationTime = 0;
  unsigned long long modificationTime = 0;
};

}  // namespace ZEVFS
