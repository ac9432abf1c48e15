/*
 * Keeps one process-wide callback behind a mutex. Notifying copies it under the lock and calls the
 * copy after release, so a handler may itself install another without deadlock, and with none
 * installed nothing happens.
 */
#include "serverapi/AuthenticationLoopingHook.h"

#include <mutex>

namespace ZEV {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by HandlerMutex().
boost::function<void()>& Handler() {
  static boost::function<void()> handler;
  return handler;
}

}  // namespace

void SetAuthenticationLoopingHandler(boost::function<void()> handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
}

void NotifyAuthenticationLooping() {
  boost::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    handler();
  }
}

}  // namespace ZEV
