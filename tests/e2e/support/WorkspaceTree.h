#pragma once

#include <map>
#include <string>
#include <vector>

namespace ZEVE2E {

// One item of a workspace tree: a folder, or a file with the MD5 of its bytes.
struct TreeEntry {
  bool folder = false;
  std::string md5;  // lower-case hex; empty for a folder

  bool operator==(const TreeEntry& other) const {
    return folder == other.folder && md5 == other.md5;
  }
};

// A workspace tree by path relative to the workspace root ("P/Q/x.txt"), parents before
// children. Names are compared byte for byte, so letter case and Unicode normalisation count.
using WorkspaceTree = std::map<std::string, TreeEntry>;

// The tree below `root` on disk. Hidden names (a leading ".") are the agent's own and stay out
// of synchronisation, so they and everything below them are left out.
WorkspaceTree ReadDiskTree(const std::string& root);

// Every path below `root` whose name starts with `prefix`, hidden or not.
std::vector<std::string> FindNamesStartingWith(const std::string& root, const std::string& prefix);

// One line per item ("D P/Q" or "F P/x.txt <md5>"), so a failed comparison shows the difference.
std::string Describe(const WorkspaceTree& tree);

// The tree without `folder` and everything below it.
WorkspaceTree Without(WorkspaceTree tree, const std::string& folder);

// Whether `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder);

// Whether a name along `path` is hidden (a leading "."): such items stay out of synchronisation.
bool IsHiddenPath(const std::string& path);

std::string Md5Hex(const std::string& bytes);

}  // namespace ZEVE2E
