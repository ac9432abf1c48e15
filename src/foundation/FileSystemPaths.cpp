/*
 * Joins, splits and checks paths and names as text. GetFileName and GetParentPath first drop
 * trailing slashes, so "/a/b/" and "/a/b" give the same answers. ExpandTildeInPath also needs a
 * home folder, which it gets from the native helpers. The name rules share one table of disallowed
 * characters, and the functions in ZEV shorten names for display.
 */
#include "foundation/FileSystemPaths.h"

#include <cassert>
#include <cerrno>

#include "foundation/DecimalText.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemNative.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEVFS {
namespace {

// Matched by position with ReplacementCharacters: "*" is at index 4 in this table and "+" at index
// 4 in the other. Add or remove characters in both at the same index, or SanitizeFileName picks
// the wrong one or reads past the end.
const std::wstring& DisallowedCharacters() {
  static const std::wstring characters = L"/\\:?*\"<>";
  return characters;
}

const std::wstring& ReplacementCharacters() {
  static const std::wstring characters = L"----+'()";
  return characters;
}

// A path made only of slashes becomes "/", so a non-empty path never turns into an empty one:
// "/a//" gives "/a" and "///" gives "/".
std::wstring WithoutTrailingSlashes(const std::wstring& path) {
  const size_t last = path.find_last_not_of(L'/');
  if (last == std::wstring::npos) {
    return path.empty() ? path : L"/";
  }
  return path.substr(0, last + 1);
}

// Letter case folded the way the standard "C" locale does it: ASCII only.
bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t ca = a[i];
    wchar_t cb = b[i];
    if (ca >= L'A' && ca <= L'Z') {
      ca = ca - L'A' + L'a';
    }
    if (cb >= L'A' && cb <= L'Z') {
      cb = cb - L'A' + L'a';
    }
    if (ca != cb) {
      return false;
    }
  }
  return true;
}

}  // namespace

// "/a/" and "//b" give "/a/b". The leading slashes go even when the folder is empty, so an empty
// folder with "/b" gives the relative "b".
std::wstring AppendPath(const std::wstring& folder, const std::wstring& name) {
  const size_t start = name.find_first_not_of(L'/');
  const std::wstring trimmed = start == std::wstring::npos ? std::wstring() : name.substr(start);
  if (trimmed.empty() && !folder.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"AppendPath: refusing to append an empty name to folder " << folder);
    ThrowFileIOError(EINVAL);
  }
  std::wstring result = folder;
  if (!result.empty() && result.back() != L'/') {
    result += L'/';
  }
  return result + trimmed;
}

// Unlike AppendPath this accepts an empty component, which leaves the base ending in "/". Just one
// leading slash is dropped, so "x" and "//y" give "x//y".
std::wstring AppendURL(const std::wstring& base, const std::wstring& component) {
  std::wstring result = base;
  if (!result.empty() && result.back() != L'/') {
    result += L'/';
  }
  if (!component.empty() && component[0] == L'/') {
    return result + component.substr(1);
  }
  return result + component;
}

std::wstring GetFileName(const std::wstring& path) {
  const std::wstring trimmed = WithoutTrailingSlashes(path);
  // Without this case the text after the last slash would be empty for the root.
  if (trimmed == L"/") {
    return trimmed;
  }
  const size_t slash = trimmed.rfind(L'/');
  return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

std::wstring GetParentPath(const std::wstring& path) {
  const std::wstring trimmed = WithoutTrailingSlashes(path);
  const size_t slash = trimmed.rfind(L'/');
  if (slash == std::wstring::npos) {
    return std::wstring();
  }
  // The cut can leave slashes at the end: "/a//b" is cut to "/a/" and trimmed to "/a". A top-level
  // item and a bare name both end up with an empty parent.
  const std::wstring parent = WithoutTrailingSlashes(trimmed.substr(0, slash));
  if (parent.empty() || parent == L"/") {
    return std::wstring();
  }
  // Runs of "/" inside the path collapse to one, as a standardised path has.
  std::wstring result;
  for (wchar_t c : parent) {
    if (c != L'/' || result.empty() || result.back() != L'/') {
      result += c;
    }
  }
  return result;
}

std::wstring GetFileExtension(const std::wstring& path) {
  // Taking the name first keeps dots in folder names out: "/a.b/c" has no extension.
  const std::wstring name = GetFileName(path);
  const std::wstring& text = name.empty() ? path : name;
  const size_t dot = text.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1);
}

