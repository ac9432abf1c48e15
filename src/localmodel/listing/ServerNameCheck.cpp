#include "localmodel/listing/ServerNameCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

namespace fs = std::filesystem;

// The path with every existing folder resolved; false when it cannot be
// expressed or resolved.
bool Resolve(const std::wstring& path, fs::path& out) {
  if (path.empty() || path[0] != L'/' || path.find(L'\0') != std::wstring::npos) {
    return false;
  }
  std::string native;
  try {
    native = WideToUTF8(path);
  } catch (const std::exception&) {
    return false;
  }
  std::error_code error;
  out = fs::weakly_canonical(fs::path(native), error);
  return !error;
}

std::vector<fs::path> Components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

// True when the path's text is the root's text followed by "/" and plain
// names (no "", "." or ".."), and every one of those names but the last is a
// real folder (not a symbolic link) or does not exist. Such a path lies below
// wherever the root resolves to: the kernel resolves the shared text the same
// way for both, and each name after it either steps into a folder below or
// names nothing yet. False means only that the full resolution must decide.
// It costs one lstat per folder below the root, where the full resolution
// asks readlink about every component of both paths; it is taken on every
// call, so a folder swapped for a symbolic link since the last call is seen.
bool IsPlainlyBelowRoot(const std::wstring& root, const std::wstring& path) {
  std::wstring rootText = root;
  while (!rootText.empty() && rootText.back() == L'/') {
    rootText.pop_back();
  }
  if (rootText.empty() || rootText[0] != L'/' || rootText.find(L'\0') != std::wstring::npos ||
      path.size() <= rootText.size() + 1 || path.compare(0, rootText.size(), rootText) != 0 ||
      path[rootText.size()] != L'/' || path.find(L'\0') != std::wstring::npos) {
    return false;
  }
  std::vector<std::wstring> names;
  size_t start = rootText.size() + 1;
  while (true) {
    const size_t slash = path.find(L'/', start);
    names.push_back(path.substr(start, slash == std::wstring::npos ? slash : slash - start));
    if (!IsSafeItemName(names.back())) {
      return false;
    }
    if (slash == std::wstring::npos) {
      break;
    }
    start = slash + 1;
  }
  std::string folder;
  std::vector<std::string> nativeNames;
  try {
    folder = WideToUTF8(rootText);
    for (const std::wstring& name : names) {
      nativeNames.push_back(WideToUTF8(name));
    }
  } catch (const std::exception&) {
    return false;  // not expressible on the disk
  }
  for (size_t i = 0; i + 1 < nativeNames.size(); ++i) {
    folder += '/';
    folder += nativeNames[i];
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
      // Nothing from here on exists: the rest is taken as it is written.
      return errno == ENOENT || errno == ENOTDIR;
    }
    if (!S_ISDIR(st.st_mode)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsSafeItemName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

void InsistSafeItemName(const std::wstring& name, const wchar_t* operation) {
  if (!IsSafeItemName(name)) {
    // The name may hold a NUL: log what stands before it, and its length.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] " << operation << L": refusing the item name '" << name.c_str() << L"' ("
                           << name.size() << L" characters): it is not exactly one path component");
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileIOException(EINVAL));
  }
}

bool IsPathInsideWorkspace(const std::wstring& root, const std::wstring& path, bool allowRoot) {
  std::wstring trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == L'/') {
    trimmed.pop_back();
  }
  const size_t slash = trimmed.rfind(L'/');
  if (slash == std::wstring::npos) {
    return false;
  }
  if (IsPlainlyBelowRoot(root, trimmed)) {
    return true;
  }
  const std::wstring parent = slash == 0 ? std::wstring(L"/") : trimmed.substr(0, slash);
  const std::wstring name = trimmed.substr(slash + 1);
  fs::path resolvedRoot;
  fs::path resolvedParent;
  if (!Resolve(root, resolvedRoot) || !Resolve(parent, resolvedParent)) {
    return false;
  }
  fs::path resolved = resolvedParent;
  if (!name.empty()) {
    if (!IsSafeItemName(name)) {
      return false;
    }
    try {
      resolved /= fs::path(WideToUTF8(name));
    } catch (const std::exception&) {
      return false;  // not expressible on the disk
    }
  }
  const std::vector<fs::path> rootParts = Components(resolvedRoot);
  const std::vector<fs::path> pathParts = Components(resolved);
  if (pathParts.size() < rootParts.size() ||
      !std::equal(rootParts.begin(), rootParts.end(), pathParts.begin())) {
    return false;
  }
  return allowRoot || pathParts.size() > rootParts.size();
}

void InsistPathInsideWorkspace(const std::wstring& root, const std::wstring& path, bool allowRoot,
                               const wchar_t* operation) {
  if (!IsPathInsideWorkspace(root, path, allowRoot)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] " << operation << L": refusing the path " << path.c_str()
                           << L": it does not lie " << (allowRoot ? L"in" : L"below")
                           << L" the workspace folder " << root);
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileIOException(EINVAL));
  }
}

}  // namespace ZEV
