/*
 * Keeps the one installed main loop in a static pointer that Install and Current reach under the
 * same mutex, and gives loops a guarded way to run posted functions.
 */
#include "foundation/IMainLoop.h"

#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "platform/mainloop/PlainMainLoop.h"

namespace ZEV {

namespace {

boost::mutex& InstalledMutex() {
  static boost::mutex mutex;
  return mutex;
}

// Guarded by InstalledMutex().
boost::shared_ptr<IMainLoop>& Installed() {
  static boost::shared_ptr<IMainLoop> loop;
  return loop;
}

}  // namespace

void IMainLoop::RunGuarded(const boost::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, L"Caught exception in main loop: " << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, L"Caught unknown exception in main loop");
  }
}

boost::shared_ptr<IMainLoop> IMainLoop::Install(const boost::shared_ptr<IMainLoop>& loop) {
  boost::mutex::scoped_lock lock(InstalledMutex());
  // Returning this copy keeps the old loop alive past the assignment, so its destructor cannot run
  // while the mutex is held.
  boost::shared_ptr<IMainLoop> previous = Installed();
  Installed() = loop;
  return previous;
}

boost::shared_ptr<IMainLoop> IMainLoop::Current() {
  boost::mutex::scoped_lock lock(InstalledMutex());
  // Tested and filled under one lock, so two first callers cannot make two loops.
  if (!Installed()) {
    Installed() = boost::make_shared<PlainMainLoop>();
  }
  return Installed();
}

}  // namespace ZEV
