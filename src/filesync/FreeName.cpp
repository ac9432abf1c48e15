#include "filesync/FreeName.h"

#include "foundation/Exceptions.h"

namespace ZEV {

std::wstring FirstFreeName(const std::wstring& name, bool splitExtension,
                           const std::function<bool(const std::wstring&)>& taken) {
  const std::wstring::size_type dot = splitExtension ? name.rfind(L'.') : std::wstring::npos;
  const bool hasExtension = dot != std::wstring::npos && dot != 0;
  const std::wstring stem = hasExtension ? name.substr(0, dot) : name;
  const std::wstring extension = hasExtension ? name.substr(dot) : std::wstring();
  // As many tries as the disk's own free-name search allows.
  for (unsigned int n = 1; n <= 5000; ++n) {
    const std::wstring candidate = stem + L" (" + std::to_wstring(n) + L")" + extension;
    if (!taken(candidate)) {
      return candidate;
    }
  }
  throw ApplicationException("could not find a valid filename!");
}

}  // namespace ZEV
