#pragma once

#include <cstdint>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

// An input stream whose read position can be moved, so that a retried upload
// can read again from an earlier offset.
class ISeekableInputStream : public IInputStream {
 public:
  // The origin an offset counts from.
  enum SeekPosition : std::int32_t {
    kSeekFromStart = 0,
    kSeekFromCurrent = 1,
    kSeekFromEnd = 2,
  };

  // Moves the read position; false, with the position unchanged, when it
  // cannot (a closed stream, a position before the start).
  virtual bool SeekTo(SeekPosition origin, std::int64_t offset) = 0;
};

}  // namespace ZEV
