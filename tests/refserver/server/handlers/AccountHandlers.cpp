// Accounts and reports: the user record, sign-up, problem reports and usage statistics.

#include "core/Log.h"
#include "core/Secrets.h"
#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"
#include "model/Accounts.h"

namespace ZEVRef {
namespace {

constexpr std::size_t kMaxReport = 64 * 1024;           // one line of statistics
constexpr std::size_t kMaxProblemReport = 1024 * 1024;  // a problem report with its message
// Applies to each of the two lists separately.
constexpr std::size_t kKeptReports = 100;

// The document is built inside the Read callback, so the account reference is used only there and
// just the finished tree leaves it.
void UserRecord(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  XmlAnswers::Send(response, context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserAccount& account = AccountOf(model, request.email);
    Tree user;
    user.put("email", account.email);
    user.put("name", account.name);
    user.put("userAccountId", account.accountId);
    user.put("workspaceId", account.workspaceId);
    user.put("upgradable", account.upgradable ? "true" : "false");
    Tree policies;
    // The policies element is sent either way; without policies it is empty.
    if (account.hasPolicies) {
      policies.add("entry", "policy");
    }
    user.add_child("policies", policies);
    Tree document;
    document.add_child("usersA2Response.user", user);
    return document;
  }));
}

// Reads the three required arguments and checks the password before the model is touched. The
// account and its hash are then set in one Mutate call, and the clear password is not put into the
// model.
void SignUp(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string name = request.args.Required("name");
  const std::string email = request.args.Required("email");
  const std::string password = request.args.Required("password");
  // The size is in bytes: 1024 pass, 1025 do not. The error carries the same root element as the
  // answer for a successful sign-up.
  if (password.empty() || password.size() > 1024) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "the password is not usable",
                   "createUserResponse");
  }
  context.state.Mutate([&](ServerModel& model, BlobStore&) {
    // The right side of an assignment is evaluated first, so the hash is ready before the account
    // is created; if hashing throws, no account is left without a password.
    CreateAccount(model, email, name).passwordHash = HashSecret(password);
  });
  Tree document;
  document.put("createUserResponse.errorCode", ErrorCodes::kNoError);
  document.put("createUserResponse.message", "account created");
  XmlAnswers::Send(response, document);
}

// Missing fields count as empty text. The limit applies to the three sizes together: a 600 KiB log
// with a 500 KiB message makes 1100 KiB and is refused.
void ProblemReportPost(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  ProblemReport report{request.args.Get("email").value_or(""),
                       request.args.Get("message").value_or(""),
                       request.args.Get("logfile").value_or("")};
  if (report.email.size() + report.message.size() + report.logfile.size() > kMaxProblemReport) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "the report is too long");
  }
  // Reports are not kept in the data folder: nothing to write.
  context.state.MutateUnsaved([&](ServerModel& model, BlobStore&) {
    // Room is made before the new entry goes in, so the list stays at 100: the 101st report pushes
    // out the first.
    if (model.problemReports.size() >= kKeptReports) {
      model.problemReports.erase(model.problemReports.begin());
    }
    model.problemReports.push_back(report);
  });
  LogLine("problem report from " + report.email);
  Tree document;
  document.put("loggingResponse.errorCode", ErrorCodes::kNoError);
  XmlAnswers::Send(response, document);
}

// The report is one line of JSON that the server keeps as it came; it is not parsed, only
// checked to be one bounded object.
void Statistics(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string& line = request.body;
  // The size test must come first, since front() and back() need a non-empty text. "{}" is the
  // shortest line that passes.
  if (line.size() < 2 || line.size() > kMaxReport || line.front() != '{' || line.back() != '}' ||
      line.find('\n') != std::string::npos) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "expected one JSON object");
  }
  // Reports are not kept in the data folder: nothing to write.
  context.state.MutateUnsaved([&](ServerModel& model, BlobStore&) {
    if (model.statistics.size() >= kKeptReports) {
      model.statistics.erase(model.statistics.begin());
    }
    model.statistics.push_back(line);
  });
  Tree document;
  document.put("statisticsResponse.errorCode", ErrorCodes::kNoError);
  XmlAnswers::Send(response, document);
}

}  // namespace

// The handlers hold `context` by reference, so it must outlive the router they are registered
// with.
void RegisterAccountRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Api("GET", "/a2/users", Access::kToken, std::bind(UserRecord, std::ref(context), _1, _2));
  // Open to callers without a token, as someone signing up has no account yet.
  router.Api("POST", "/a2/users", Access::kNone, std::bind(SignUp, std::ref(context), _1, _2),
             "createUserResponse");
  router.Api("POST", "/system/logging", Access::kToken,
             std::bind(ProblemReportPost, std::ref(context), _1, _2));
  // Body::kRaw goes with a handler that reads request.body and not request.args.
  router.Api("POST", "/system/statistics", Access::kNone,
             std::bind(Statistics, std::ref(context), _1, _2), "errorResponse", Body::kRaw);
}

}  // namespace ZEVRef
