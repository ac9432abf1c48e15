// The fault endpoint below "/_test", for loopback peers only: the same controls that tests have
// in-process.

#include <stdexcept>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"
#include "model/Sharing.h"

namespace ZEVRef {
namespace {

// Reads an optional signed number; an absent key gives the fallback. The sign is cut off before
// ToUnsigned sees the digits and is put back at the end: "-90" is read as 90 and returned as -90.
std::int64_t Number(const ApiRequest& request, const char* key, std::int64_t fallback) {
  const auto text = request.args.Get(key);
  if (!text) {
    return fallback;
  }
  const bool negative = !text->empty() && (*text)[0] == '-';
  const std::uint64_t value = FormArgs::ToUnsigned(negative ? text->substr(1) : *text, key);
  // Tested while still unsigned, so that neither the cast nor the negation can overflow. The
  // smallest 64-bit number is therefore refused, as its magnitude is INT64_MAX + 1.
  if (value > static_cast<std::uint64_t>(INT64_MAX)) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, std::string("out of range: ") + key);
  }
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

// The answer of the handlers here that report a single text.
void Reply(httplib::Response& response, const std::string& what) {
  Tree document;
  document.put("testResponse.result", what);
  XmlAnswers::Send(response, document);
}

// Maps the arguments onto one rule and hands it to the injector, whose returned text becomes the
// reply. Only `kind` is required; the other fields have defaults and are filled in whatever the
// kind is.
void AddFault(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const auto kind = FaultInjector::KindFromText(request.args.Required("kind"));
  if (!kind) {
    throw ApiError(
        400, ErrorCodes::kInvalidArgument,
        "kind must be delay, drop, status, answer, transfer-dead, ignore-range or corrupt");
  }
  FaultInjector::Rule rule;
  rule.kind = *kind;
  rule.pathPrefix = request.args.Get("path").value_or("");
  rule.method = request.args.Get("method").value_or("");
  rule.status = static_cast<int>(Number(request, "status", 500));
  rule.delayMs = Number(request, "delayMs", 0);
  // Negative values become 0 before the cast, which would turn -1 into the largest 64-bit number.
  rule.bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Number(request, "bytes", 0)));
  // Capped before it is narrowed: 3000000000 becomes 2147483647 and does not wrap.
  rule.count = static_cast<int>(std::min<std::int64_t>(Number(request, "count", 0), INT32_MAX));
  rule.seconds = Number(request, "seconds", 0);
  rule.body = request.args.Get("body").value_or("");
  rule.errorCode = request.args.Get("errorCode");
  // errorCode stays optional in the rule, so that "not given" differs from an empty text. The two
  // messages are read only beside it.
  if (rule.errorCode) {
    rule.message = request.args.Get("message").value_or("");
    rule.sysMessage = request.args.Get("sysMessage").value_or("");
  }
  try {
    Reply(response, context.faults.Add(rule));
  } catch (const std::invalid_argument& e) {
    // A rule that the injector refuses is the caller's mistake, so it is answered as 400 with the
    // injector's own words.
    throw ApiError(400, ErrorCodes::kInvalidArgument, e.what());
  }
}

// Sends one `fault` element for each line of Describe; with no lines, `faults` is empty.
void ListFaults(ServerContext& context, ApiRequest&, httplib::Response& response) {
  Tree faults;
  for (const std::string& line : context.faults.Describe()) {
    faults.add("fault", line);
  }
  Tree document;
  document.add_child("testResponse.faults", faults);
  XmlAnswers::Send(response, document);
}

void ClearFaults(ServerContext& context, ApiRequest&, httplib::Response& response) {
  context.faults.Clear();
  // The offset lives in the clock, not among the injector's rules, so it has to be cleared
  // separately or the clock would stay shifted.
  context.clock.ClearOffset();
  Reply(response, "cleared");
}

void ExpireTokens(ServerContext& context, ApiRequest&, httplib::Response& response) {
  context.tokens.ExpireAll();
  Reply(response, "expired");
}

void TokenLifetime(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  // The fallback of -1 fails the check below, which makes `seconds` required in effect; 0 is
  // accepted.
  const std::int64_t seconds = Number(request, "seconds", -1);
  if (seconds < 0) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "seconds must be 0 or more");
  }
  context.tokens.SetLifetimeSeconds(seconds);
  Reply(response, std::to_string(seconds));
}

void ClockOffset(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::int64_t offset = Number(request, "offset", 0);
  const std::int64_t seconds = Number(request, "seconds", 600);
  // Allows one second to one day, and ten years of 365 days either way. The bounds also keep the
  // clock's conversion to milliseconds far from overflow: 315360000 s become 315360000000 ms.
  if (seconds < 1 || seconds > 24 * 3600 || offset < -10LL * 365 * 86400 ||
      offset > 10LL * 365 * 86400) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "offset or seconds out of range");
  }
  context.clock.SetOffset(offset, seconds);
  Reply(response, std::to_string(offset));
}

