#include "foundation/OSProcessInfo.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ZEV {

namespace {

// Every log line shows both numbers; asking the kernel for them each time
// cost two system calls per line. A forked child starts with the cached
// numbers of its parent's forking thread, so it forgets them.
std::atomic<unsigned int> gProcessId{0};
thread_local unsigned int tThreadId = 0;

void ForgetIdsInChild() {
  gProcessId.store(0, std::memory_order_relaxed);
  tThreadId = 0;
}

}  // namespace

unsigned int OSGetCurrentProcessId() {
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, ForgetIdsInChild); });
  unsigned int id = gProcessId.load(std::memory_order_relaxed);
  if (id == 0) {
    id = static_cast<unsigned int>(getpid());
    gProcessId.store(id, std::memory_order_relaxed);
  }
  return id;
}

unsigned int OSGetCurrentThreadId() {
  if (tThreadId == 0) {
    tThreadId = static_cast<unsigned int>(gettid());
  }
  return tThreadId;
}

}  // namespace ZEV
