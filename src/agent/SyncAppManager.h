#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "agent/SyncAppManagerCommon.h"

namespace ZEV {

// The Linux agent's application manager. It opens the what's-new window through the opener
// the window part registers; until one is registered the page is not shown (logged).
//
// Thread contract: as SyncAppManagerCommon.
class SyncAppManager : public SyncAppManagerCommon {
 public:
  // Makes and installs the process's manager; throws ApplicationException (empty text) when
  // one is installed already, which stays.
  static boost::shared_ptr<SyncAppManager> CreateAppManager();

  void ShowWhatsNewUI() override;
  void SetWhatsNewOpener(boost::function<void()> opener);

 private:
  boost::function<void()> mWhatsNewOpener;
};

}  // namespace ZEV
