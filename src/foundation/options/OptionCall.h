#pragma once

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <utility>

#include "foundation/options/IOptionCallManager.h"

namespace ZEV {

// A one-shot synchronous server call of an option source: sends its
// request through the call manager and reports the outcome to its
// completion, once: true when the answer's status is 200-299 (the answer is
// then kept for Response()), false on any other status or failure. Nothing
// is thrown out of ExecuteCall.
//
// Thread contract: made, run and read on one thread (the option thread);
// the completion runs inside ExecuteCall on that thread.
class OptionCall {
 public:
  enum ErrorType : int {
    kConnectionError = 1,  // connection failure or time-out
    kAuthenticationError = 2,
    kOtherError = 3,
  };
  typedef boost::function<void(bool)> Completion;

  static boost::shared_ptr<OptionCall> CreateInstance(boost::shared_ptr<IOptionCallManager> calls,
                                                      const OptionRequest& request,
                                                      Completion completion);
  virtual ~OptionCall();
  OptionCall(const OptionCall&) = delete;
  OptionCall& operator=(const OptionCall&) = delete;

  void ExecuteCall();
  // The kept answer; empty unless the call succeeded.
  boost::shared_ptr<boost::property_tree::wptree> Response() const { return response_; }
  const OptionRequest& Request() const { return request_; }

  // The outcome of the framework's call. A completion that meets a missing
  // or malformed element (boost::property_tree::ptree_error) is logged as
  // "OnCallCompleteException: ..." and called again with false; any other
  // exception out of it reaches the error path.
  void OnCallComplete(unsigned status, boost::shared_ptr<boost::property_tree::wptree> tree);
  void OnCallError(ErrorType kind, unsigned status);

 protected:
  OptionCall(boost::shared_ptr<IOptionCallManager> calls, OptionRequest request,
             Completion completion);
  // Makes a call and sets the self pointer through which a running call
  // keeps itself alive: its completion may drop the owner's last reference.
  template <class Call, class... Args>
  static boost::shared_ptr<Call> Create(Args&&... args) {
    boost::shared_ptr<Call> call(new Call(std::forward<Args>(args)...));
    call->self_ = call;
    return call;
  }

 private:
  boost::weak_ptr<OptionCall> self_;
  boost::shared_ptr<IOptionCallManager> calls_;
  OptionRequest request_;
  boost::shared_ptr<IOptionServerCall> call_;
  Completion completion_;
  boost::shared_ptr<boost::property_tree::wptree> response_;
};

}  // namespace ZEV
