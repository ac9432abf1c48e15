#pragma once

// Removes a temporary item when a scope ends, on normal exit and during
// exception unwinding alike.

#include <string>

namespace ZEV {

class TempFileAutoDelete {
 public:
  explicit TempFileAutoDelete(const std::wstring& path) : path_(path) {}
  // Removes whatever is at the path, a file or a whole tree; every failure,
  // nothing at the path included, is ignored. A relative or empty path is
  // left alone.
  ~TempFileAutoDelete();
  TempFileAutoDelete(const TempFileAutoDelete&) = delete;
  TempFileAutoDelete& operator=(const TempFileAutoDelete&) = delete;

 private:
  std::wstring path_;
};

}  // namespace ZEV
