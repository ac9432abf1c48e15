/*
 * A flat list of path and MD5 pairs, where an entry goes when a user replaces or deletes exactly
 * what they saw, or when its content is forgotten.
 */
#include "ContentLedger.h"

#include <algorithm>

#include "WorkspaceTree.h"

namespace ZEVE2E {

void ContentLedger::Wrote(const std::string& path, const std::optional<std::string>& seen,
                          const std::string& md5) {
  // If P/x has entries m1 and m2 and the writer saw m1, only m1 goes.
  if (seen) {
    Removed(path, *seen);
  }
  entries_.push_back({path, md5});
}

void ContentLedger::Removed(const std::string& path, const std::string& seen) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.path == path && e.md5 == seen; }),
                 entries_.end());
}

void ContentLedger::Renamed(const std::string& from, const std::string& to) {
  for (Entry& entry : entries_) {
    if (IsAtOrBelow(entry.path, from)) {
      // Moving P/a to Q turns P/a/x.txt into Q/x.txt.
      entry.path = to + entry.path.substr(from.size());
    }
  }
}

void ContentLedger::Forget(const std::string& md5) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.md5 == md5; }),
                 entries_.end());
}

}  // namespace ZEVE2E
