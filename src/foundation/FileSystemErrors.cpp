/*
 * Sorts errno values into three exception types, so that callers can tell denied access and
 * vanished files from other failures; the denial carries no code.
 */
#include "foundation/FileSystemErrors.h"

#include <cerrno>

#include "foundation/Exceptions.h"

namespace ZEVFS {

void ThrowFileIOError(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
      throw ZEV::LocalFileAccessDeniedException();
    case ENOENT:
    case ENOTDIR:
      throw ZEV::FileNotFoundException(static_cast<unsigned long>(code));
    default:
      throw ZEV::LocalFileIOException(static_cast<unsigned long>(code));
  }
}

}  // namespace ZEVFS
