#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ApiError.h"
#include "http/FormArgs.h"
#include "http/ServerContext.h"

namespace ZEVRef {

// How a route admits a request: the agent picks the authentication by destination.
enum class Access {
  kToken,         // the sign-in token in "X-Auth-Token"
  kNone,          // no account
  kBasic,         // HTTP basic credentials of an account
  kTransferHost,  // the transfer host: basic credentials when sent (the batch URL is the key)
  kLoopbackTest,  // the fault endpoint: loopback peers only, no signature, no account
};

struct ApiRequest {
  ApiRequest(const httplib::Request& http, std::string method, std::string path)
      : http(http), method(std::move(method)), path(std::move(path)) {}

  const httplib::Request& http;
  std::string method;
  std::string path;                   // without the application context
  std::vector<std::string> captures;  // the route pattern's groups
  std::string email;                  // the account, when the route has one
  FormArgs args;                      // the query of a GET, the body of any other verb
  // A "drop" fault for this request. Streaming handlers apply it themselves and reset it;
  // otherwise the router cuts the answer after that many bytes.
  std::optional<std::uint64_t> dropAfterBytes;
  bool ignoreRange = false;  // injected: answer a ranged download with the whole file

  const std::string& Capture(std::size_t i) const { return captures.at(i); }
};

using ApiHandler = std::function<void(ApiRequest&, httplib::Response&)>;
using StreamingHandler =
    std::function<void(ApiRequest&, httplib::Response&, const httplib::ContentReader&)>;

// Puts the common steps around every handler: injected faults, the request signature, the
// account check, argument parsing and the error envelope for every refusal.
// Thread contract: routes are added before the server listens; the handlers it wraps run on the
// HTTP server's worker threads.
class ApiRouter {
 public:
  ApiRouter(httplib::Server& server, ServerContext& context);

  // A REST route below the application context ("/zqi" or "/v3"); `pattern` is a regular
  // expression of the rest of the path. Refusals before the handler use `errorRoot`.
  void Api(const std::string& method, const std::string& pattern, Access access, ApiHandler handler,
           const std::string& errorRoot = "errorResponse");
  // A route outside the application context (transfer host, fault endpoint).
  void Plain(const std::string& method, const std::string& pattern, Access access,
             ApiHandler handler);
  // A POST outside the application context whose body the handler reads as it arrives.
  void StreamingPost(const std::string& pattern, Access access, StreamingHandler handler);

 private:
  struct Route {
    std::string method;
    Access access;
    std::string errorRoot;
    bool underContext;
  };

  void Register(const std::string& method, const std::string& fullPattern, const Route& route,
                ApiHandler handler);
  // Runs the checks; false when the request was answered (refused or faulted) here.
  bool Admit(const Route& route, ApiRequest& request, httplib::Response& response);
  void Authenticate(const Route& route, ApiRequest& request);
  void CheckSignature(const Route& route, const ApiRequest& request);
  void Finish(const Route& route, ApiRequest& request, httplib::Response& response);
  void SendError(const ApiError& error, httplib::Response& response);

  httplib::Server& server_;
  ServerContext& context_;
};

// Cuts a prepared answer body after `bytes` bytes and then drops the connection.
void TruncateAnswer(httplib::Response& response, std::uint64_t bytes);

}  // namespace ZEVRef
