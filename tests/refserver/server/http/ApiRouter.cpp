/*
 * Wraps each API handler in one fixed sequence and registers the result with the HTTP server.
 * Register and StreamingPost build a closure that makes an ApiRequest and hands it to Serve. Serve
 * lets Admit run the length check, injected faults and account checks, then runs the handler, and
 * ends with Finish for truncation, recording and logging. The body is read only after Admit has
 * said yes, so a refused upload costs no memory. Requests run in parallel on worker threads and
 * share the ServerContext, while an ApiRequest belongs to one call.
 */
#include "http/ApiRouter.h"

#include <memory>
#include <utility>

#include "core/ErrorCodes.h"
#include "core/Log.h"
#include "core/Secrets.h"
#include "http/ConnectionServer.h"
#include "http/XmlAnswers.h"
#include "session/RequestSignatureConstants.h"

namespace ZEVRef {
namespace {

// The group is non-capturing on purpose: a capturing one would shift the numbers of the route's
// own groups in ApiRequest::captures.
constexpr const char* kContextPattern = "/(?:zqi|v3)";

// Expects a numeric address. The third form is an IPv4 loopback peer as seen on an IPv6 socket. An
// empty or shorter string simply compares unequal, so it counts as remote.
bool IsLoopback(const std::string& address) {
  return address.compare(0, 4, "127.") == 0 || address == "::1" ||
         address.compare(0, 11, "::ffff:127.") == 0;
}

// The search starts at 1 to skip the leading slash: "/v3/users/7" gives "/users/7", and "/v3"
// alone gives an empty string. Faults, signatures and recorded requests all use this shortened
// path.
std::string PathWithoutContext(const std::string& path) {
  const auto slash = path.find('/', 1);
  return slash == std::string::npos ? std::string() : path.substr(slash);
}

}  // namespace

void TruncateAnswer(httplib::Response& response, std::uint64_t bytes) {
  // The provider runs after this function has returned and std::function may copy it, so the body
  // lives in a shared pointer that every copy holds.
  auto body = std::make_shared<std::string>(std::move(response.body));
  response.body.clear();
  const std::string type = response.get_header_value("Content-Type");
  // The full size is announced although less is sent, which is how the client can tell that the
  // answer was cut. With a body of 10 and a limit of 4, the first call writes 4 bytes and the
  // next, at offset 4, returns false. A limit at or above the body size lets the whole answer
  // through.
  response.set_content_provider(
      body->size(), type.empty() ? "application/octet-stream" : type,
      [body, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (offset >= bytes) {
          return false;  // drops the connection mid-answer
        }
        // The check above guarantees offset < bytes, so the unsigned subtraction cannot wrap.
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes - offset));
        sink.write(body->data() + offset, count);
        return true;
      });
}

ApiRouter::ApiRouter(httplib::Server& server, ServerContext& context)
    : server_(server), context_(context) {
  // Serve already handles ApiError and std::exception. This catches what escapes it, such as an
  // exception of another type or one thrown in Finish. It captures this, so the router must live
  // as long as the server handles requests.
  server_.set_exception_handler(
      [this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        SendError(ApiError(500, ErrorCodes::kInvalidArgument, "internal error"), response);
      });
}

void ApiRouter::Api(const std::string& method, const std::string& pattern, Access access,
                    ApiHandler handler, const std::string& errorRoot, Body body) {
  Register(method, kContextPattern + pattern, Route{method, access, errorRoot, true, body},
           std::move(handler));
}

void ApiRouter::Plain(const std::string& method, const std::string& pattern, Access access,
                      ApiHandler handler) {
  Register(method, pattern, Route{method, access, "errorResponse", false}, std::move(handler));
}

