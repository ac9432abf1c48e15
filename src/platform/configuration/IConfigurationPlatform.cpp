// The static operations of IConfiguration that depend on the platform.

#include <sys/utsname.h>

#include <mutex>

#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"

namespace ZEV {

std::wstring IConfiguration::GetLogFolderspec() {
  static std::once_flag once;
  static std::wstring folder;
  std::call_once(once, [] {
    // The logger asks for this folder, so nothing here may log or throw; a
    // path that is not UTF-8 keeps its tilde rather than becoming "".
    if (!TryUTF8ToWide(XdgFolders::StateHomeBytes() + "/Tarnwick/log/", folder)) {
      folder = L"~/.local/state/Tarnwick/log/";
    }
  });
  return folder;
}

void IConfiguration::LogPlatformInformation() {
  utsname names{};
  if (uname(&names) != 0) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSystem, L"Platform: Linux");
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSystem,
               L"Platform: " << UTF8ToWide(names.sysname) << L" " << UTF8ToWide(names.release)
                             << L" " << UTF8ToWide(names.version) << L" "
                             << UTF8ToWide(names.machine));
}

}  // namespace ZEV
