#pragma once

#include <string>

namespace ZEV {

// Free names for what the uninstaller moves aside. Stateless; any thread.
class SafeFileName {
 public:
  // The path when nothing (not even a dangling link) is there; else "<path> N" for the first
  // N from 1 to 1000 that is free; empty when all are taken.
  static std::string makeSafeFileName(const std::string& path);
};

}  // namespace ZEV