namespace {

ApiRequest MakeRequest(const httplib::Request& http, const std::string& method, bool underContext) {
  // Ranges are the download's business: it reads the header itself, and the library must not cut
  // any other answer (an error document or a workspace listing).
  const_cast<httplib::Request&>(http).ranges.clear();
  // ApiRequest keeps a reference to the library's request, so it must not be stored beyond the
  // handler call.
  ApiRequest request(http, method, underContext ? PathWithoutContext(http.path) : http.path);
  // Match 0 is the whole path, so the pattern's first group becomes captures[0]. An optional group
  // that did not take part yields an empty string and keeps the later positions stable.
  for (std::size_t i = 1; i < http.matches.size(); ++i) {
    request.captures.push_back(http.matches[i]);
  }
  return request;
}

// A chunked body has no Content-Length, hence the second test. A declared length of "0" leaves
// nothing on the wire, so such a connection can be kept alive.
bool HasBody(const httplib::Request& http) {
  const std::string length = http.get_header_value("Content-Length");
  return (!length.empty() && length != "0") || http.has_header("Transfer-Encoding");
}

// An answer given without reading the body ends the connection: the unread bytes must not be
// taken for the next request, and the client learns at once that it can stop sending.
void LeaveBodyUnread(const httplib::Request& http, httplib::Response& response) {
  if (HasBody(http)) {
    response.set_header("Connection", "close");
    // The header only informs the client; this call makes the server close. It sets a flag of the
    // current thread, so it has to run on the thread that serves the connection.
    CloseConnectionAfterAnswer();
  }
}

}  // namespace

void ApiRouter::Register(const std::string& method, const std::string& fullPattern,
                         const Route& route, ApiHandler handler) {
  // The closure outlives this call and therefore holds its own copies of the route and the
  // handler.
  auto run = [this, route, handler](const httplib::Request& http, httplib::Response& response,
                                    const httplib::ContentReader* reader) {
    ApiRequest request = MakeRequest(http, route.method, route.underContext);
    // A GET route gets no reader, so there is nothing for Serve to treat as left unread.
    bool bodyRead = reader == nullptr;
    Serve(route, request, response, bodyRead, [&] {
      if (reader != nullptr) {
        request.body = ReadBody(*reader);
        // Set only once ReadBody has returned. If it throws halfway, the flag stays false and
        // Serve closes the connection, because the rest of the body may still be arriving.
        bodyRead = true;
      }
      // A raw body is a document and must not be parsed as form arguments. A POST, PUT or DELETE
      // with a form body takes its arguments from the body alone, and its query is not merged in.
      const bool fromQuery = route.method == "GET" || route.body == Body::kRaw;
      request.args = FormArgs::Parse(fromQuery ? QueryOf(http.target) : request.body);
      handler(request, response);
    });
  };
  auto withBody = [run](const httplib::Request& http, httplib::Response& response,
                        const httplib::ContentReader& reader) { run(http, response, &reader); };
  // GET uses the library's handler form without a content reader. The other verbs use the form
  // with one, which leaves the body on the connection until the closure asks for it.
  if (method == "GET") {
    server_.Get(fullPattern, [run](const httplib::Request& http, httplib::Response& response) {
      run(http, response, nullptr);
    });
  } else if (method == "POST") {
    server_.Post(fullPattern, withBody);
  } else if (method == "PUT") {
    server_.Put(fullPattern, withBody);
  } else if (method == "DELETE") {
    server_.Delete(fullPattern, withBody);
  }
}

void ApiRouter::StreamingPost(const std::string& pattern, Access access, StreamingHandler handler) {
  Route route{"POST", access, "errorResponse", false};
  // Exempts the route from the declared length check; ReadBody and its limit are not used here
  // either.
  route.streaming = true;
  server_.Post(
      pattern, [this, route, handler](const httplib::Request& http, httplib::Response& response,
                                      const httplib::ContentReader& reader) {
        ApiRequest request = MakeRequest(http, route.method, false);
        bool bodyRead = false;
        // Wraps both ways of reading, plain and multipart, to note whether the handler touched the
        // body. The flag turns true when reading starts, so the connection is closed as unread
        // only if the handler never asked for the body.
        const httplib::ContentReader tracked(
            [&](httplib::ContentReceiver receiver) {
              bodyRead = true;
              return reader(std::move(receiver));
            },
            [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
              bodyRead = true;
              return reader(std::move(header), std::move(receiver));
            });
        Serve(route, request, response, bodyRead, [&] {
          // The body belongs to the handler, so arguments can come only from the query, and
          // request.body stays empty unless the handler fills it.
          request.args = FormArgs::Parse(QueryOf(http.target));
          handler(request, response, tracked);
        });
      });
}

