#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

namespace ZEV {

// The outcome of an asynchronous server call, delivered on the main thread: exactly one of
// the two operations, once.
class IServerCallback {
 public:
  enum ErrorType : int {
    kNetworkNotAvailable = 1,
    kAuthenticationFailed = 2,
    kCallError = 3,
  };

  virtual ~IServerCallback() = default;

  virtual void OnCallComplete(unsigned int httpStatus,
                              boost::shared_ptr<boost::property_tree::wptree> response) = 0;
  virtual void OnCallError(ErrorType error, unsigned int httpStatus) = 0;
};

}  // namespace ZEV
