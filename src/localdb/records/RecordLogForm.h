#pragma once

#include <cstddef>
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
inline void AppendItem(std::wstring& out, std::wstring_view label, std::wstring_view value) {
  out.append(L" {", 2);
  out.append(label);
  out.append(L"::", 2);
  out.append(value);
  out += L'}';
}

// Room reserved for a record's one-line form (its name and IDs): enough for
// usual names, a longer one costs one more allocation.
constexpr std::size_t kLogInfoRoom = 192;

}  // namespace RecordLogForm
}  // namespace ZEV
