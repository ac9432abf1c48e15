#pragma once

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "serverapi/IServerCallback.h"

namespace ZEV {

class ILoginSession;
class IServerCall;

// The single-sign-on token call: GET /users/ssotoken with the sign-in token, run
// asynchronously so that the main thread does not wait for the server (or for a sign-in).
// One object per retrieval; the call framework keeps it until its callback has run.
//
// Thread contract: ExecuteCall and the callbacks run on the main thread.
class WsGetSSOTokenCall : public IServerCallback {
 public:
  static boost::shared_ptr<WsGetSSOTokenCall> CreateInstance(
      boost::shared_ptr<ILoginSession> session, boost::function<void(bool)> completion);

  void ExecuteCall();
  // The answer of a successful call, else empty.
  boost::shared_ptr<boost::property_tree::wptree> Response() const { return response_; }

  void OnCallComplete(unsigned int httpStatus,
                      boost::shared_ptr<boost::property_tree::wptree> response) override;
  void OnCallError(ErrorType error, unsigned int httpStatus) override;

 private:
  WsGetSSOTokenCall(boost::shared_ptr<ILoginSession> session,
                    boost::function<void(bool)> completion);
  void Complete(bool success);

  boost::weak_ptr<WsGetSSOTokenCall> self_;
  boost::shared_ptr<ILoginSession> session_;
  boost::shared_ptr<IServerCall> serverCall_;
  boost::function<void(bool)> completion_;
  boost::shared_ptr<boost::property_tree::wptree> response_;
};

}  // namespace ZEV
