#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

// The body of an HTTP response while it arrives: the request's worker thread
// appends, one reader takes bytes from the front. A worker that runs ahead of
// its reader waits once kMostHeld bytes are held, so a body that arrives
// faster than its reader writes it to disk is not held whole in memory.
//
// Thread contract: mutex_ guards every member. AddData, SetStreamingComplete
// and SetFailed are called by the worker, Read by the reader; the two meet
// only under mutex_ and wait on changed_ for each other.
class LinuxHTTPInputStream : public IInputStream {
 public:
  // How long one Read waits for data before it returns true with 0 bytes, so
  // that a reader can look at its own abort flags between waits.
  static constexpr std::chrono::milliseconds kReadWaitSlice{1000};
  // The same for a reader whose thread has an abort check (ThreadAbortCheck).
  static constexpr std::chrono::milliseconds kAbortCheckSlice{100};
  // The most bytes held for a reader on another thread before the worker waits for it.
  static constexpr size_t kMostHeld = 1 << 20;
  // How often a waiting worker looks whether it should stop.
  static constexpr std::chrono::milliseconds kStopCheckSlice{100};

  // Bytes buffered first; with none, waits up to kReadWaitSlice for more.
  // Returns true while the body may continue (bytesRead may be 0), false with
  // 0 bytes at its end. After a failed transfer, throws the failure once the
  // buffered bytes are read, so a cut body never passes for a complete one.
  // A reader whose thread's abort check answers aborted while no bytes are
  // buffered gets OperationAbortedException.
  bool Read(void* buffer, size_t length, size_t& bytesRead) override;
  void Close() override {}

  // Appends a piece of the body, first waiting while `mostHeld` bytes or more are
  // held for the reader; `stop` is asked between slices of that wait. False, and
  // nothing appended, when it answered true.
  bool AddData(const char* data, size_t length, size_t mostHeld, const std::function<bool()>& stop);
  // The body is complete; a stream already failed stays failed.
  void SetStreamingComplete();
  void SetFailed(std::exception_ptr failure);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string buffer_;
  size_t readOffset_ = 0;
  bool streaming_ = true;
  bool writerWaiting_ = false;
  std::exception_ptr failure_;
};

}  // namespace ZEV
