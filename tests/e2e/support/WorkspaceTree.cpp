/*
 * Reads folders on disk into maps from relative path to entry, and provides the path tests and
 * filters used on such maps. Both disk walks report errors through codes instead of exceptions;
 * ReadDiskTree leaves hidden names out, while FindNamesStartingWith does not.
 */
#include "WorkspaceTree.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "TestUploads.h"
#include "support/FileContents.h"

namespace ZEVE2E {

namespace fs = std::filesystem;

namespace {

std::string Relative(const fs::path& path, const std::string& root) {
  return fs::path(path).lexically_relative(root).generic_string();
}

}  // namespace

WorkspaceTree ReadDiskTree(const std::string& root) {
  WorkspaceTree tree;
  std::error_code error;
  fs::recursive_directory_iterator it(root, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path.filename().string().rfind('.', 0) == 0) {
      if (it->is_directory(error)) {
        // Passing over the entry alone would still descend into it, and ".cache/x.txt" would enter
        // the tree.
        it.disable_recursion_pending();
      }
      continue;
    }
    TreeEntry entry;
    if (it->is_directory(error)) {
      entry.folder = true;
    } else {
      entry.md5 = Md5Hex(ZEVTest::ReadFile(path.string()));
    }
    tree[Relative(path, root)] = entry;
  }
  return tree;
}

std::vector<std::string> FindNamesStartingWith(const std::string& root, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator it(root, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().rfind(prefix, 0) == 0) {
      found.push_back(Relative(it->path(), root));
    }
  }
  return found;
}

std::string Describe(const WorkspaceTree& tree) {
  std::ostringstream text;
  for (const auto& [path, entry] : tree) {
    text << (entry.folder ? "D " : "F ") << path;
    if (!entry.folder) {
      text << " " << entry.md5;
    }
    text << "\n";
  }
  return text.str();
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  // The added slash keeps siblings apart: for the folder "P", "P/x.txt" matches and "P2/x.txt"
  // does not.
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

bool IsHiddenPath(const std::string& path) {
  // The first test covers the top name and the second the deeper ones: "P/.q/x.txt" is hidden,
  // "P/a.txt" is not.
  return path.rfind('.', 0) == 0 || path.find("/.") != std::string::npos;
}

WorkspaceTree Without(WorkspaceTree tree, const std::string& folder) {
  for (auto it = tree.begin(); it != tree.end();) {
    // Erasing invalidates the current iterator, so the walk continues from the one erase returns.
    it = IsAtOrBelow(it->first, folder) ? tree.erase(it) : std::next(it);
  }
  return tree;
}

std::string Md5Hex(const std::string& bytes) { return ZEVRefTest::Md5Of(bytes); }

}  // namespace ZEVE2E
