#pragma once

#include <cstdint>
#include <string>

#include "localmodel/streams/IOutputStream.h"

namespace ZEV {

// The target of a download: bytes go to a temporary file, and Close() puts
// the finished file into place through the local hierarchy. The temporary
// file survives CloseForResume() so that an interrupted download can go on
// from GetCurrentFileSize().
class ITransactionedFileOutputStream : public IOutputStream {
 public:
  // Where the next Write lands in the temporary file: the resume offset of a ranged
  // download, or 0 when a server sends the whole file again. Called while open.
  virtual void SetWriteOffset(std::uint64_t offset) = 0;

  // Bytes already in the temporary file: the offset of the next range.
  virtual std::uint64_t GetCurrentFileSize() = 0;
  // Finishes the temporary file and keeps it, without putting it into place.
  virtual void CloseForResume() = 0;
  // The final path; after a successful Close, the path the file was put at.
  virtual std::wstring GetFinalFilePath() const = 0;
  // The temporary file; read it while the stream is open.
  virtual std::wstring GetTempFilePath() const = 0;
  // The MD5 (hexadecimal) of the bytes the temporary file holds, taken while they were written
  // (bytes fetched ahead), so that the commit need not read the file again to check them. A
  // later write forgets it. Streams that check no content ignore it.
  virtual void SetTempFileContentMD5(const std::wstring& /*md5*/) {}
};

}  // namespace ZEV
