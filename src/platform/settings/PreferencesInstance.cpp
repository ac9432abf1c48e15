#include "foundation/IPreferences.h"
#include "platform/settings/LinuxPreferences.h"

namespace ZEV {

boost::shared_ptr<IPreferences> IPreferences::Instance() {
  // Construction touches nothing on disk, so a log line written while the
  // store is first made cannot re-enter this initialisation. Never destroyed:
  // the logger reads preferences until the very end of the process.
  static const auto* const instance = new boost::shared_ptr<IPreferences>(new LinuxPreferences());
  return *instance;
}

}  // namespace ZEV
