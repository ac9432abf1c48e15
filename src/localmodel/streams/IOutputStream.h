#pragma once

#include <cstddef>

namespace ZEV {

// A sink of bytes: the temporary file of a download, a file being written.
// Owned by its creator; one thread at a time.
class IOutputStream {
 public:
  virtual ~IOutputStream() = default;

  // Takes bytes and returns how many it took. The local file outputs take
  // the whole request or throw.
  virtual size_t Write(const void* data, size_t length) = 0;
  // Finishes the output (for a download: puts the file into place).
  virtual void Close() = 0;
  // Discards the output (for a download: deletes the temporary file).
  virtual void Abort() = 0;
};

}  // namespace ZEV
