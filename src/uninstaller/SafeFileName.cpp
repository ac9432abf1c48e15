/*
 * Probes the disk for a free path without reserving it: with "a" and "a 1" taken, it returns "a
 * 2".
 */
#include "uninstaller/SafeFileName.h"

#include "platform/settings/PosixFiles.h"

namespace ZEV {

std::string SafeFileName::makeSafeFileName(const std::string& path) {
  if (!PathExists(path)) {
    return path;
  }
  for (int number = 1; number <= 1000; ++number) {
    const std::string candidate = path + " " + std::to_string(number);
    if (!PathExists(candidate)) {
      return candidate;
    }
  }
  return std::string();
}

}  // namespace ZEV
