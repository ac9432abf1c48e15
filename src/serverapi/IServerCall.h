#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

#include "localmodel/streams/IInputStream.h"
#include "serverapi/IResponseHandler.h"

namespace ZEV {

// One REST request as its caller sees it, made by ServerCallManager::CreateCall. It is run
// once, synchronously or asynchronously, and may send several HTTP requests during that run
// (sign-in renewal, clock correction, retries).
//
// Thread contract: one thread configures and runs the call; a call is never run twice at
// once. After a synchronous run the getters may be called from any thread.
class IServerCall {
 public:
  virtual ~IServerCall() = default;

  // Sent on every request of the call, in the order added; add them before running.
  virtual void AddHeader(const std::wstring& name, const std::wstring& value) = 0;
  virtual boost::shared_ptr<IResponseHandler> GetResponseHandler() = 0;
  virtual void SetResponseHandler(boost::shared_ptr<IResponseHandler> handler) = 0;
  // The status of the last answer; 0 when none came.
  virtual unsigned int GetHTTPStatus() = 0;
  // A header of the last answer (case-insensitive name); empty when none came.
  virtual std::wstring GetResponseHeader(const std::wstring& /*name*/) { return std::wstring(); }

  // Runs the call on this thread and returns the parsed answer; an unsuccessful answer
  // arrives as the exception of the status mapping, a transport failure as an Internet
  // exception.
  virtual boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall() = 0;
  // The same with a streamed request body, read on the transport's worker thread.
  virtual boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall(
      boost::shared_ptr<IInputStream> body, unsigned long long length) = 0;
  // Runs the call on this thread and returns the response body as it arrives; the stream
  // keeps the call alive until it is released.
  virtual boost::shared_ptr<IInputStream> ExecuteSynchronousInputStreamCall() = 0;
  // Starts the call on a thread of its own and returns at once; the callback gets the outcome
  // on the main thread.
  virtual void ExecuteAsynchronousCall() = 0;
  virtual void ExecuteAsynchronousCall(boost::shared_ptr<IInputStream> body,
                                       unsigned long long length) = 0;

  // The answer as parsed (possibly empty; also for a refused answer).
  virtual boost::shared_ptr<boost::property_tree::wptree> GetResponseData() = 0;
  // Always empty.
  virtual boost::shared_ptr<boost::property_tree::wptree> GetProgress() = 0;
  // Does nothing.
  virtual void Abort() = 0;
};

}  // namespace ZEV
