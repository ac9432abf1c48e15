#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "localmodel/streams/ISeekableInputStream.h"

namespace ZEV {

// Bytes held in memory, read as a file would be: a small upload read at once, so that every
// attempt to send it (a retry reads again from an earlier offset) sends the one version that was
// checked. Used by one thread at a time.
class MemoryInputStream : public ISeekableInputStream {
 public:
  explicit MemoryInputStream(std::string bytes);

  // Throws LocalFileIOException(1) on a closed stream.
  bool Read(void* buffer, size_t length, size_t& bytesRead) override;
  void Close() override;
  bool SeekTo(SeekPosition origin, std::int64_t offset) override;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

}  // namespace ZEV
