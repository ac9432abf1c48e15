#pragma once

#include <cstddef>

namespace ZEV {

// A source of bytes read front to back: local files, HTTP response bodies,
// upload wrappers. Owned by whoever creates it; helpers that copy or hash a
// stream borrow it and never delete it. One thread at a time uses a stream
// unless the implementation says otherwise.
class IInputStream {
 public:
  virtual ~IInputStream() = default;

  // Delivers at most `length` bytes into `buffer` and sets `bytesRead` to
  // their number. True: read again (bytesRead may be 0 while a stream is
  // still being filled). False: the end; no bytes were delivered.
  virtual bool Read(void* buffer, size_t length, size_t& bytesRead) = 0;
  // Releases the source; closing twice is harmless.
  virtual void Close() = 0;
};

}  // namespace ZEV
