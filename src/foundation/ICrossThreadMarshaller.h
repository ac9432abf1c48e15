#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace ZEV {

// Hands function objects from any thread to the main thread. Each owner makes
// its own marshaller and keeps it for its own life; there is no process-wide
// one.
//
// Thread contract: CallInMainThread and InvokeLater may be called on any
// thread, the main thread included; they never wait and never run the
// function inside the call. The functions of one marshaller run on the main
// thread in the order they were queued. Functions still queued when the
// marshaller is destroyed never run.
class ICrossThreadMarshaller {
 public:
  virtual ~ICrossThreadMarshaller() = default;

  virtual void CallInMainThread(boost::function<void()> fn) = 0;
  // The same as CallInMainThread.
  virtual void InvokeLater(boost::function<void()> fn) = 0;

  // A new marshaller with an empty queue, served by the current main loop
  // (IMainLoop::Current()).
  static boost::shared_ptr<ICrossThreadMarshaller> CreateInstance();
};

}  // namespace ZEV
