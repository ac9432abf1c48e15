/*
 * Unpacks a tar archive held in memory into a folder and refuses entries whose names or link
 * targets lead out of it. Extract pairs a libarchive reader with a disk writer: a header is
 * checked by PlainEntryPath or LinkStaysInside, its path is put under the folder, and then header
 * and data are written. The checks work on the text of paths and on the links met so far, not on
 * the disk. Entries are written as they are read, so a false result can leave part of the tree
 * behind.
 */
#include "agent/update/UpdateArchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// Reader and writer have separate free functions; either also closes a handle that an early return
// left open.
struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Not ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS: every path written is the folder's absolute path
// joined with a checked relative one. Without ARCHIVE_EXTRACT_UNLINK, libarchive removes
// nothing that is in its way.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                            ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_PERM |
                            ARCHIVE_EXTRACT_TIME;

// As many links as Linux follows in one path before it reports a loop.
constexpr int kMostLinksFollowed = 40;

// Splits a path at its slashes and drops empty and "." steps, so "a//./b/" gives "a" and "b". A
// ".." is kept, because its meaning depends on the caller.
std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> steps;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    const std::string::size_type end = std::min(path.find('/', start), path.size());
    const std::string step = path.substr(start, end - start);
    if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  return steps;
}

// Builds the same form as PlainEntryPath, so the result can be looked up among the recorded links.
std::string Joined(const std::vector<std::string>& steps) {
  std::string path;
  for (const std::string& step : steps) {
    path += (path.empty() ? "" : "/") + step;
  }
  return path;
}

// Always returns false, so that a caller can log and give up in one statement.
bool Refuse(const std::string& entry, const wchar_t* reason) {
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
               L"Update archive refused: entry \"" << UTF8ToWide(entry) << L"\" " << reason);
  return false;
}

bool Failed(archive* a, const wchar_t* what) {
  const char* text = archive_error_string(a);
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
               L"Update archive not unpacked: " << what << L": "
                                                << UTF8ToWide(text != nullptr ? text : "?"));
  return false;
}

// The end met here is that of the current entry's data, not of the archive. Blocks are written at
// their own offsets, which keeps the gaps of a sparse file. A libarchive warning counts as failure
// too.
bool CopyData(archive* in, archive* out) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int read = archive_read_data_block(in, &block, &size, &offset);
    if (read == ARCHIVE_EOF) {
      return true;
    }
    if (read != ARCHIVE_OK) {
      return Failed(in, L"reading");
    }
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
      return Failed(out, L"writing");
    }
  }
}

}  // namespace

// "./a//b" becomes "a/b", and "./" becomes empty, meaning the folder itself. A ".." is refused
// even where it would stay inside, as in "a/../b". `plain` is meaningful only when the result is
// true.
bool UpdateArchiveExtractor::PlainEntryPath(const std::string& path, std::string& plain) {
  plain.clear();
  if (!path.empty() && path[0] == '/') {
    return false;
  }
  for (const std::string& step : Steps(path)) {
    if (step == "..") {
      return false;
    }
    plain += (plain.empty() ? "" : "/") + step;
  }
  return true;
}

// Following links matters because "a/b/up/.." looks like "a/b" as text. If "a/b/up" is a link to
// "../..", it leads to the top, and the remaining ".." then leaves the folder. The target need not
// exist.
bool UpdateArchiveExtractor::LinkStaysInside(const std::string& link, const std::string& target,
                                             const std::map<std::string, std::string>& otherLinks) {
  // From the link's own folder the target's steps, never above the top; a step onto another
  // link goes on from that link's folder with its target's steps before the remaining ones.
  std::vector<std::string> where = Steps(link);
  if (where.empty()) {
    return false;
  }
  where.pop_back();
  std::vector<std::string> pending;  // the steps still to take, the next one last
  int linksFollowed = 0;
  std::string next = target;
  for (;;) {
    // An absolute target would start at the root of the file system, whatever folder the link is
    // in.
    if (next.empty() || next[0] == '/') {
      return false;
    }
    const std::vector<std::string> steps = Steps(next);
    // Added in reverse, so the next step is at the back and a link's own steps come before those
    // still left over.
    pending.insert(pending.end(), steps.rbegin(), steps.rend());
    bool metLink = false;
    while (!pending.empty() && !metLink) {
      const std::string step = pending.back();
      pending.pop_back();
      if (step == "..") {
        if (where.empty()) {
          return false;
        }
        where.pop_back();
        continue;
      }
      where.push_back(step);
      // The last step is looked up as well, so a target that is itself a link is followed to its
      // end.
      const auto met = otherLinks.find(Joined(where));
      if (met != otherLinks.end()) {
        // So long a chain is a loop, which the system refuses to follow too.
        if (++linksFollowed > kMostLinksFollowed) {
          // A link "a" to "a" passes when first met, as it is not yet recorded, and is refused
          // here in the final pass.
          return false;
        }
        where.pop_back();
        next = met->second;
        metLink = true;
      }
    }
    if (!metLink) {
      return true;
    }
  }
}

