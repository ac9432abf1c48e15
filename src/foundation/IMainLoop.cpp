#include "foundation/IMainLoop.h"

#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>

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

boost::shared_ptr<IMainLoop> IMainLoop::Install(const boost::shared_ptr<IMainLoop>& loop) {
  boost::mutex::scoped_lock lock(InstalledMutex());
  boost::shared_ptr<IMainLoop> previous = Installed();
  Installed() = loop;
  return previous;
}

boost::shared_ptr<IMainLoop> IMainLoop::Current() {
  boost::mutex::scoped_lock lock(InstalledMutex());
  if (!Installed()) {
    Installed() = boost::make_shared<PlainMainLoop>();
  }
  return Installed();
}

}  // namespace ZEV
