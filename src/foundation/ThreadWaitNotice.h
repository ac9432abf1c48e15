#pragma once

#include "foundation/IBeforeWait.h"

namespace ZEV {

// The IBeforeWait of the current thread. An object of this class installs one for its thread
// while it lives and then puts back the one it replaced, so scopes nest. Code that blocks on a
// server, another thread or a timer calls Announce first.
//
// Thread contract: each thread sees only what is installed on it; make and drop the object on
// one thread.
class ThreadWaitNotice {
 public:
  explicit ThreadWaitNotice(IBeforeWait* listener);
  ~ThreadWaitNotice();
  ThreadWaitNotice(const ThreadWaitNotice&) = delete;
  ThreadWaitNotice& operator=(const ThreadWaitNotice&) = delete;

  // Tells the current thread's listener, when there is one, that the thread is about to wait.
  static void Announce() noexcept;

 private:
  IBeforeWait* previous_;
};

}  // namespace ZEV
