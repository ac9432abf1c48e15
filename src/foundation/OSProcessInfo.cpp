#include "foundation/OSProcessInfo.h"

#include <unistd.h>

namespace ZEV {

unsigned int OSGetCurrentProcessId() { return static_cast<unsigned int>(getpid()); }

unsigned int OSGetCurrentThreadId() { return static_cast<unsigned int>(gettid()); }

}  // namespace ZEV