bool UpdateArchiveExtractor::Extract(const std::string& content, const std::string& folder) {
  std::unique_ptr<archive, ReaderDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriterDeleter> out(archive_write_disk_new());
  if (!in || !out) {
    return false;
  }
  // Tar is the only format enabled, under whatever compression libarchive recognises.
  archive_read_support_format_tar(in.get());
  archive_read_support_filter_all(in.get());
  archive_write_disk_set_options(out.get(), kWriteFlags);
  if (archive_read_open_memory(in.get(), content.data(), content.size()) != ARCHIVE_OK) {
    return Failed(in.get(), L"not an archive");
  }
  archive_entry* entry = nullptr;
  // Every link so far; a later link can change where an earlier one leads, so all are checked
  // again at the end.
  std::map<std::string, std::string> links;
  for (;;) {
    const int header = archive_read_next_header(in.get(), &entry);
    if (header == ARCHIVE_EOF) {
      // Suppose "c" points to "a/b/up/.." and "a/b/up" to "../.." comes later. Both pass when met,
      // and only this pass refuses "c". The links are on disk by then, so the caller must heed the
      // result.
      for (const auto& [path, target] : links) {
        if (!LinkStaysInside(path, target, links)) {
          return Refuse(path, L"is a link that leads out through another");
        }
      }
      // Folder permissions and times are set here, last.
      return archive_write_close(out.get()) == ARCHIVE_OK || Failed(out.get(), L"finishing");
    }
    if (header != ARCHIVE_OK) {
      return Failed(in.get(), L"reading");
    }
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    std::string plain;
    if (raw == nullptr || !PlainEntryPath(name, plain)) {
      return Refuse(name, L"leaves the folder");
    }
    // A hard link names its target from the archive's top, so it gets the check for entry names
    // and is then put under the folder. Left relative, it would be looked up from the process's
    // working directory.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      std::string plainTarget;
      if (!PlainEntryPath(hardlink, plainTarget) || plainTarget.empty()) {
        return Refuse(name, L"is a hard link that leads out");
      }
      archive_entry_set_hardlink(entry, (folder + "/" + plainTarget).c_str());
    } else {
      switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
          // Drops write access for group and others and the set-user-ID, set-group-ID and sticky
          // bits: 04775 becomes 0755 and 0664 becomes 0644.
          archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
          break;
        case AE_IFDIR:
          // The owner keeps full access, so that the folder can still be filled and removed later:
          // 0555 becomes 0755.
          archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0700);
          break;
        case AE_IFLNK: {
          const char* target = archive_entry_symlink(entry);
          if (target == nullptr || !LinkStaysInside(plain, target, links)) {
            return Refuse(name, L"is a link that leads out");
          }
          // Recorded only after its own check, under the plain path by which LinkStaysInside looks
          // links up.
          links[plain] = target;
          break;
        }
        default:
          return Refuse(name, L"is neither a file, a folder nor a link");
      }
    }
    // Skipping it also keeps the archive from changing that folder's permissions and times.
    if (plain.empty()) {
      continue;  // the folder itself, which exists
    }
    archive_entry_set_pathname(entry, (folder + "/" + plain).c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return Failed(out.get(), L"writing");
    }
    // CopyData has already logged its failure.
    if (archive_entry_size(entry) > 0 && !CopyData(in.get(), out.get())) {
      return false;
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return Failed(out.get(), L"writing");
    }
  }
}

}  // namespace ZEV
