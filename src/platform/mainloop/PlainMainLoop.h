#pragma once

#include <deque>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "foundation/IMainLoop.h"

namespace ZEV {

// A main loop made of a queue and a condition variable, for tests and the
// headless agent. Whichever thread drives it (Run, RunPending, RunOnce) is the
// main thread; only one thread may drive it at a time.
//
// Thread contract: mMutex guards mQueue and mQuit. Post() and Quit() may be
// called on any thread. Functions run with mMutex released, so they may post
// again; what they post runs on a later turn.
class PlainMainLoop : public IMainLoop {
 public:
  PlainMainLoop() = default;
  PlainMainLoop(const PlainMainLoop&) = delete;
  PlainMainLoop& operator=(const PlainMainLoop&) = delete;

  void Post(const boost::function<void()>& fn) override;

  // Runs the functions queued at the time of the call, in order, and returns
  // how many ran. Functions they post wait for the next turn.
  size_t RunPending();

  // Waits up to timeout for something to be queued, then runs one turn as
  // RunPending does. Returns how many ran (0 after a time-out). Quit() does
  // not concern it.
  size_t RunOnce(boost::posix_time::time_duration timeout);

  // Runs turn after turn, waiting while the queue is empty, until Quit() is
  // called. A Quit() made before Run() starts ends the next Run() at once.
  // What is still queued then stays queued.
  void Run();
  void Quit();

 private:
  // One turn: takes the queue and runs it with the mutex released.
  size_t RunTurn(boost::mutex::scoped_lock& lock);

  boost::mutex mMutex;
  boost::condition_variable mWakeUp;
  std::deque<boost::function<void()>> mQueue;  // guarded by mMutex
  bool mQuit = false;                          // guarded by mMutex
};

}  // namespace ZEV
