#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localmodel/listing/LocalFileVersion.h"

namespace ZEV {

// One read of a folder for the reconciliation: the visible entries, each with
// what one statx (no link followed) tells about it, so that nothing about an
// entry needs another system call. Visible as the folder listings of the file
// system layer see it: names beginning with "." and symbolic links are left
// out, empty files are kept, names that are not UTF-8 are skipped with a log
// line, and an entry removed while the folder is read is left out.
//
// A plain value; any thread.
class LocalFolderListing {
 public:
  struct Entry {
    enum class Kind {
      kFolder,
      // A regular file or another item that is not a folder.
      kFile,
      // Listed, but its attributes could not be read.
      kUnreadable,
    };
    std::wstring name;
    Kind kind = Kind::kUnreadable;
    // The file object ID (LocalFileID) and the statistics; empty and zero
    // for an unreadable entry.
    std::wstring objectID;
    LocalFileStatistics statistics;
  };

  // What identifies the listing's entries as of the read: names, kinds, file
  // objects, sizes and the modification, change and birth times. Two equal
  // digests mean, short of a hash collision, that nothing listed changed: a
  // rewrite whose modification time is put back still moves the change time.
  struct Digest {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Digest& other) const {
      return first == other.first && second == other.second;
    }
  };

  explicit LocalFolderListing(const std::wstring& folderPath);

  // The folder was opened and read to its end without an error: an entry
  // recorded below it that the listing lacks may be gone.
  bool Complete() const { return complete_; }
  // In the order the file system gives them.
  const std::vector<Entry>& Entries() const { return entries_; }
  const Digest& GetDigest() const { return digest_; }

 private:
  bool complete_ = false;
  std::vector<Entry> entries_;
  Digest digest_;
};

}  // namespace ZEV
