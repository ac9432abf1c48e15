#pragma once

#include <cstddef>

namespace ZEV {

// The decimal count a setting holds, at most `most`: `fallback` when the setting is missing or
// empty, and (with a warning in the log) when it is not a decimal number.
std::size_t ReadCountSetting(const wchar_t* key, std::size_t fallback, std::size_t most);

}  // namespace ZEV
