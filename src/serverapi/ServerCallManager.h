#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>

namespace ZEV {

class IPendingServerCallRegistry;
class IServerCall;
class IServerCallSession;
class IServerCallback;

// The one place where server calls are made: hands each call the session and the registry
// that keeps asynchronous calls alive until they have finished on the main thread.
//
// Thread contract: CreateCall may be called from any thread; it reads only fields fixed by
// CreateInstance. The manager and the session hold each other for the life of the process.
class ServerCallManager {
 public:
  // Where a call goes and how it authenticates:
  //   2 base URL + method path, sign-in token     3 the same, no credentials
  //   4 the same, basic credentials               5 absolute URL, no arguments
  //   6 absolute URL, arguments as body for POST, PUT, DELETE, else as query
  //   7 absolute URL, arguments always as query   8 absolute URL, no arguments
  //   5 to 8 with basic credentials.
  //   9 absolute URL, no arguments, neither credentials nor request signature: a public file
  //     (an update archive) whose host must not learn the account's password.
  using CallDestination = int;
  static constexpr CallDestination kWorkspaceAPI = 2;
  static constexpr CallDestination kUnauthenticatedAPI = 3;
  static constexpr CallDestination kBasicAuthAPI = 4;
  static constexpr CallDestination kAbsoluteURL = 5;
  static constexpr CallDestination kAbsoluteURLBodyArguments = 6;
  static constexpr CallDestination kAbsoluteURLQueryArguments = 7;
  static constexpr CallDestination kAbsoluteURLNoArguments = 8;
  static constexpr CallDestination kPublicFileURL = 9;

  enum Verb : int { kGET = 0, kPOST = 1, kPUT = 2, kTRACE = 3, kDELETE = 4 };
  static const wchar_t* const VERB_STRINGS[5];

  static boost::shared_ptr<ServerCallManager> CreateInstance(
      boost::shared_ptr<IServerCallSession> session);

  // A prepared call; arguments and callback may be empty. Nothing is sent yet.
  boost::shared_ptr<IServerCall> CreateCall(
      CallDestination destination, Verb verb, const std::wstring& methodPath,
      const std::wstring& apiPath, boost::shared_ptr<boost::property_tree::wptree> arguments,
      boost::shared_ptr<IServerCallback> callback);

  boost::shared_ptr<IPendingServerCallRegistry> GetRegistry() const { return registry_; }

 private:
  ServerCallManager();
  void LoadSettings(boost::shared_ptr<IServerCallSession> session);

  boost::weak_ptr<ServerCallManager> self_;
  boost::shared_ptr<IServerCallSession> session_;
  boost::shared_ptr<IPendingServerCallRegistry> registry_;
};

}  // namespace ZEV
