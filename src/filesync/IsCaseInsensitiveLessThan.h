#pragma once

#include <string>

#include "foundation/TextUtils.h"

namespace ZEV {

// Orders names as the server compares them: names that differ only in letter
// case are one key. The analyses of both halves of a pass use it for their
// name indexes.
struct IsCaseInsensitiveLessThan {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CaseInsensitiveCompare(a, b) < 0;
  }
};

}  // namespace ZEV
