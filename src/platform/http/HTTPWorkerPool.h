#pragma once

#include <cstddef>
#include <functional>

namespace ZEV {

// The threads that every HTTP request's transfer runs on, made once and shared,
// so that a request costs no thread start. A transfer waits only on its
// connection and its body source, never on another transfer, so a fixed number
// of threads cannot deadlock; a transfer beyond them waits its turn in the
// queue.
//
// Thread contract: any thread may call Post. The threads live until the
// process ends.
class HTTPWorkerPool {
 public:
  static constexpr std::size_t kThreads = 16;

  // Runs task on one of the threads; the task must not throw.
  static void Post(std::function<void()> task);
};

}  // namespace ZEV
