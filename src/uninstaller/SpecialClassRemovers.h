#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "foundation/IKeychain.h"

namespace ZEV {

// The single removals of the uninstaller. Each leaves its item in place when it fails and
// reports nothing but a line on standard error. Main thread; no state.
class SpecialClassRemovers {
 public:
  using Keychains = std::vector<boost::shared_ptr<IKeychain>>;

  // Drops the sidebar bookmarks whose path is exactly the path; other and unreadable entries
  // stay.
  static void removePathToSidebar(const std::string& path, const std::string& bookmarksFile);
  // Drops the autostart entries that start the program, named as it is or through links;
  // other and unreadable entries stay.
  static void removePathToLoginItems(const std::string& program,
                                     const std::string& autostartFolder);
  // The account's secrets of both services, "TarnwickCorporateSignOn" first, from every
  // store.
  static void removeKeychainStuff(const std::wstring& account, const Keychains& keychains);
  static void removeAKeychainItem(const std::wstring& account, PrefKeychainServiceNameType service,
                                  const Keychains& keychains);
  // Moves the file manager extension to the trash under a free name.
  static void removeExtension(const std::string& file, const std::wstring& homeTrash);
};

}  // namespace ZEV
