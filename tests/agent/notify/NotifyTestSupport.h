#pragma once

// What the notification tests share: a recording UI controller behind an installed
// application manager, and a wait that keeps the Qt event loop turning.

#include <QCoreApplication>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/AppManagerBase.h"
#include "foundation/IUIController.h"
#include "support/WaitFor.h"

namespace ZEVTest {

class RecordingUIController : public ZEV::IUIController {
 public:
  void RefreshApplicationIcon() override {}
  void ShowWorkspaceRootFolder() override { calls.push_back(L"root"); }
  void ShowWorkspaceFolder(const std::wstring& path) override { calls.push_back(L"folder " + path); }
  void RevealWorkspaceFile(const std::wstring& path) override { calls.push_back(L"reveal " + path); }
  void ShowFileSystemFolder(const std::wstring& path) override { calls.push_back(L"fs " + path); }

  std::vector<std::wstring> calls;
};

// Installed as the process's application manager while it lives.
class ScopedUIAppManager {
 public:
  ScopedUIAppManager() : mManager(boost::make_shared<Manager>()) {
    mManager->ui = boost::make_shared<RecordingUIController>();
    Manager::Install(mManager);
  }
  ~ScopedUIAppManager() { Manager::Install(nullptr); }
  ScopedUIAppManager(const ScopedUIAppManager&) = delete;
  ScopedUIAppManager& operator=(const ScopedUIAppManager&) = delete;

  RecordingUIController& UI() { return *mManager->ui; }

 private:
  class Manager : public ZEV::AppManagerBase {
   public:
    static void Install(const boost::shared_ptr<ZEV::AppManagerBase>& manager) {
      mAppManagerSingletonSelf = manager;
    }
    boost::shared_ptr<ZEV::IUIController> GetUIControllerImpl() override { return ui; }
    boost::shared_ptr<RecordingUIController> ui;
  };

  boost::shared_ptr<Manager> mManager;
};

// The test main hides the session bus from every program; a program run on a bus of its own
// (dbus-run-session, ZEV_PRIVATE_SESSION_BUS set) takes it back before its first use.
inline bool UsePrivateSessionBus() {
  const char* bus = std::getenv("TARNWICK_TEST_SESSION_BUS");
  if (std::getenv("ZEV_PRIVATE_SESSION_BUS") == nullptr || bus == nullptr) {
    return false;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
  return true;
}

template <typename Condition>
bool WaitWithEvents(Condition condition) {
  return WaitFor([&] {
    QCoreApplication::processEvents();
    return condition();
  });
}

}  // namespace ZEVTest