// bodyRead is a reference because handle changes it while this function runs; a copy would still
// hold the value from before the body was read.
void ApiRouter::Serve(const Route& route, ApiRequest& request, httplib::Response& response,
                      const bool& bodyRead, const std::function<void()>& handle) {
  try {
    if (Admit(route, request, response)) {
      handle();
    }
  } catch (const ApiError& error) {
    SendError(error, response);
  } catch (const std::exception& e) {
    // The exception's text goes to the log only; the client gets a general 500.
    LogLine(std::string("internal error: ") + e.what());
    SendError(ApiError(500, ErrorCodes::kInvalidArgument, "internal error"), response);
  }
  // Must come after the handler, when it is settled whether the body was read, and covers refusals
  // as well as handlers that failed early.
  if (!bodyRead) {
    LeaveBodyUnread(request.http, response);
  }
  Finish(route, request, response);
}

void ApiRouter::CheckDeclaredLength(const Route& route, const ApiRequest& request) const {
  const std::string length = request.http.get_header_value("Content-Length");
  // A chunked body declares no length and passes here; ReadBody counts its bytes instead.
  if (route.streaming || route.method == "GET" || length.empty()) {
    return;
  }
  // Nineteen digits always fit into 64 bits, so std::stoull cannot overflow, and the digit test
  // keeps it from throwing on text. Values such as "-5" or "12a" are refused with 413 like a
  // length that is too big.
  const bool number =
      length.size() <= 19 && length.find_first_not_of("0123456789") == std::string::npos;
  if (!number || std::stoull(length) > context_.options.maxBodyBytes) {
    throw ApiError(413, ErrorCodes::kInvalidArgument, "the request body is too large");
  }
}

std::string ApiRouter::ReadBody(const httplib::ContentReader& reader) {
  const std::uint64_t limit = context_.options.maxBodyBytes;
  std::string body;
  bool tooLarge = false;
  // The limit is inclusive: with a limit of 10 and 8 bytes held, a piece of 2 is taken and a piece
  // of 3 stops the reading before it is appended.
  const bool complete = reader([&](const char* data, std::size_t length) {
    if (body.size() + length > limit) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  // Stopping the reader also makes it report failure, so this test must come before the one for an
  // incomplete body, or an oversized body would be answered with 400.
  if (tooLarge) {
    throw ApiError(413, ErrorCodes::kInvalidArgument, "the request body is too large");
  }
  if (!complete) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "the request body did not arrive whole");
  }
  return body;
}

