/*
 * Looks for a shipped file one folder up, then two, so the nearer copy wins when both exist.
 */
#include "platform/desktop/ShippedFiles.h"

#include "platform/settings/PosixFiles.h"

namespace ZEV {

std::string ShippedFiles::Beside(const std::string& programFolder, const std::string& relative) {
  for (const char* up : {"/..", "/../.."}) {
    const std::string candidate = programFolder + up + "/share/tarnwick/" + relative;
    if (PathExists(candidate)) {
      return candidate;
    }
  }
  return std::string();
}

}  // namespace ZEV
