// Sign-in: login token by password, SAML login, sign-in modes, single-sign-on token.

#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

#include "core/RandomText.h"
#include "core/Secrets.h"
#include "core/XmlDepth.h"
#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

// Answers four sign-in routes, each with a small property tree sent as XML. LoginToken and
// LoginSaml both end in context.tokens.Issue, the first for request.email, the second for the
// stored address of the account whose SAML hash matches. AuthModes only reads the model, and
// SsoToken uses no shared state at all. RegisterSignInRoutes ties each handler to its access level
// and names the element used for its answers.
constexpr std::size_t kMaxSamlBody = 64 * 1024;
constexpr int kMaxSamlDepth = 32;

// Checks no password itself: it takes request.email as it stands, so the route has to keep
// Access::kBasic.
void LoginToken(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  Tree document;
  document.put("authenticationToken.token", context.tokens.Issue(request.email));
  XmlAnswers::Send(response, document);
}

void LoginSaml(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const ApiError malformed(400, ErrorCodes::kInvalidArgument, "malformed login document",
                           "authenticationResponse");
  // The parser recurses once per level: a deeply nested document must not reach it.
  if (request.body.size() > kMaxSamlBody || !XmlDepth::Within(request.body, kMaxSamlDepth)) {
    // A body of exactly 65536 bytes still passes. A longer one is refused before the depth scan,
    // because || stops at the first true test.
    throw malformed;
  }
  std::string email;
  std::string assertion;
  try {
    std::istringstream body(request.body);
    Tree input;
    boost::property_tree::read_xml(body, input);
    // get without a default throws a ptree_error when the element is missing, so an absent field
    // gets the same 400 as broken XML.
    email = input.get<std::string>("loginSamlInput.email");
    assertion = input.get<std::string>("loginSamlInput.samlData");
  } catch (const boost::property_tree::ptree_error&) {
    throw malformed;
  }
  // Asked before the account lookup, so a refusal set for an address wins even when that address
  // has no account.
  const int refusal = context.SamlRefusal(email);
  if (refusal != 0) {
    // The service's own refusal of an assertion it cannot use (expired, not accepted): the agent
    // forgets the assertion and asks for a new one.
    throw ApiError(420, refusal, "the single sign-on assertion was refused",
                   "authenticationResponse");
  }
  // An unknown address, an account without a hash and a wrong assertion all give an empty string,
  // hence the same 401. The address is copied out, so no pointer into the model leaves Read.
  const std::string account = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserAccount* user = model.users.Find(email);
    const bool accepted =
        user != nullptr && !user->samlHash.empty() && SecretMatches(assertion, user->samlHash);
    return accepted ? user->email : std::string();
  });
  if (account.empty()) {
    throw ApiError(401, ErrorCodes::kSamlRefused, "the single sign-on assertion was refused",
                   "authenticationResponse");
  }
  Tree document;
  document.put("authenticationResponse.authToken", context.tokens.Issue(account));
  XmlAnswers::Send(response, document);
}

void AuthModes(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string email = request.args.Required("email");
  const auto modes = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserAccount* user = model.users.Find(email);
    if (user == nullptr) {
      throw ApiError(500, ErrorCodes::kNotRegistered, "This e-mail address is not registered.",
                     "userAuthModesResponse");
    }
    return UserDirectory::AuthModes(*user);
  });
  Tree list;
  for (const std::string& mode : modes) {
    // add keeps one authMode element per mode; put would overwrite the first one each time.
    list.add("authMode", mode);
  }
  Tree document;
  document.put_child("userAuthModesResponse.authModes", list);
  XmlAnswers::Send(response, document);
}

void SsoToken(ServerContext&, ApiRequest&, httplib::Response& response) {
  Tree document;
  document.put("ssoTokenResponse.ssoToken", RandomHex(16));
  XmlAnswers::Send(response, document);
}

}  // namespace

void RegisterSignInRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Api("GET", "/users/logintoken", Access::kBasic,
             std::bind(LoginToken, std::ref(context), _1, _2), "authenticationResponse");
  // Body::kRaw goes with LoginSaml parsing request.body itself.
  router.Api("POST", "/users/login-saml", Access::kNone,
             std::bind(LoginSaml, std::ref(context), _1, _2), "authenticationResponse", Body::kRaw);
  router.Api("GET", "/users/auth-modes", Access::kNone,
             std::bind(AuthModes, std::ref(context), _1, _2), "userAuthModesResponse");
  router.Api("GET", "/users/ssotoken", Access::kToken,
             std::bind(SsoToken, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
