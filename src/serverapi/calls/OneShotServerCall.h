#pragma once

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

#include "serverapi/IServerCallback.h"
#include "serverapi/ServerCallManager.h"

namespace ZEV {

class IServerCall;
class IWorkspaceSession;

// One REST request made for a caller outside the synchronisation engine, reporting its outcome
// once to a completion function: true for an answer with status 200-299, false for any other
// status and for every failure. Nothing is thrown toward the caller.
//
// A completion that reads a path the answer lacks (boost::property_tree::ptree_bad_path) is
// run a second time, with false; the completion is cleared after its run, which releases
// whatever was bound into it.
//
// Thread contract: an asynchronous call is made and started on the main thread and reports
// there (the framework's delivery); a synchronous one runs and reports on its caller's thread.
// Either way one thread at a time touches the object, so there is no lock.
class OneShotServerCall : public IServerCallback {
 public:
  typedef boost::function<void(bool)> Completion;
  using Tree = boost::property_tree::wptree;

  ~OneShotServerCall() override;
  OneShotServerCall(const OneShotServerCall&) = delete;
  OneShotServerCall& operator=(const OneShotServerCall&) = delete;

  // The kept answer (a copy of the pointer); empty when nothing was kept.
  boost::shared_ptr<Tree> Response() const { return response_; }

  // 200-299 keeps the answer when the call keeps answers and reports true; else false.
  void OnCallComplete(unsigned int httpStatus, boost::shared_ptr<Tree> response) override;
  // Keeps the refusal document when the call keeps those; reports false.
  void OnCallError(ErrorType error, unsigned int httpStatus) override;

 protected:
  explicit OneShotServerCall(boost::shared_ptr<IWorkspaceSession> session);

  template <class Call, class... Args>
  static boost::shared_ptr<Call> Create(Args&&... args) {
    boost::shared_ptr<Call> call(new Call(std::forward<Args>(args)...));
    call->self_ = call;
    return call;
  }

  // What one call sends.
  struct Request {
    ServerCallManager::CallDestination destination;
    ServerCallManager::Verb verb;
    std::wstring methodPath;
    std::wstring apiPath;
    boost::shared_ptr<Tree> arguments;
    std::vector<std::pair<std::wstring, std::wstring>> headers;
  };

  // Starts the request and returns at once. `keepCall` holds the running call in call_ (needed
  // to read a refusal document later). A call that cannot even be made reports false at once.
  void StartAsynchronous(const Request& request, bool keepCall);
  // Runs the request on this thread and reports through OnCallComplete or OnCallError;
  // failures end as the error kinds of the framework. The call is dropped once it has
  // reported, since it holds this object as its callback.
  void RunSynchronous(const Request& request);
  // The framework's call for the request, with this object as its callback.
  boost::shared_ptr<IServerCall> MakeCall(const Request& request);

  // Runs the completion with `ok` and clears it (see the class comment).
  void Complete(bool ok);

  bool keepsAnswer_ = false;
  bool keepsRefusal_ = false;
  boost::weak_ptr<OneShotServerCall> self_;
  boost::shared_ptr<IWorkspaceSession> session_;
  boost::shared_ptr<IServerCall> call_;
  Completion completion_;
  boost::shared_ptr<Tree> response_;
};

// Form text of one argument: key, "=" and the percent-encoded value.
std::wstring FormArgument(const std::wstring& key, const std::wstring& value);

}  // namespace ZEV
