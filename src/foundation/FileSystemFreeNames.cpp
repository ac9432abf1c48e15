/*
 * Picks a path that nothing occupies by probing candidates with FileExists, one at a time. Nothing
 * is created or reserved, so the answer holds only for the moment of the probe.
 * ConstructAvailableFilename puts its number before the extension and throws when it runs out,
 * while MakeSafeFileName puts it after the whole path and returns an empty string.
 */
#include "foundation/FileSystemFreeNames.h"

#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemQueries.h"

namespace ZEVFS {
namespace {

constexpr int kMaxNumberedNames = 5000;
constexpr int kMaxSafeNameNumber = 1000;

// A leading dot counts as the split point too: ".profile" has an empty base, so its first numbered
// form is " (1).profile".
void SplitName(const std::wstring& name, std::wstring& base, std::wstring& extension) {
  const size_t dot = name.rfind(L'.');
  base = dot == std::wstring::npos ? name : name.substr(0, dot);
  extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

}  // namespace

std::wstring ConstructAvailableFilename(const std::wstring& folder, const std::wstring& name,
                                        const std::wstring& tag) {
  const std::wstring path = AppendPath(folder, name);
  if (!FileExists(path)) {
    return path;
  }
  std::wstring base;
  std::wstring extension;
  SplitName(name, base, extension);
  if (!tag.empty()) {
    const std::wstring tagged = base + L" (" + tag + L")" + extension;
    const std::wstring taggedPath = AppendPath(folder, tagged);
    if (!FileExists(taggedPath)) {
      return taggedPath;
    }
    // Split again so that the numbers follow the tag: "a.txt" with tag "x" goes on to "a (x)
    // (1).txt".
    SplitName(tagged, base, extension);
  }
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const std::wstring candidate =
        AppendPath(folder, base + L" (" + std::to_wstring(number) + L")" + extension);
    if (!FileExists(candidate)) {
      return candidate;
    }
  }
  throw ZEV::ApplicationException("could not find a valid filename!");
}

std::wstring MakeSafeFileName(const std::wstring& path) {
  if (!FileExists(path)) {
    return path;
  }
  for (int number = 1; number <= kMaxSafeNameNumber; ++number) {
    const std::wstring candidate = path + L" " + std::to_wstring(number);
    if (!FileExists(candidate)) {
      return candidate;
    }
  }
  // The second number moves fastest: "1-1", "1-2" and so on to "1-1000", then "2-1".
  for (int first = 1; first <= kMaxSafeNameNumber; ++first) {
    for (int second = 1; second <= kMaxSafeNameNumber; ++second) {
      const std::wstring candidate =
          path + L" " + std::to_wstring(first) + L"-" + std::to_wstring(second);
      if (!FileExists(candidate)) {
        return candidate;
      }
    }
  }
  return std::wstring();
}

}  // namespace ZEVFS
