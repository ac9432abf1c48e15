/*
 * Takes the last component of a path, looks in the home trash for that name and then for numbered
 * variants of it, and hands the first free one to FreedesktopTrash, which does the actual move.
 */
#include "platform/trash/SafeTrash.h"

#include <cerrno>

#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/settings/PosixFiles.h"

namespace ZEV {
namespace {

constexpr int kMaxNumber = 1000;

// Either half blocks a name: an info entry left behind without its item counts as much as the item
// itself.
bool Taken(const std::wstring& homeTrash, const std::wstring& name) {
  return PathExists(WideToUTF8(homeTrash + L"/files/" + name)) ||
         PathExists(WideToUTF8(homeTrash + L"/info/" + name + L".trashinfo"));
}

// Trailing slashes go first, so "/docs/a//" becomes "/docs/a" and yields "a" instead of an empty
// name.
std::wstring LastComponent(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') {
    path.pop_back();
  }
  const std::wstring::size_type slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring SafeTrash::HomeTrash() { return XdgFolders::DataHome() + L"/Trash"; }

std::wstring SafeTrash::FreeName(const std::wstring& name, const std::wstring& homeTrash) {
  if (!Taken(homeTrash, name)) {
    return name;
  }
  for (int number = 1; number <= kMaxNumber; ++number) {
    // The number follows the whole name, extension included: "a.txt" is tried next as "a.txt 1".
    const std::wstring candidate = name + L" " + std::to_wstring(number);
    if (!Taken(homeTrash, candidate)) {
      return candidate;
    }
  }
  return std::wstring();
}

FreedesktopTrash::Result SafeTrash::Move(const std::wstring& path, const std::wstring& homeTrash) {
  const std::wstring name = FreeName(LastComponent(path), homeTrash);
  // FreeName gives an empty string once the plain name and all 1000 numbered ones are taken.
  if (name.empty()) {
    FreedesktopTrash::Result full;
    full.error = EEXIST;
    full.message = L"No free name in the trash for " + path;
    return full;
  }
  return FreedesktopTrash::MoveToTrash(path, name, homeTrash);
}

}  // namespace ZEV
