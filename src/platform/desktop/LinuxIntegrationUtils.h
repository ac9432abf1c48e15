#pragma once

#include <string>

namespace ZEV {

class IDesktopList;

// How the agent sits in the user's desktop: the workspace folder in the file manager's
// sidebar (GTK bookmarks) and the agent among the programs started at login (autostart
// entries), each added, found and removed by path and display name.
//
// Thread contract: main thread only; no state is kept between calls. Nothing is logged
// except files that cannot be read or written.
class LinuxIntegrationUtils {
 public:
  enum ListType { kSidebar, kLoginItems };

  // False when the path or name was refused (control character, relative path) or the list
  // could not be written.
  static bool addPathToSidebar(const std::wstring& path, const std::wstring& name);
  static void removePathFromSidebarUsingName(const std::wstring& name);
  static bool findPathFromSidebarUsingName(const std::wstring& name);
  static bool addPathToLoginItems(const std::wstring& path, const std::wstring& name);
  static void removePathFromLoginItemsUsingName(const std::wstring& name);
  static bool findPathFromLoginItemsUsingName(const std::wstring& name);

  static bool addPath(const std::wstring& path, ListType list, const std::wstring& name);
  static void removePathFromList(ListType list, const std::wstring& name);
  // Writes the name of every entry it looks at to standard error, up to the first match.
  static bool findPathFromList(ListType list, const std::wstring& name);

  // The file manager extension connects to the agent by itself: nothing to start here.
  static void kickstartFinderPlugin() {}
};

}  // namespace ZEV
