#include "foundation/TempFileAutoDelete.h"

#include "foundation/AutoPool.h"
#include "foundation/FileSystemNative.h"
#include "foundation/FileSystemReplace.h"

namespace ZEV {

TempFileAutoDelete::~TempFileAutoDelete() {
  StackAutoPool pool;
  std::string native;
  try {
    if (ZEVFS::detail::CheckChangeablePath(path_, L"TempFileAutoDelete", native)) {
      ZEVFS::detail::RemoveQuietly(native);
    }
  } catch (...) {
    // A destructor must not throw; the logger or the conversion might.
  }
}

}  // namespace ZEV
