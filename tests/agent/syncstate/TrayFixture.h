#pragma once

// A real workspace and event broadcaster (the status cache's fixture) with a plain main loop
// that the test's thread drives, and the preferences the tray listener reads and writes
// cleared before and after.

#include <functional>
#include <thread>

#include <boost/make_shared.hpp>

#include "events/StatusCacheFixture.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "platform/mainloop/PlainMainLoop.h"

namespace ZEVTest {

typedef std::function<void(ZEV::SynchronizationEventBroadcaster&)> Events;

class TrayFixture : public StatusCacheFixture {
 protected:
  TrayFixture()
      : loop_(boost::make_shared<ZEV::PlainMainLoop>()),
        previousLoop_(ZEV::IMainLoop::Install(loop_)) {
    ClearPreferences();
  }
  ~TrayFixture() override {
    ZEV::IMainLoop::Install(previousLoop_);
    ClearPreferences();
  }

  static void ClearPreferences() {
    for (const wchar_t* key :
         {ZEV::STRICT_ERROR_HANDLING, ZEV::LAST_SYNCED_TIME, ZEV::COALESCELEVEL}) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
  }

  // Raises the events on a thread of their own, as a pass does.
  void OnSyncThread(const Events& events) {
    std::thread pass([&] { events(broadcaster_); });
    pass.join();
  }

  static std::string Pref(const wchar_t* key) {
    return N(ZEV::IPreferences::Instance()->GetStringSetting(key, L"(absent)"));
  }

  boost::shared_ptr<ZEV::PlainMainLoop> loop_;
  boost::shared_ptr<ZEV::IMainLoop> previousLoop_;
};

}  // namespace ZEVTest
