/*
 * Passes a response body from the transfer's thread to a reader through one string and a read
 * offset. AddData appends at the end and Read copies from the offset, each waiting on the same
 * condition variable. The stream ends once, through SetStreamingComplete or SetFailed, and what is
 * still buffered can be read after that.
 */
#include "platform/http/LinuxHTTPInputStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/Exceptions.h"
#include "foundation/ThreadAbortCheck.h"

namespace ZEV {

namespace {
// Consumed bytes are dropped from the front once they are this many and at
// least half the buffer, so the buffer holds what the reader has not taken.
constexpr size_t kCompactThreshold = 64 * 1024;
}  // namespace

bool LinuxHTTPInputStream::Read(void* buffer, size_t length, size_t& bytesRead) {
  bytesRead = 0;
  const boost::shared_ptr<IAbortOperationCheck> abortCheck = ThreadAbortCheck::Current();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, abortCheck ? kAbortCheckSlice : kReadWaitSlice,
                    [this] { return readOffset_ < buffer_.size() || !streaming_; });
  const size_t held = buffer_.size() - readOffset_;
  if (held > 0) {
    const size_t n = std::min(held, length);
    std::memcpy(buffer, buffer_.data() + readOffset_, n);
    readOffset_ += n;
    if (readOffset_ == buffer_.size()) {
      buffer_.clear();
      readOffset_ = 0;
    } else if (readOffset_ >= kCompactThreshold && readOffset_ * 2 >= buffer_.size()) {
      // Erasing moves the unread rest to the front, so it waits until that rest is no longer than
      // what was consumed: with 1 MiB buffered, it happens after 512 KiB are read, not after 64
      // KiB.
      buffer_.erase(0, readOffset_);
      readOffset_ = 0;
    }
    bytesRead = n;
    if (writerWaiting_) {
      changed_.notify_all();
    }
    return true;
  }
  // Reached only with an empty buffer, so the bytes that came before the failure are delivered
  // first.
  if (failure_) {
    std::rethrow_exception(failure_);
  }
  if (streaming_ && abortCheck && abortCheck->IsAborted()) {
    throw OperationAbortedException();
  }
  return streaming_;
}

bool LinuxHTTPInputStream::AddData(const char* data, size_t length, size_t mostHeld,
                                   const std::function<bool()>& stop) {
  if (length == 0) {
    return true;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The check comes before the append, so one piece may carry the buffer past mostHeld; an empty
    // buffer takes a piece of whatever size when mostHeld is above zero.
    while (buffer_.size() - readOffset_ >= mostHeld) {
      writerWaiting_ = true;
      const bool room = changed_.wait_for(lock, kStopCheckSlice,
                                          [&] { return buffer_.size() - readOffset_ < mostHeld; });
      writerWaiting_ = false;
      if (!room) {
        // Asked without the lock: the answer may take locks of the reader's own.
        lock.unlock();
        const bool stopping = stop();
        lock.lock();
        if (stopping) {
          return false;
        }
      }
    }
    buffer_.append(data, length);
  }
  changed_.notify_all();
  return true;
}

void LinuxHTTPInputStream::SetStreamingComplete() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    streaming_ = false;
  }
  changed_.notify_all();
}

void LinuxHTTPInputStream::SetFailed(std::exception_ptr failure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first failure is kept, so a later one cannot hide the cause.
    if (!failure_) {
      failure_ = failure;
    }
    streaming_ = false;
  }
  changed_.notify_all();
}

}  // namespace ZEV
