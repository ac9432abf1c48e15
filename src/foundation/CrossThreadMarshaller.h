#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "foundation/ICrossThreadMarshaller.h"

namespace ZEV {

class IMainLoop;

// The marshaller over an IMainLoop. Every post queues the function and sends
// the loop one request; the first request to run takes the whole queue, so
// the requests after a burst find nothing to do.
//
// The queue lives in a shared block that the loop's requests reach only
// through a weak reference, and the destructor marks it dead: a request that
// runs after the marshaller has gone, or a function queued behind one that
// destroyed the marshaller, is dropped instead of reaching freed memory.
//
// Thread contract: the block's mutex guards its queue and its alive flag; it
// is held only to append, to take the queue and to test the flag, never
// while a function runs, so a function may post again. OnMainThread runs on
// the main thread only. The marshaller may be destroyed on any thread, also
// from inside one of its own functions.
class CrossThreadMarshaller : public ICrossThreadMarshaller {
 public:
  // Served by the current main loop (IMainLoop::Current()).
  CrossThreadMarshaller();
  explicit CrossThreadMarshaller(const boost::shared_ptr<IMainLoop>& loop);
  ~CrossThreadMarshaller() override;
  CrossThreadMarshaller(const CrossThreadMarshaller&) = delete;
  CrossThreadMarshaller& operator=(const CrossThreadMarshaller&) = delete;

  void CallInMainThread(boost::function<void()> fn) override;
  void InvokeLater(boost::function<void()> fn) override;

  // Runs everything queued so far, in order; called by the loop's requests.
  void OnMainThread();

 private:
  struct Queue;

  static void RunQueue(const boost::shared_ptr<Queue>& queue);
  static void MainThreadRequest(const boost::weak_ptr<Queue>& weakQueue);

  boost::shared_ptr<IMainLoop> mLoop;
  boost::shared_ptr<Queue> mQueue;
};

}  // namespace ZEV
