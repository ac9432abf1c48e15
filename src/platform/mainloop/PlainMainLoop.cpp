/*
 * Runs posted functions on the thread that drives the loop: Post fills a shared queue and wakes a
 * waiter, and the driving methods pass their held lock to RunTurn, which takes the whole queue and
 * runs it unlocked.
 */
#include "platform/mainloop/PlainMainLoop.h"

#include <exception>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

void PlainMainLoop::Post(const boost::function<void()>& fn) {
  {
    boost::mutex::scoped_lock lock(mMutex);
    mQueue.push_back(fn);
  }
  mWakeUp.notify_one();
}

size_t PlainMainLoop::RunPending() {
  boost::mutex::scoped_lock lock(mMutex);
  return RunTurn(lock);
}

size_t PlainMainLoop::RunOnce(boost::posix_time::time_duration timeout) {
  boost::mutex::scoped_lock lock(mMutex);
  // An absolute deadline, so repeated or spurious wake-ups do not lengthen the wait.
  const boost::system_time deadline = boost::get_system_time() + timeout;
  while (mQueue.empty()) {
    if (!mWakeUp.timed_wait(lock, deadline)) {
      break;
    }
  }
  return RunTurn(lock);
}

void PlainMainLoop::Run() {
  boost::mutex::scoped_lock lock(mMutex);
  while (!mQuit) {
    if (mQueue.empty()) {
      mWakeUp.wait(lock);
      // Back to the loop condition, because the wake-up may have come from Quit or from nothing at
      // all.
      continue;
    }
    RunTurn(lock);
  }
  // Cleared on the way out so that the loop can be run again.
  mQuit = false;
}

void PlainMainLoop::Quit() {
  {
    boost::mutex::scoped_lock lock(mMutex);
    mQuit = true;
  }
  mWakeUp.notify_all();
}

size_t PlainMainLoop::RunTurn(boost::mutex::scoped_lock& lock) {
  std::deque<boost::function<void()>> turn;
  turn.swap(mQueue);
  lock.unlock();
  // The event loop of a desktop program survives a failing handler; so does
  // this one. The marshaller catches its own functions' failures first.
  for (const boost::function<void()>& fn : turn) {
    RunGuarded(fn);
  }
  // Callers expect the lock held again; Run reads mQuit and mQueue next.
  lock.lock();
  return turn.size();
}

}  // namespace ZEV