bool ApiRouter::Admit(const Route& route, ApiRequest& request, httplib::Response& response) {
  try {
    CheckDeclaredLength(route, request);
  } catch (const ApiError& error) {
    // Rebuilt to carry the route's own error root. This happens before the fault lookup, so an
    // oversized request is never given a fault.
    SendError(ApiError(error.HttpStatus(), error.ErrorCode(), error.what(), route.errorRoot),
              response);
    return false;
  }
  // Leaves before the fault lookup, so injected faults cannot block the endpoint that controls
  // them. The refusal is thrown and turned into a document by Serve.
  if (route.access == Access::kLoopbackTest) {
    if (!IsLoopback(request.http.remote_addr)) {
      throw ApiError(403, ErrorCodes::kInvalidArgument, "the test endpoint serves loopback only");
    }
    return true;
  }
  const FaultInjector::Actions faults = context_.faults.Take(request.method, request.path);
  // These three are only noted here and take effect later. Since Finish runs on every path, a drop
  // can also cut an injected answer or an error document.
  request.dropAfterBytes = faults.dropAfterBytes;
  request.ignoreRange = faults.ignoreRange;
  request.corruptBody = faults.corruptBody;
  if (faults.delayMs > 0) {
    const std::uint64_t held = ++context_.requestsHeld;
    std::uint64_t peak = context_.requestsHeldPeak;
    // Raises the peak without a lock. A failed exchange reloads peak: with held at 3 and peak at
    // 2, if another thread stores 5 first, the loop sees 5 and stops.
    while (held > peak && !context_.requestsHeldPeak.compare_exchange_weak(peak, held)) {
    }
    context_.SleepUnlessStopping(faults.delayMs);
    --context_.requestsHeld;
  }
  // The delay has passed by now, so it combines with any of the outcomes below. A ready answer
  // wins over an error with a code, which wins over a bare status; an error code with status 0 has
  // no effect.
  if (faults.answer) {
    response.status = 200;
    response.set_content(*faults.answer, "application/xml");
    return false;
  }
  if (faults.status != 0 && faults.errorCode) {
    Tree document = XmlAnswers::ErrorDocument(
        ApiError(faults.status, 0, faults.message, route.errorRoot, faults.sysMessage),
        context_.clock.NewTransactionId());
    // The path must begin with the root used to build the document, so that the injected code
    // lands inside it.
    document.put(route.errorRoot + ".errorCode", *faults.errorCode);
    XmlAnswers::Send(response, document, faults.status);
    return false;
  }
  if (faults.status != 0) {
    SendError(ApiError(faults.status, ErrorCodes::kInjectedFault, "injected failure"), response);
    return false;
  }
  try {
    PreAuthenticate(route, request);
    CheckSignature(route, request);
    Authenticate(route, request);
  } catch (const ApiError& error) {
    // An error with the general root is sent under the route's root; one that names another root
    // keeps it.
    SendError(ApiError(error.HttpStatus(), error.ErrorCode(), error.what(),
                       error.Root() == "errorResponse" ? route.errorRoot : error.Root()),
              response);
    return false;
  }
  return true;
}

void ApiRouter::PreAuthenticate(const Route& route, const ApiRequest& request) {
  switch (route.access) {
    case Access::kToken:
      // An expired token passes here: the signature is judged first, so the agent learns about
      // its clock before it signs in again.
      if (context_.tokens.Find(request.http.get_header_value("X-Auth-Token")).status ==
          TokenRegistry::Status::kUnknown) {
        throw ApiError(401, ErrorCodes::kTokenInvalid, "no valid sign-in token");
      }
      return;
    case Access::kBasic:
    case Access::kTransferHost: {
      const std::string header = request.http.get_header_value("Authorization");
      const bool optional = route.access == Access::kTransferHost && header.empty();
      // Only the header's form is judged here. The password hash is slow and waits until the
      // signature has passed.
      if (!optional && !ParseBasicAuthorization(header)) {
        throw ApiError(401, ErrorCodes::kBadCredentials, "wrong e-mail address or password");
      }
      return;
    }
    case Access::kNone:
    case Access::kLoopbackTest:
    case Access::kPublic:
      return;
  }
}

void ApiRouter::CheckSignature(const Route& route, const ApiRequest& request) {
  if (route.access == Access::kPublic) {
    return;  // a file host knows nothing of the API's signature
  }
  const std::string signature = request.http.get_header_value(ZEV::RequestSignature::kHeaderName);
  if (signature.empty()) {
    // request.args is filled only after admission, so the query is parsed here. One request can
    // demand a signature through it even when the server as a whole does not.
    const bool demanded = context_.enforceSignature.load() ||
                          FormArgs::Parse(QueryOf(request.http.target)).Has("requireApiSecurity");
    if (demanded) {
      throw ApiError(403, ErrorCodes::kSignatureMissing, "the request is not signed");
    }
    return;
  }
  // The agent signs the verb and the path without the application context; requests to the
  // transfer host carry an empty signed path.
  const std::string signedText =
      route.access == Access::kTransferHost ? std::string() : request.method + request.path;
  // For a GET of "/v3/users/7" the signed text is "GET/users/7"; the query is not part of it. A
  // signature that was sent is verified even where none is demanded.
  switch (context_.signature.Verify(signature, signedText, context_.clock.NowSeconds())) {
    case SignatureVerifier::Result::kValid:
      return;
    case SignatureVerifier::Result::kClockSkew:
      throw ApiError(403, ErrorCodes::kSignatureClock, "the request time is outside the window");
    case SignatureVerifier::Result::kInvalid:
      throw ApiError(403, ErrorCodes::kSignatureInvalid, "the request signature is wrong");
  }
}

