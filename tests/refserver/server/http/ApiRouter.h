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
  kPublic,        // files anyone may fetch (update archives): no account, no signature
};

// What a route's request body holds.
enum class Body {
  kForm,  // form arguments ("key=value&..."); a GET's come from the query
  kRaw,   // a document (XML, JSON) read as it is; arguments come from the query
};

struct ApiRequest {
  ApiRequest(const httplib::Request& http, std::string method, std::string path)
      : http(http), method(std::move(method)), path(std::move(path)) {}

  const httplib::Request& http;
  std::string method;
  std::string path;                   // without the application context
  std::vector<std::string> captures;  // the route pattern's groups
  std::string email;                  // the account, when the route has one
  FormArgs args;                      // the query of a GET or of a raw body, else the body
  std::string body;                   // the request body as it arrived
  // A "drop" fault for this request. Streaming handlers apply it themselves and reset it;
  // otherwise the router cuts the answer after that many bytes.
  std::optional<std::uint64_t> dropAfterBytes;
  bool ignoreRange = false;  // injected: answer a ranged download with the whole file
  bool corruptBody = false;  // injected: a download's bytes arrive inverted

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
           const std::string& errorRoot = "errorResponse", Body body = Body::kForm);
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
    Body body = Body::kForm;
    bool streaming = false;  // the handler reads the body itself, bounded by its own rules
  };

  void Register(const std::string& method, const std::string& fullPattern, const Route& route,
                ApiHandler handler);
  // Admits the request and runs `handle`, turning refusals into error documents; closes the
  // connection after the answer when the body was left unread (`bodyRead` as it stands then).
  void Serve(const Route& route, ApiRequest& request, httplib::Response& response,
             const bool& bodyRead, const std::function<void()>& handle);
  // Runs the checks, cheapest first, before any byte of the body is read; false when the request
  // was answered (refused or faulted) here.
  bool Admit(const Route& route, ApiRequest& request, httplib::Response& response);
  // Refuses a body whose declared length is over the limit: 413.
  void CheckDeclaredLength(const Route& route, const ApiRequest& request) const;
  // The checks that cost next to nothing: a token the server never issued, credentials that
  // cannot be parsed. They run before the signature, whose search over past days costs far more.
  void PreAuthenticate(const Route& route, const ApiRequest& request);
  void Authenticate(const Route& route, ApiRequest& request);
  // Reads the whole body up to the limit (413 beyond it).
  std::string ReadBody(const httplib::ContentReader& reader);
  void CheckSignature(const Route& route, const ApiRequest& request);
  void Finish(const Route& route, ApiRequest& request, httplib::Response& response);
  void SendError(const ApiError& error, httplib::Response& response);

  httplib::Server& server_;
  ServerContext& context_;
};

// Cuts a prepared answer body after `bytes` bytes and then drops the connection.
void TruncateAnswer(httplib::Response& response, std::uint64_t bytes);

}  // namespace ZEVRef
