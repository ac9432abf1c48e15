#pragma once

namespace ZEV {

// Polled by long operations, which stop by throwing OperationAbortedException
// once it answers true. Implementations must be safe to poll from any thread.
class IAbortOperationCheck {
 public:
  virtual ~IAbortOperationCheck() = default;
  virtual bool IsAborted() = 0;
};

}  // namespace ZEV
