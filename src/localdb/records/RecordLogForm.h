#pragma once

#include <string>

namespace ZEV {
namespace RecordLogForm {

// One labelled item of the record log forms: " {label::value}". Items follow
// the opening text without a separator.
inline std::wstring Item(const std::wstring& label, const std::wstring& value) {
  return L" {" + label + L"::" + value + L"}";
}

}  // namespace RecordLogForm
}  // namespace ZEV
