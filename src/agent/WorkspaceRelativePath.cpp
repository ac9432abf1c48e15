/*
 * Normalises both paths as text, then strips the workspace prefix.
 */
#include "agent/WorkspaceRelativePath.h"

#include <filesystem>

namespace ZEV {
namespace {

// The lexical form without a trailing "/"; "" for a path that is not absolute.
std::string Normal(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return std::string();
  }
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  // lexically_normal keeps a trailing slash: "/a/b/" becomes "/a/b" here, while "/" alone stays.
  while (normal.size() > 1 && normal.back() == '/') {
    normal.pop_back();
  }
  return normal;
}

}  // namespace

std::optional<std::string> WorkspaceRelativePath::Of(const std::string& workspaceFolder,
                                                     const std::string& path) {
  const std::string root = Normal(workspaceFolder);
  const std::string normal = Normal(path);
  if (root.empty() || normal.empty()) {
    return std::nullopt;
  }
  if (normal == root) {
    return std::string();
  }
  // The added slash forces a match on a whole folder name. Root "/a/b" gives the prefix "/a/b/",
  // so "/a/b/c" yields "c" and "/a/bc" yields nothing.
  const std::string prefix = root == "/" ? root : root + "/";
  if (normal.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  return normal.substr(prefix.size());
}

}  // namespace ZEV
