#pragma once

#include <cstdint>

namespace ZEV {

// Told how far a copy or transfer has come. Called on the copying thread;
// borrowed as a raw pointer, may be null where a caller takes one.
class IProgressListener {
 public:
  virtual ~IProgressListener() = default;

  // The cumulative number of bytes handled so far (not the last chunk's
  // size). May throw to abort the operation (OperationAbortedException once a
  // pass is aborted); the operation then cleans up and rethrows.
  virtual void OnProgress(std::uint64_t bytesSoFar) = 0;
};

}  // namespace ZEV
