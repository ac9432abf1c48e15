// The service's web pages that the agent shows itself: the single-sign-on page that stands in
// for a company's identity provider.

#include <string>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string HiddenValue(const std::string& id, const std::string& value) {
  return "<input type=\"hidden\" id=\"" + id + "\" value=\"" + HtmlEscape(value) + "\">\n";
}

std::string Param(const ApiRequest& request, const char* name) {
  return request.http.has_param(name) ? request.http.get_param_value(name) : std::string();
}

std::string Page(const std::string& content) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Single sign-on</title>"
         "<style>body{font-family:sans-serif;margin:40px;}h1{color:#1a4d8f;}"
         "button{font-size:16px;padding:6px 18px;}</style></head><body>\n"
         "<h1>Tarnwick single sign-on</h1>\n" +
         content + "</body></html>\n";
}

// Like a company's identity provider: an account with single sign-on first sees a page that
// asks to go on (no assertion in it yet); going on ("confirm=1") gives the assertion with the
// address as registered. Any other address gets a status that is not 0 at once.
void SingleSignOnPage(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string email = Param(request, "email");
  const std::string registered =
      context.state.Read([&](const ServerModel& model, const BlobStore&) {
        const UserAccount* account = model.users.Find(email);
        return account != nullptr && !account->samlHash.empty() ? account->email : std::string();
      });
  const std::string assertion =
      registered.empty() ? std::string() : context.SingleSignOnAssertion(registered);
  std::string content;
  if (assertion.empty()) {
    const std::string message = "This e-mail address is not enabled for single sign-on.";
    content = "<p>" + HtmlEscape(message) + "</p>\n" + HiddenValue("samlResponse", "") +
              HiddenValue("emailAddress", email) +
              HiddenValue("samlStatusCode", std::to_string(ErrorCodes::kSamlRefused)) +
              HiddenValue("samlStatusMsg", message);
  } else if (Param(request, "confirm") != "1") {
    content = "<p>Sign in to your company account <b>" + HtmlEscape(registered) +
              "</b>?</p>\n<form method=\"get\" action=\"/web/loginSSO\">\n"
              "<input type=\"hidden\" name=\"email\" value=\"" + HtmlEscape(email) + "\">\n"
              "<input type=\"hidden\" name=\"caller\" value=\"" +
              HtmlEscape(Param(request, "caller")) + "\">\n"
              "<input type=\"hidden\" name=\"confirm\" value=\"1\">\n"
              "<button id=\"continue\" type=\"submit\">Continue</button>\n</form>\n";
  } else {
    content = "<p>Signed in as " + HtmlEscape(registered) + ".</p>\n" +
              HiddenValue("samlResponse", assertion) + HiddenValue("emailAddress", registered) +
              HiddenValue("samlStatusCode", "0") + HiddenValue("samlStatusMsg", "");
  }
  response.set_content(Page(content), "text/html; charset=utf-8");
}

}  // namespace

void RegisterWebPageRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Plain("GET", "/web/loginSSO", Access::kPublic,
               std::bind(SingleSignOnPage, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