void ApiRouter::Authenticate(const Route& route, ApiRequest& request) {
  switch (route.access) {
    case Access::kToken: {
      const std::string token = request.http.get_header_value("X-Auth-Token");
      const TokenRegistry::Lookup lookup = context_.tokens.Find(token);
      if (lookup.status == TokenRegistry::Status::kExpired) {
        throw ApiError(401, ErrorCodes::kTokenExpired, "the sign-in token has expired");
      }
      // A token can outlive its account, so the user is looked up again. The state is read only if
      // the token itself is valid.
      const bool known = lookup.status == TokenRegistry::Status::kValid &&
                         context_.state.Read([&](const ServerModel& model, const BlobStore&) {
                           return model.users.Find(lookup.email) != nullptr;
                         });
      if (!known) {
        throw ApiError(401, ErrorCodes::kTokenInvalid, "no valid sign-in token");
      }
      request.email = lookup.email;
      return;
    }
    case Access::kBasic:
    case Access::kTransferHost: {
      const std::string header = request.http.get_header_value("Authorization");
      // Without credentials the request goes on with an empty email, which handlers of transfer
      // host routes must expect.
      if (header.empty() && route.access == Access::kTransferHost) {
        return;
      }
      const auto credentials = ParseBasicAuthorization(header);
      std::string email;
      if (credentials) {
        // The account's hash is read under the state's lock; the password is checked against it
        // outside, so that no other request waits for the slow hash.
        const auto account = context_.state.Read([&](const ServerModel& model, const BlobStore&) {
          // The strings are copied out because the pointer leads into the model, which may change
          // once the lock is released.
          const UserAccount* found = model.users.Find(credentials->user);
          return found != nullptr ? std::make_pair(found->email, found->passwordHash)
                                  : std::make_pair(std::string(), std::string());
        });
        // An unknown account comes back with an empty hash and fails here. It gets the same 401 as
        // a wrong password or an unreadable header, so the answer does not tell which it was.
        if (!account.second.empty() &&
            context_.secrets.Matches(credentials->password, account.second)) {
          email = account.first;
        }
      }
      if (email.empty()) {
        throw ApiError(401, ErrorCodes::kBadCredentials, "wrong e-mail address or password");
      }
      request.email = email;
      return;
    }
    case Access::kNone:
    case Access::kLoopbackTest:
    case Access::kPublic:
      return;
  }
}

void ApiRouter::Finish(const Route& route, ApiRequest& request, httplib::Response& response) {
  // An answer that already has a content provider has no prepared body to cut; its handler applies
  // the drop itself.
  if (request.dropAfterBytes && !response.content_provider_) {
    TruncateAnswer(response, *request.dropAfterBytes);
  }
  // Calls to the test endpoint stay out of the record, so it holds only the traffic under test.
  // The recorded body is empty if the request was refused before reading.
  if (context_.options.recordRequests && route.access != Access::kLoopbackTest) {
    context_.RecordRequest(RecordedRequest{
        request.method, request.path, QueryOf(request.http.target), request.body, response.status});
  }
  if (context_.options.logRequests) {
    LogLine(route.method + " " + request.http.path + " -> " + std::to_string(response.status));
  }
}

// Each error document gets a new transaction id, and the HTTP status is taken from the error
// itself.
void ApiRouter::SendError(const ApiError& error, httplib::Response& response) {
  XmlAnswers::Send(response, XmlAnswers::ErrorDocument(error, context_.clock.NewTransactionId()),
                   error.HttpStatus());
}

}  // namespace ZEVRef
