#pragma once

#include <atomic>
#include <cstdint>

#include "localmodel/streams/IProgressListener.h"

namespace ZEV {

// Ends a transfer made ahead at its next block of bytes once it was given up.
class StopOnRequest : public IProgressListener {
 public:
  explicit StopOnRequest(const std::atomic<bool>& stop) : stop_(stop) {}
  void OnProgress(std::uint64_t) override;

 private:
  const std::atomic<bool>& stop_;
};

}  // namespace ZEV
