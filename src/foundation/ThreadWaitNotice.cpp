#include "foundation/ThreadWaitNotice.h"

namespace ZEV {

namespace {

thread_local IBeforeWait* t_listener = nullptr;

}  // namespace

ThreadWaitNotice::ThreadWaitNotice(IBeforeWait* listener) : previous_(t_listener) {
  t_listener = listener;
}

ThreadWaitNotice::~ThreadWaitNotice() { t_listener = previous_; }

void ThreadWaitNotice::Announce() noexcept {
  if (t_listener != nullptr) {
    t_listener->BeforeWait();
  }
}

}  // namespace ZEV
