/*
 * Creates a folder path level by level from the outermost parent down, and judges success only by
 * what exists at the end.
 */
#include "platform/settings/PrivateFolder.h"

#include <sys/stat.h>

namespace ZEV {

bool MakeFolders(const std::string& folder, unsigned int mode) {
  if (folder.empty()) {
    return false;
  }
  // For "/a/b" this tries "/a", then "/a/b". mkdir results are ignored because existing levels
  // fail with EEXIST; those keep their mode.
  for (std::string::size_type pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    mkdir(folder.substr(0, pos).c_str(), static_cast<mode_t>(mode));
    if (pos == std::string::npos) {
      break;
    }
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ZEV
