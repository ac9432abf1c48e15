#include "foundation/IPreferences.h"
#include "platform/settings/LinuxPreferences.h"

namespace ZEV {

boost::shared_ptr<IPreferences> IPreferences::Instance() {
  // Construction touches nothing on disk, so a log line written while the
  // store is first made cannot re-enter this initialisation.
  static const boost::shared_ptr<IPreferences> instance(new LinuxPreferences());
  return instance;
}

}  // namespace ZEV
