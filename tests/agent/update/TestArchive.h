/*
 * Builds tar archives in memory from plain descriptions, so a test needs no archive files on disk.
 * The factory functions fill one ArchiveEntry each, and MakeTar passes the list through
 * libarchive, whose output collects in a std::string. Paths and link targets go to libarchive as
 * given and are not judged here, so a test can describe a hostile archive as easily as a good one.
 * A libarchive error at the start, in a header, in the data or at the end throws
 * std::runtime_error.
 */
#pragma once

// Tar archives made at test time with libarchive: plain, or with entries no update may carry
// (absolute paths, ".." steps, links that lead out, device nodes).

#include <archive.h>
#include <archive_entry.h>
#include <sys/sysmacros.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEVTest {

// The kind decides how MakeTar reads the other fields; for folders and devices it ignores data.
struct ArchiveEntry {
  enum Kind { kFile, kFolder, kLink, kHardLink, kDevice };
  Kind kind;
  std::string path;
  // The content of a file, the target of a link.
  std::string data;
  // Permission bits only; the file type comes from kind.
  int mode = 0644;
};

inline ArchiveEntry File(std::string path, std::string content, int mode = 0644) {
  return ArchiveEntry{ArchiveEntry::kFile, std::move(path), std::move(content), mode};
}
inline ArchiveEntry Folder(std::string path) {
  return ArchiveEntry{ArchiveEntry::kFolder, std::move(path), std::string(), 0755};
}
inline ArchiveEntry Link(std::string path, std::string target) {
  return ArchiveEntry{ArchiveEntry::kLink, std::move(path), std::move(target), 0777};
}
// The target is another entry's path from the archive's root, while a symbolic link's target is
// read from the link's own folder: lib/copy must name lib/libzev.so.2, not libzev.so.2.
inline ArchiveEntry HardLink(std::string path, std::string target) {
  return ArchiveEntry{ArchiveEntry::kHardLink, std::move(path), std::move(target), 0644};
}
inline ArchiveEntry Device(std::string path) {
  return ArchiveEntry{ArchiveEntry::kDevice, std::move(path), std::string(), 0666};
}

// A pax tar of the entries, in order; gzip-compressed when asked.
inline std::string MakeTar(const std::vector<ArchiveEntry>& entries, bool gzip = false) {
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                 &archive_write_free);
  std::string bytes;
  archive_write_set_format_pax_restricted(writer.get());
  if (gzip) {
    archive_write_add_filter_gzip(writer.get());
  }
  // libarchive takes the returned count as the bytes consumed, so the full size says that nothing
  // is left to write again.
  const auto append = [](archive*, void* out, const void* data, size_t size) -> la_ssize_t {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open(writer.get(), &bytes, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error("cannot start an archive");
  }
  for (const ArchiveEntry& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                         &archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(e.mode));
    switch (e.kind) {
      case ArchiveEntry::kFile:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // A tar header states the size ahead of the data, so it has to be known before the header
        // is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
        break;
      case ArchiveEntry::kFolder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::kLink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.data.c_str());
        break;
      case ArchiveEntry::kHardLink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.data.c_str());
        break;
      case ArchiveEntry::kDevice:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error("cannot add " + e.path);
    }
    // Links keep their target in data, so the kind is tested too: only a file has a body, and an
    // empty file is complete with its header.
    if (e.kind == ArchiveEntry::kFile && !e.data.empty() &&
        archive_write_data(writer.get(), e.data.data(), e.data.size()) !=
            static_cast<la_ssize_t>(e.data.size())) {
      throw std::runtime_error("cannot write " + e.path);
    }
  }
  // Closing sends the end-of-archive blocks and anything still buffered through append, so bytes
  // is complete only after this call.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot finish the archive");
  }
  return bytes;
}

}  // namespace ZEVTest
