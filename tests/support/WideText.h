#pragma once

// Short names for the conversions between the agent's wide strings and the UTF-8 of paths and
// test data, which tests write in nearly every line that touches the disk.

#include <string>

#include "foundation/TextUtils.h"

namespace ZEVTest {

inline std::wstring W(const std::string& text) { return ZEV::UTF8ToWide(text); }
inline std::string N(const std::wstring& text) { return ZEV::WideToUTF8(text); }

}  // namespace ZEVTest
