#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

// The body of an HTTP response while it arrives: the request's worker thread
// appends, one reader takes bytes from the front.
//
// Thread contract: mutex_ guards every member. AddData, SetStreamingComplete
// and SetFailed are called by the worker, Read by the reader; the two meet
// only under mutex_, and the reader waits on changed_ (never polls).
class LinuxHTTPInputStream : public IInputStream {
 public:
  // How long one Read waits for data before it returns true with 0 bytes, so
  // that a reader can look at its own abort flags between waits.
  static constexpr std::chrono::milliseconds kReadWaitSlice{1000};
  // The same for a reader whose thread has an abort check (ThreadAbortCheck).
  static constexpr std::chrono::milliseconds kAbortCheckSlice{100};

  // Bytes buffered first; with none, waits up to kReadWaitSlice for more.
  // Returns true while the body may continue (bytesRead may be 0), false with
  // 0 bytes at its end. After a failed transfer, throws the failure once the
  // buffered bytes are read, so a cut body never passes for a complete one.
  // A reader whose thread's abort check answers aborted while no bytes are
  // buffered gets OperationAbortedException.
  bool Read(void* buffer, size_t length, size_t& bytesRead) override;
  void Close() override {}

  void AddData(const char* data, size_t length);
  // The body is complete; a stream already failed stays failed.
  void SetStreamingComplete();
  void SetFailed(std::exception_ptr failure);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string buffer_;
  size_t readOffset_ = 0;
  bool streaming_ = true;
  std::exception_ptr failure_;
};

}  // namespace ZEV