// An absent flag means true, so a request without `on` switches the property on. Other spellings,
// such as "1", are refused.
bool Flag(const ApiRequest& request, const char* key) {
  const std::string text = request.args.Get(key).value_or("true");
  if (text != "true" && text != "false") {
    throw ApiError(400, ErrorCodes::kInvalidArgument, std::string(key) + " must be true or false");
  }
  return text == "true";
}

// The arguments and the time are read before Mutate, so a request that lacks one throws before the
// model is touched. The time comes from the server's clock and includes an offset set through
// ClockOffset.
void AcceptShare(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string email = request.args.Required("email");
  const std::string folder = request.args.Required("folder");
  const std::int64_t now = context.clock.NowSeconds();
  context.state.Mutate(
      [&](ServerModel& model, BlobStore&) { Sharing::Accept(model, email, folder, now); });
  Reply(response, "accepted");
}

void SetPublic(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string email = request.args.Required("email");
  const std::string folder = request.args.Required("folder");
  // Parsed ahead of Mutate, since Flag throws on a bad value.
  const bool on = Flag(request, "on");
  const std::int64_t now = context.clock.NowSeconds();
  context.state.Mutate(
      [&](ServerModel& model, BlobStore&) { Sharing::SetPublic(model, email, folder, on, now); });
  Reply(response, on ? "public" : "not public");
}

// Follows the steps of SetPublic, with a `file` argument in place of `folder`.
void SetEsign(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string email = request.args.Required("email");
  const std::string file = request.args.Required("file");
  const bool on = Flag(request, "on");
  const std::int64_t now = context.clock.NowSeconds();
  context.state.Mutate(
      [&](ServerModel& model, BlobStore&) { Sharing::SetEsign(model, email, file, on, now); });
  Reply(response, on ? "esign" : "no esign");
}

void CannotShare(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string folder = request.args.Required("folder");
  std::vector<int> codes;
  // `code` may be repeated, one number each. With none, an empty list is passed on and the reply
  // is "0".
  for (const std::string& text : request.args.All("code")) {
    const std::uint64_t code = FormArgs::ToUnsigned(text, "code");
    // Checked before the cast to int: 2147483647 passes, 2147483648 is refused.
    if (code > INT32_MAX) {
      throw ApiError(400, ErrorCodes::kInvalidArgument, "code out of range");
    }
    codes.push_back(static_cast<int>(code));
  }
  // Reached only when all codes were readable, so one bad code leaves the earlier setting as it
  // was.
  context.SetCannotShareReasons(folder, codes);
  Reply(response, std::to_string(codes.size()));
}

void SamlRefusal(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string email = request.args.Required("email");
  // Without `code`, kSamlRefused is taken. The check admits just that, kSamlExpired and 0, so the
  // later cast to int loses nothing.
  const std::int64_t code = Number(request, "code", ErrorCodes::kSamlRefused);
  if (code != 0 && code != ErrorCodes::kSamlRefused && code != ErrorCodes::kSamlExpired) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "code must be 16342, 6315 or 0");
  }
  context.SetSamlRefusal(email, static_cast<int>(code));
  Reply(response, std::to_string(code));
}

// Unlike the sharing handlers, this one and RestoreBackup make no Mutate call; they hand the whole
// state to `backups`.
void BackUp(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  context.backups.Take(context.state, request.args.Required("email"));
  Reply(response, "backed up");
}

void RestoreBackup(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  context.backups.Restore(context.state, request.args.Required("email"));
  Reply(response, "restored");
}

}  // namespace

// Each route names Access::kLoopbackTest, and a new one must do so too, or the test controls would
// not be limited to loopback peers. `context` is bound by reference and must outlive the router.
void RegisterFaultRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  // One path serves three methods: POST adds a rule, GET lists the rules, DELETE clears them.
  router.Plain("POST", "/_test/faults", Access::kLoopbackTest,
               std::bind(AddFault, std::ref(context), _1, _2));
  router.Plain("GET", "/_test/faults", Access::kLoopbackTest,
               std::bind(ListFaults, std::ref(context), _1, _2));
  router.Plain("DELETE", "/_test/faults", Access::kLoopbackTest,
               std::bind(ClearFaults, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/expire-tokens", Access::kLoopbackTest,
               std::bind(ExpireTokens, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/token-lifetime", Access::kLoopbackTest,
               std::bind(TokenLifetime, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/clock", Access::kLoopbackTest,
               std::bind(ClockOffset, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/accept-share", Access::kLoopbackTest,
               std::bind(AcceptShare, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/public", Access::kLoopbackTest,
               std::bind(SetPublic, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/esign", Access::kLoopbackTest,
               std::bind(SetEsign, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/cannot-share", Access::kLoopbackTest,
               std::bind(CannotShare, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/saml-refusal", Access::kLoopbackTest,
               std::bind(SamlRefusal, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/backup", Access::kLoopbackTest,
               std::bind(BackUp, std::ref(context), _1, _2));
  router.Plain("POST", "/_test/restore", Access::kLoopbackTest,
               std::bind(RestoreBackup, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
