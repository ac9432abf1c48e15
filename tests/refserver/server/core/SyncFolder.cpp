/*
 * Opens the folder itself, as fsync needs a descriptor of it to persist its entries.
 */
#include "core/SyncFolder.h"

#include <fcntl.h>
#include <unistd.h>

namespace ZEVRef {

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace ZEVRef
