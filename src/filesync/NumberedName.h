#pragma once

#include <string>

namespace ZEV {

// "stem (n).ext": the name a conflict copy of an item takes beside the item
// that keeps `name`. A leading dot does not start an extension.
inline std::wstring NumberedName(const std::wstring& name, unsigned int n) {
  const std::wstring::size_type dot = name.rfind(L'.');
  const bool hasExtension = dot != std::wstring::npos && dot != 0;
  const std::wstring stem = hasExtension ? name.substr(0, dot) : name;
  const std::wstring extension = hasExtension ? name.substr(dot) : std::wstring();
  return stem + L" (" + std::to_wstring(n) + L")" + extension;
}

}  // namespace ZEV
