#pragma once

#include <optional>
#include <string>

namespace ZEV {

// Where an absolute path from a file-manager client lies relative to the workspace folder.
// Both are read lexically ("." and ".." resolved, repeated and trailing "/" dropped, no link
// followed); the path is inside only when it is the folder itself or lies below it, compared
// byte for byte, so that "/mnt/x/home/u/Tarnwick" or "/home/u/Tarnwick2" never count.
class WorkspaceRelativePath {
 public:
  // The path below the workspace folder without a leading "/", "" for the folder itself;
  // nothing when the path is outside or either is not absolute.
  static std::optional<std::string> Of(const std::string& workspaceFolder,
                                       const std::string& path);
};

}  // namespace ZEV
