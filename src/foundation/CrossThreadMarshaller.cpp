#include "foundation/CrossThreadMarshaller.h"

#include <exception>
#include <utility>
#include <vector>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>

#include "foundation/Exceptions.h"
#include "foundation/IMainLoop.h"
#include "foundation/Log.h"

namespace ZEV {

struct CrossThreadMarshaller::Queue {
  boost::mutex mutex;
  std::vector<boost::function<void()>> functions;  // guarded by mutex
  bool alive = true;                               // guarded by mutex

  bool IsAlive() {
    boost::mutex::scoped_lock lock(mutex);
    return alive;
  }
};

void CrossThreadMarshaller::RunQueue(const boost::shared_ptr<Queue>& queue) {
  std::vector<boost::function<void()>> batch;
  {
    boost::mutex::scoped_lock lock(queue->mutex);
    if (!queue->alive) {
      return;
    }
    batch.swap(queue->functions);
  }
  for (const boost::function<void()>& fn : batch) {
    // A function may have destroyed the marshaller, and with it whatever the
    // rest of the batch refers to.
    if (!queue->IsAlive()) {
      return;
    }
    try {
      fn();
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, L"Caught exception OnMainThread: " << e);
    } catch (...) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, L"Caught unknown exception OnMainThread");
    }
  }
}

// The loop's request holds only a weak reference, so a marshaller that is gone
// leaves nothing behind for it to touch.
void CrossThreadMarshaller::MainThreadRequest(const boost::weak_ptr<Queue>& weakQueue) {
  if (boost::shared_ptr<Queue> queue = weakQueue.lock()) {
    RunQueue(queue);
  }
}

CrossThreadMarshaller::CrossThreadMarshaller() : CrossThreadMarshaller(IMainLoop::Current()) {}

CrossThreadMarshaller::CrossThreadMarshaller(const boost::shared_ptr<IMainLoop>& loop)
    : mLoop(loop), mQueue(boost::make_shared<Queue>()) {}

CrossThreadMarshaller::~CrossThreadMarshaller() {
  std::vector<boost::function<void()>> dropped;
  {
    boost::mutex::scoped_lock lock(mQueue->mutex);
    mQueue->alive = false;
    dropped.swap(mQueue->functions);
  }
  // The dropped functions are destroyed here, outside the lock.
}

void CrossThreadMarshaller::CallInMainThread(boost::function<void()> fn) {
  {
    boost::mutex::scoped_lock lock(mQueue->mutex);
    mQueue->functions.push_back(std::move(fn));
  }
  mLoop->Post(boost::bind(&MainThreadRequest, boost::weak_ptr<Queue>(mQueue)));
}

void CrossThreadMarshaller::InvokeLater(boost::function<void()> fn) {
  CallInMainThread(std::move(fn));
}

void CrossThreadMarshaller::OnMainThread() {
  // A copy: a function that destroys this marshaller must not take the queue
  // away from under the loop.
  const boost::shared_ptr<Queue> queue = mQueue;
  RunQueue(queue);
}

}  // namespace ZEV
