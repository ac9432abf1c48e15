#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ZEVE2E {

// Every content a scenario wrote, by the path it was written to and its MD5, so that the end of
// a scenario can ask that each one is still somewhere on every side. A write supersedes only the
// content its writer saw at that path (a user who overwrites a file meant to replace what was
// there); a content another side wrote meanwhile stays, since both versions must survive.
// Deletes work the same way: they drop only what the deleting side saw.
// Not thread-safe: the test's thread only.
class ContentLedger {
 public:
  struct Entry {
    std::string path;  // where it was written, updated by renames and moves of it or a parent
    std::string md5;
  };

  // `seen`: the MD5 that the writer's copy of `path` held before the write; none for a new file.
  void Wrote(const std::string& path, const std::optional<std::string>& seen,
             const std::string& md5);
  // The writer deleted `path`, which held `seen` on its side.
  void Removed(const std::string& path, const std::string& seen);
  // `from` (a file or a folder) now lives at `to`.
  void Renamed(const std::string& from, const std::string& to);
  // A rule of the agent lets a content go (stated by the scenario that calls this).
  void Forget(const std::string& md5);

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace ZEVE2E
