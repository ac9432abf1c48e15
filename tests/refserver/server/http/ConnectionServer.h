#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "http/ConnectionLimits.h"

namespace ZEVRef {

// A task queue that grows a thread per waiting connection up to a limit.
// Thread contract: enqueue from the listening thread, shutdown once from the stopping thread.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads) {}
  ~ConnectionThreads() override { shutdown(); }
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  void Work();

  const std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<std::function<void()>> jobs_;  // guarded by mutex_
  std::vector<std::thread> threads_;       // guarded by mutex_
  std::size_t idle_ = 0;                   // guarded by mutex_
  bool stopping_ = false;                  // guarded by mutex_
};

// Called on a connection's thread by a handler that answers without reading the request body: the
// connection is closed after this answer instead of reading the unread body as the next request.
void CloseConnectionAfterAnswer();

// Serves each connection on a thread of its own (up to ConnectionLimits::maxConnections), so a few
// slow clients cannot hold up everyone else, and holds every client to the deadlines of
// ConnectionLimits: a client that sends its headers or body a byte every few seconds is cut off.
// Sets TCP_NODELAY on every connection (small answers must not wait for a delayed
// acknowledgement) and keeps idle connections open for the keep-alive time; Stop ends idle ones at
// once. `Base` is httplib::Server or httplib::SSLServer.
// Thread contract: as httplib::Server; each connection runs on one worker thread.
template <class Base>
class ConnectionServer : public Base {
 public:
  template <class... Args>
  explicit ConnectionServer(const ConnectionLimits& limits, Args&&... args)
      : Base(std::forward<Args>(args)...), limits_(limits) {
    const std::size_t maxThreads = limits.maxConnections;
    this->new_task_queue = [maxThreads] { return new ConnectionThreads(maxThreads); };
    this->set_tcp_nodelay(true);
  }

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace ZEVRef
