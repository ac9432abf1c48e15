#pragma once

#include <atomic>

#include "foundation/IAbortOperationCheck.h"

namespace ZEV {

// One abort flag, clear when made. Any thread may set or poll it; the flag is
// atomic, so no lock is needed.
class AbortOperationCheck : public IAbortOperationCheck {
 public:
  bool IsAborted() override { return aborted_.load(); }
  void SetAborted(bool aborted) { aborted_.store(aborted); }

 private:
  std::atomic<bool> aborted_{false};
};

}  // namespace ZEV