std::wstring ExpandTildeInPath(const std::wstring& path) {
  if (path.empty() || path[0] != L'~') {
    return path;
  }
  const size_t slash = path.find(L'/');
  // "~bob/x" has its slash at 4, so 3 characters are taken, "bob"; "~/x" yields an empty user,
  // which stands for the current one.
  const std::wstring user =
      path.substr(1, slash == std::wstring::npos ? std::wstring::npos : slash - 1);
  std::string nativeUser;
  if (!detail::ToNative(user, nativeUser)) {
    return path;
  }
  std::wstring home;
  const std::string nativeHome = detail::HomeOf(nativeUser);
  if (nativeHome.empty() || !detail::FromNative(nativeHome, home)) {
    return path;
  }
  const std::wstring rest = slash == std::wstring::npos ? std::wstring() : path.substr(slash);
  home = WithoutTrailingSlashes(home);
  // Joining "/" and "/x" would give "//x", so the rest is returned alone.
  if (home == L"/" && !rest.empty()) {
    return rest;
  }
  return home + rest;
}

bool SameFileName(const std::wstring& a, const std::wstring& b) {
  return ZEV::CaseInsensitiveCompare(a, b) == 0;
}

bool IsValidFileName(const std::wstring& name) {
  return name.find_first_of(DisallowedCharacters()) == std::wstring::npos;
}

// Replaces character for character, so the length stays the same, but different names can become
// equal: "a:b" and "a?b" both give "a-b".
std::wstring SanitizeFileName(const std::wstring& name) {
  const std::wstring& disallowed = DisallowedCharacters();
  const std::wstring& replacement = ReplacementCharacters();
  std::wstring result = name;
  for (wchar_t& c : result) {
    const size_t index = disallowed.find(c);
    if (index != std::wstring::npos) {
      c = replacement[index];
    }
  }
  return result;
}

// Expects a single name, since the first character is tested; a full path has to be cut down
// first, as IsSyncableFilespec does. An empty name passes.
bool IsSyncableFilename(const std::wstring& name) {
  if (!name.empty() && (name[0] == L'.' || name[0] == L'~')) {
    return false;
  }
  if (GetFileExtension(name) == L"lnk") {
    return false;
  }
  return !EqualsIgnoringAsciiCase(name, L"Desktop.ini");
}

std::wstring DeriveFileVersionID(unsigned long long first, unsigned long long second) {
  std::wstring id;
  // Room for two numbers of 20 digits, the longest a 64-bit value can have.
  id.reserve(40);
  ZEV::AppendDecimal(id, first);
  ZEV::AppendDecimal(id, second);
  return id;
}

}  // namespace ZEVFS

namespace ZEV {

namespace {
// The number 3 in the functions below is the length of this marker, so change them together.
const wchar_t* const elipses = L"...";
}

std::wstring TruncateFolderName(const std::wstring& name, unsigned int maxLength) {
  assert(maxLength > 6);
  if (name.size() < maxLength) {
    return name;
  }
  // The condition matters in builds without assert: for a limit below 3 the unsigned subtraction
  // would wrap around and keep the whole name.
  return name.substr(0, maxLength > 3 ? maxLength - 3 : 0) + elipses;
}

std::wstring TruncateFileName(const std::wstring& name, unsigned int maxLength) {
  assert(maxLength > 6);
  if (name.size() < maxLength) {
    return name;
  }
  const size_t dot = name.rfind(L'.');
  const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  // With no room left for even one character before the extension, the name
  // is cut like a folder name so that the result stays within maxLength.
  if (extension.size() + 3 >= maxLength) {
    return TruncateFolderName(name, maxLength);
  }
  // With a limit of 12, "abcdefghijkl.txt" keeps 12 - 4 - 3 = 5 characters and becomes
  // "abcde....txt", exactly 12 long. The check above also keeps this subtraction from wrapping.
  return name.substr(0, maxLength - extension.size() - 3) + elipses + extension;
}

}  // namespace ZEV
