#include "platform/http/HTTPWorkerPool.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace ZEV {

void HTTPWorkerPool::Post(std::function<void()> task) {
  // Never destroyed: a request may still end during static destruction, and an
  // idle thread left at exit holds nothing.
  static boost::asio::thread_pool* const threads = new boost::asio::thread_pool(kThreads);
  boost::asio::post(*threads, std::move(task));
}

}  // namespace ZEV
