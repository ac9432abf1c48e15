#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ZEV {

// A value bound to one "?" of a statement: text (bound as UTF-8) or an integer.
using SQLValue = std::variant<std::wstring, std::int64_t>;
using SQLValues = std::vector<SQLValue>;

// Unsigned 64-bit sizes and times keep their bit pattern, so they read back
// exactly through the matching unsigned column reader.
inline SQLValue SQLUnsigned(std::uint64_t value) {
  return SQLValue(static_cast<std::int64_t>(value));
}
inline SQLValue SQLBool(bool value) { return SQLValue(static_cast<std::int64_t>(value ? 1 : 0)); }
inline SQLValue SQLInt(std::int64_t value) { return SQLValue(value); }

}  // namespace ZEV
