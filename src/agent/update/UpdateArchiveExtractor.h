#pragma once

#include <map>
#include <string>

namespace ZEV {

// Unpacks an update archive (tar, compressed or not) into a folder. Only regular files,
// folders, symbolic links and hard links whose paths and targets stay inside the folder are
// written (a link's target is followed through the archive's other links, wherever they come
// in it); the first entry that is anything else (an absolute path, a ".." step, a link that
// leads out, a device node, a pipe) refuses the whole archive. Writing goes through
// libarchive with its guards against ".." and against writing through links; permissions keep
// at most rwxr-xr-x, and no owner, set-id bit, ACL or extended attribute is restored.
//
// Thread contract: stateless; any thread. The folder must be private to the caller while it
// runs, and its path must hold no symbolic link (pass a resolved path).
class UpdateArchiveExtractor {
 public:
  // True when every entry was written. False (logged) leaves whatever was written so far:
  // the caller drops the folder.
  static bool Extract(const std::string& archive, const std::string& folder);

  // The entry path made relative and plain ("./a//b/" gives "a/b"); false for an absolute
  // path or one with a ".." step. "" names the folder itself.
  static bool PlainEntryPath(const std::string& path, std::string& plain);
  // Whether a symbolic link at the plain entry path `link` with the target `target` resolves
  // inside the folder, following on the way the archive's other links (`otherLinks`: plain
  // path to target), as the system will once they are all on disk.
  static bool LinkStaysInside(const std::string& link, const std::string& target,
                              const std::map<std::string, std::string>& otherLinks = {});
};

}  // namespace ZEV
