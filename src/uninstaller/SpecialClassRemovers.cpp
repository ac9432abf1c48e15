/*
 * Takes back what the application left around the desktop: a bookmark, autostart entries, stored
 * secrets and an old plugin file. The steps are independent, need no order and return nothing;
 * secrets and the plugin report on standard error instead.
 */
#include "uninstaller/SpecialClassRemovers.h"

#include <iostream>

#include "foundation/TextUtils.h"
#include "platform/desktop/AutostartEntries.h"
#include "platform/desktop/GtkBookmarks.h"
#include "platform/settings/PosixFiles.h"
#include "platform/trash/SafeTrash.h"

namespace ZEV {

void SpecialClassRemovers::removePathToSidebar(const std::string& path,
                                               const std::string& bookmarksFile) {
  GtkBookmarks(bookmarksFile).RemovePath(path);
}

void SpecialClassRemovers::removePathToLoginItems(const std::string& program,
                                                  const std::string& autostartFolder) {
  AutostartEntries(autostartFolder).RemovePath(program);
}

void SpecialClassRemovers::removeKeychainStuff(const std::wstring& account,
                                               const Keychains& keychains) {
  removeAKeychainItem(account, kKeychainServiceCorporateSignOn, keychains);
  removeAKeychainItem(account, kKeychainServiceTarnwick, keychains);
}

void SpecialClassRemovers::removeAKeychainItem(const std::wstring& account,
                                               PrefKeychainServiceNameType service,
                                               const Keychains& keychains) {
  // A failed removal is reported and the loop goes on, so one keychain that refuses does not leave
  // the secret in those after it.
  for (const boost::shared_ptr<IKeychain>& keychain : keychains) {
    if (!keychain->Remove(service, account)) {
      std::cerr << "Secret of " << WideToUTF8(KeychainServiceName(service)) << " not removed from "
                << WideToUTF8(keychain->Kind()) << std::endl;
    }
  }
}

void SpecialClassRemovers::removeExtension(const std::string& file, const std::wstring& homeTrash) {
  // Having no old plugin is an ordinary case and ends without a status line.
  if (!PathExists(file)) {
    return;
  }
  const FreedesktopTrash::Result result = SafeTrash::Move(UTF8ToWide(file), homeTrash);
  // Written on success too: error 0 is followed by the path in the trash, any other value by the
  // failure message.
  std::cerr << "Move old plugin to trash status = " << result.error << " "
            << WideToUTF8(result.error == 0 ? result.trashedPath : result.message) << std::endl;
}

}  // namespace ZEV
