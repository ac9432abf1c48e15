#pragma once

// The two halves of a path relative to the workspace root ("P/Q/x.txt"), as the scenarios, the
// server's tree and the random histories all split them.

#include <string>

namespace ZEVE2E {

// The folder that holds `path`; empty for an item at the top.
inline std::string Parent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The last name of `path`.
inline std::string Name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace ZEVE2E
