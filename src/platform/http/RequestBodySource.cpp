#include "platform/http/RequestBodySource.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/Exceptions.h"

namespace ZEV {

namespace {
// A source still being filled answers "read again" with no bytes; it is asked
// again after this pause rather than in a tight loop.
constexpr std::chrono::milliseconds kEmptyReadPause{10};
}  // namespace

RequestBodySource::RequestBodySource(boost::shared_ptr<IInputStream> source,
                                     unsigned long long length, const std::atomic<bool>& cancelled)
    : source_(std::move(source)), length_(length), cancelled_(cancelled) {}

size_t RequestBodySource::Pull(char* buffer, size_t capacity, bool& stop) {
  stop = false;
  if (delivered_ >= length_ || !source_) {
    return 0;
  }
  const size_t wanted =
      static_cast<size_t>(std::min<unsigned long long>(capacity, length_ - delivered_));
  try {
    while (!cancelled_) {
      size_t count = 0;
      const bool more = source_->Read(buffer, wanted, count);
      count = std::min(count, wanted);
      if (count > 0) {
        delivered_ += count;
        return count;
      }
      if (!more) {
        // The server would wait for the missing bytes until the idle limit.
        failure_ = std::make_exception_ptr(UnexpectedFileSizeException(length_, delivered_));
        stop = true;
        return 0;
      }
      std::this_thread::sleep_for(kEmptyReadPause);
    }
    stop = true;
  } catch (const OperationAbortedException&) {
    aborted_ = true;
    stop = true;
  } catch (...) {
    failure_ = std::current_exception();
    stop = true;
  }
  return 0;
}

}  // namespace ZEV
