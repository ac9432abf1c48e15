#pragma once

#include <boost/shared_ptr.hpp>
#include <stdexcept>

#include "foundation/AppManagerBase.h"

namespace ZEVTest {

// The base application manager installed as the process-wide singleton for
// the lifetime of this object, so that code reaching ZEV::AppManager() can
// run in a test. Make and drop it on the test's main thread only.
class ScopedTestAppManager {
 public:
  ScopedTestAppManager() : manager_(new Manager) {
    if (Manager::Installed()) {
      throw std::logic_error("an application manager is already installed");
    }
    Manager::Install(manager_);
  }
  ~ScopedTestAppManager() { Manager::Install(nullptr); }
  ScopedTestAppManager(const ScopedTestAppManager&) = delete;
  ScopedTestAppManager& operator=(const ScopedTestAppManager&) = delete;

  const boost::shared_ptr<ZEV::AppManagerBase>& Get() const { return manager_; }

 private:
  class Manager : public ZEV::AppManagerBase {
   public:
    static bool Installed() { return static_cast<bool>(mAppManagerSingletonSelf); }
    static void Install(const boost::shared_ptr<ZEV::AppManagerBase>& manager) {
      mAppManagerSingletonSelf = manager;
    }
  };

  boost::shared_ptr<ZEV::AppManagerBase> manager_;
};

}  // namespace ZEVTest
