#pragma once

#include <string>

#include "localmodel/streams/ISeekableInputStream.h"

namespace ZEV {

// A seekable stream over one file on disk.
class IFileInputStream : public ISeekableInputStream {
 public:
  // The path of the file the stream reads.
  virtual std::wstring GetFilePath() = 0;
};

}  // namespace ZEV
