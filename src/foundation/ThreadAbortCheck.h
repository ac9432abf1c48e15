#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/IAbortOperationCheck.h"

namespace ZEV {

// The abort check of the work the current thread does, for waits far below that work that are
// handed no check of their own: a server call waiting for its answer or for a sign-in. An
// object of this class installs a check for its thread while it lives and then puts back the
// one it replaced, so scopes nest.
//
// Thread contract: each thread sees only the check installed on it; make and drop the object
// on one thread. The check itself may be set from any thread (IAbortOperationCheck).
class ThreadAbortCheck {
 public:
  explicit ThreadAbortCheck(boost::shared_ptr<IAbortOperationCheck> check);
  ~ThreadAbortCheck();
  ThreadAbortCheck(const ThreadAbortCheck&) = delete;
  ThreadAbortCheck& operator=(const ThreadAbortCheck&) = delete;

  // The check installed on the current thread; empty when there is none.
  static boost::shared_ptr<IAbortOperationCheck> Current();
  // Whether the current thread's check answers aborted; false without one.
  static bool CurrentIsAborted();

 private:
  boost::shared_ptr<IAbortOperationCheck> previous_;
};

}  // namespace ZEV
