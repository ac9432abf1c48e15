/*
 * Offers the sidebar and the login items through one set of static methods. The named methods only
 * pick a list type; addPath, removePathFromList and findPathFromList turn the wide texts into
 * UTF-8 and pass them to the IDesktopList that ListOf makes.
 */
#include "platform/desktop/LinuxIntegrationUtils.h"

#include <iostream>
#include <memory>

#include "foundation/TextUtils.h"
#include "platform/desktop/AutostartEntries.h"
#include "platform/desktop/GtkBookmarks.h"

namespace ZEV {
namespace {

// Each call gets a new object on the list's default location, and the caller's temporary is
// destroyed when its statement ends. A list type other than kSidebar gives the autostart entries,
// so a new type needs its own branch here.
std::unique_ptr<IDesktopList> ListOf(LinuxIntegrationUtils::ListType list) {
  if (list == LinuxIntegrationUtils::kSidebar) {
    return std::make_unique<GtkBookmarks>();
  }
  return std::make_unique<AutostartEntries>();
}

}  // namespace

bool LinuxIntegrationUtils::addPathToSidebar(const std::wstring& path, const std::wstring& name) {
  return addPath(path, kSidebar, name);
}

void LinuxIntegrationUtils::removePathFromSidebarUsingName(const std::wstring& name) {
  removePathFromList(kSidebar, name);
}

bool LinuxIntegrationUtils::findPathFromSidebarUsingName(const std::wstring& name) {
  return findPathFromList(kSidebar, name);
}

bool LinuxIntegrationUtils::addPathToLoginItems(const std::wstring& path,
                                                const std::wstring& name) {
  return addPath(path, kLoginItems, name);
}

void LinuxIntegrationUtils::removePathFromLoginItemsUsingName(const std::wstring& name) {
  removePathFromList(kLoginItems, name);
}

bool LinuxIntegrationUtils::findPathFromLoginItemsUsingName(const std::wstring& name) {
  return findPathFromList(kLoginItems, name);
}

bool LinuxIntegrationUtils::addPath(const std::wstring& path, ListType list,
                                    const std::wstring& name) {
  // The path goes on unchecked: refusing relative paths and control characters is left to the
  // list.
  return ListOf(list)->Add(WideToUTF8(path), WideToUTF8(name));
}

void LinuxIntegrationUtils::removePathFromList(ListType list, const std::wstring& name) {
  ListOf(list)->Remove(WideToUTF8(name));
}

bool LinuxIntegrationUtils::findPathFromList(ListType list, const std::wstring& name) {
  return ListOf(list)->Find(WideToUTF8(name), std::cerr);
}

}  // namespace ZEV
