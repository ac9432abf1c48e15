/*
 * Serves reads from a byte string held in the object, with a single cursor that Read advances and
 * SeekTo moves. The cursor may lie beyond the last byte. Closing is final: it frees the bytes,
 * after which Read throws and SeekTo reports false.
 */
#include "localmodel/streams/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/Exceptions.h"

namespace ZEV {

MemoryInputStream::MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {}

bool MemoryInputStream::Read(void* buffer, size_t length, size_t& bytesRead) {
  bytesRead = 0;
  if (closed_) {
    throw LocalFileIOException(1);
  }
  if (length == 0) {
    return true;
  }
  if (position_ >= bytes_.size()) {
    return false;
  }
  // The check above keeps this subtraction from wrapping. With 10 bytes and the cursor at 8, a
  // length of 4 delivers 2.
  bytesRead = std::min(length, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, bytesRead);
  position_ += bytesRead;
  return true;
}

void MemoryInputStream::Close() {
  closed_ = true;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool MemoryInputStream::SeekTo(SeekPosition origin, std::int64_t offset) {
  if (closed_) {
    return false;
  }
  std::int64_t base = 0;
  switch (origin) {
    case kSeekFromStart:
      break;
    case kSeekFromCurrent:
      base = static_cast<std::int64_t>(position_);
      break;
    case kSeekFromEnd:
      base = static_cast<std::int64_t>(bytes_.size());
      break;
    default:
      return false;
  }
  // With 10 bytes, -10 from the end gives position 0, while -11 is refused and leaves the cursor
  // where it was.
  if (offset < -base) {
    return false;
  }
  // Past the end reads nothing more, as with a file.
  position_ = static_cast<std::size_t>(base + offset);
  return true;
}

}  // namespace ZEV
