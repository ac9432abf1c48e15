#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace ZEV {

// The threads that every HTTP request's transfer runs on, shared, so that a
// request costs no thread start while requests keep coming. A transfer waits
// only on its connection and its body source, never on another transfer, so a
// bounded number of threads cannot deadlock; a transfer beyond them waits its
// turn in the queue. A thread left idle for kIdleExit ends, so an agent at rest
// (and a process shutting down) keeps none.
//
// Thread contract: any thread may call Post.
class HTTPWorkerPool {
 public:
  static constexpr std::size_t kThreads = 16;
  static constexpr std::chrono::seconds kIdleExit{2};

  // Runs task on one of the threads; the task must not throw.
  static void Post(std::function<void()> task);
};

}  // namespace ZEV
