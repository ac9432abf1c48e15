/*
 * Installs the process's single application manager and opens the what's-new window through a
 * callback supplied after construction.
 */
#include "agent/SyncAppManager.h"

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

boost::shared_ptr<SyncAppManager> SyncAppManager::CreateAppManager() {
  // Checking before construction means a second call throws without building another manager or
  // replacing the installed one.
  if (mAppManagerSingletonSelf) {
    throw ApplicationException();
  }
  const boost::shared_ptr<SyncAppManager> manager = boost::make_shared<SyncAppManager>();
  mAppManagerSingletonSelf = manager;
  return manager;
}

void SyncAppManager::ShowWhatsNewUI() {
  if (!mWhatsNewOpener) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kApplication,
                 L"SyncAppManager::ShowWhatsNewUI: no what's-new window in this agent");
    return;
  }
  mWhatsNewOpener();
}

void SyncAppManager::SetWhatsNewOpener(boost::function<void()> opener) {
  mWhatsNewOpener = std::move(opener);
}

}  // namespace ZEV
