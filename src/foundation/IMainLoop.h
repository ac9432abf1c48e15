#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace ZEV {

// The loop of the main thread: the thread that runs the user interface and
// every function handed over with the cross-thread marshaller. The agent
// installs its event loop; tests and headless runs use PlainMainLoop.
//
// Thread contract: Post() may be called on any thread, the main thread
// included; Install() and Current() are safe on any thread.
class IMainLoop {
 public:
  virtual ~IMainLoop() = default;

  // Queues fn to run on the main thread on a later turn of the loop and
  // returns at once; fn never runs inside the call. Functions posted by one
  // thread run in the order posted.
  virtual void Post(const boost::function<void()>& fn) = 0;

  // Makes loop the process's main loop and returns the previous one (empty
  // when none was installed). An empty loop uninstalls.
  static boost::shared_ptr<IMainLoop> Install(const boost::shared_ptr<IMainLoop>& loop);

  // Runs one posted function as every loop does: a failure is logged, never passed on, so
  // that one failing function does not end the loop.
  static void RunGuarded(const boost::function<void()>& fn);

  // The installed loop. When none is installed, a PlainMainLoop is made,
  // installed and returned, so a headless process that drives it still works.
  static boost::shared_ptr<IMainLoop> Current();
};

}  // namespace ZEV
