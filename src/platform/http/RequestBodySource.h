#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <exception>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

// Feeds a streamed request body to the connection: pulls from the source only
// as the connection asks, never more than the declared length.
//
// Thread contract: Pull and the result getters are called on the request's
// worker thread only; the cancel flag it watches is the request's.
class RequestBodySource {
 public:
  RequestBodySource(boost::shared_ptr<IInputStream> source, unsigned long long length,
                    const std::atomic<bool>& cancelled);

  // Up to capacity bytes into buffer. 0 with stop false: the body is complete.
  // stop true: the transfer must end, because the source was aborted
  // (OperationAbortedException), failed (its exception is kept) or ended
  // before the declared length (UnexpectedFileSizeException is kept).
  size_t Pull(char* buffer, size_t capacity, bool& stop);

  // Nothing has been pulled yet, so the body can be sent again from its
  // start (on another connection).
  bool AtStart() const { return delivered_ == 0 && !aborted_ && !failure_; }
  bool Aborted() const { return aborted_; }
  std::exception_ptr Failure() const { return failure_; }
  // Drops the source once the transfer no longer needs it.
  void Release() { source_.reset(); }

 private:
  boost::shared_ptr<IInputStream> source_;
  const unsigned long long length_;
  unsigned long long delivered_ = 0;
  const std::atomic<bool>& cancelled_;
  bool aborted_ = false;
  std::exception_ptr failure_;
};

}  // namespace ZEV
