#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZEV {
namespace RecordLogForm {

// One labelled item of the record log forms: " {label::value}". Items follow
// the opening text without a separator.
//
// The forms go into the detail lines of every pass, thousands a second: they
// are appended to one text reserved up front instead of joined from
// temporary pieces.
inline std::size_t ItemLength(std::wstring_view label, std::wstring_view value) {
  return label.size() + value.size() + 5;
}

inline void AppendItem(std::wstring& out, std::wstring_view label, std::wstring_view value) {
  out.append(L" {", 2);
  out.append(label);
  out.append(L"::", 2);
  out.append(value);
  out += L'}';
}

inline std::wstring Item(std::wstring_view label, std::wstring_view value) {
  std::wstring text;
  text.reserve(ItemLength(label, value));
  AppendItem(text, label, value);
  return text;
}

}  // namespace RecordLogForm
}  // namespace ZEV
