#pragma once

#include <cstdint>
#include <string>

#include "localmodel/streams/IFileInputStream.h"

namespace ZEV {

// Reads one local file through a POSIX descriptor. Used by one thread at a
// time (the synchronisation thread or a server call's thread); no locking.
class LinuxLocalFileInputStream : public IFileInputStream {
 public:
  // Opens the file for reading. A missing or unreadable file is logged and
  // throws LocalFileIOException(1).
  explicit LinuxLocalFileInputStream(const std::wstring& path);
  ~LinuxLocalFileInputStream() override;
  LinuxLocalFileInputStream(const LinuxLocalFileInputStream&) = delete;
  LinuxLocalFileInputStream& operator=(const LinuxLocalFileInputStream&) = delete;

  // Throws LocalFileIOException(1) on a closed stream.
  bool Read(void* buffer, size_t length, size_t& bytesRead) override;
  void Close() override;
  bool SeekTo(SeekPosition origin, std::int64_t offset) override;
  std::wstring GetFilePath() override { return path_; }

  // 0 once closed; otherwise the size of the file now at the path.
  std::uint64_t GetFileSize() const;

 private:
  int descriptor_ = -1;  // -1 once closed
  const std::wstring path_;
};

}  // namespace ZEV
