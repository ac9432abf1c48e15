#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ZEV {

// One GET that an option source sends to the service, with an empty
// argument tree.
struct OptionRequest {
  // The call framework's destinations.
  enum Destination : int {
    kServiceWithToken = 2,
    kServiceWithoutAuthentication = 3,
  };

  Destination destination = kServiceWithToken;
  // The path after the API context path, with its query, e.g.
  // "/workspace/settings?type=wsLimits&type=userLimits".
  std::wstring methodPath;
  // The request signature's input: verb and path, e.g.
  // "GET/workspace/settings".
  std::wstring apiPath;
  // Extra request headers (name, value).
  std::vector<std::pair<std::wstring, std::wstring>> headers;
};

// A call made for an OptionRequest, run once.
class IOptionServerCall {
 public:
  virtual ~IOptionServerCall() = default;
  // Sends the request on the calling thread and returns the parsed answer
  // (possibly empty). Statuses 200-299 and 304 return normally; any other
  // status or failure throws the exception family as the call framework
  // maps it (AuthenticationFailedException, ServerException,
  // InternetConnectionFailure, InternetTimeout, ...).
  virtual boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall() = 0;
  // The HTTP status of the answer; 0 before one arrived.
  virtual unsigned GetHTTPStatus() = 0;
};

// What the option sources need of the session: its call manager, which
// authenticates, signs and sends their requests. The session's adapter
// prefixes the API context path to methodPath.
//
// Thread contract: called on the option thread only.
class IOptionCallManager {
 public:
  virtual ~IOptionCallManager() = default;
  // Makes the call object; sends nothing yet. May throw the exception family.
  virtual boost::shared_ptr<IOptionServerCall> CreateCall(const OptionRequest& request) = 0;
};

}  // namespace ZEV
