#include "foundation/Redact.h"

#include <boost/regex.hpp>

namespace ZEVLOG {

namespace {

constexpr const char* kSecretFields =
    "password|passwd|pwd|token|auth_?token|authentication_?token|access_?token|refresh_?token|id_?token|sso_?token|"
    "assertion|samlresponse|samldata|samlcert|certificate|accessid|secret|client_?secret";
constexpr const char* kSecretHeaders =
    "x-auth-token|authorization|proxy-authorization|cookie|set-cookie";
// Query parameters only: the single-sign-on link carries its token as "key".
constexpr const char* kSecretQueryOnly = "key";

template <typename Char>
std::basic_string<Char> Widen(const std::string& ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

template <typename Char>
struct Rules {
  using Regex = boost::basic_regex<Char>;
  Regex header;
  Regex query;
  Regex xml;
  Regex json;
  std::basic_string<Char> headerFormat;
  std::basic_string<Char> queryFormat;
  std::basic_string<Char> xmlFormat;
  std::basic_string<Char> jsonFormat;

  Rules() {
    const auto flags = boost::regex::perl | boost::regex::icase;
    const std::string fields = kSecretFields;
    const std::string mask = kRedactedMask;
    // "Name: value" at the start of a line; the whole value goes.
    header = Regex(Widen<Char>("(^[ \\t]*(?:" + std::string(kSecretHeaders) + "|" + fields +
                               ")[ \\t]*:[ \\t]*)[^\\r\\n]*"),
                   flags);
    headerFormat = Widen<Char>("$1" + mask);
    query =
        Regex(Widen<Char>("((?:^|[?&;\\s])(?:" + fields + "|" + kSecretQueryOnly + ")=)[^&#\\s]*"),
              flags);
    queryFormat = Widen<Char>("$1" + mask);
    // Lazy, and across lines: a certificate or assertion spans many.
    xml = Regex(
        Widen<Char>("(<((?:[\\w.-]+:)?(?:" + fields + "))(?:\\s[^>]*)?>)[\\s\\S]*?(</\\2\\s*>)"),
        flags);
    xmlFormat = Widen<Char>("$1" + mask + "$3");
    json = Regex(Widen<Char>("(\"(?:" + fields + ")\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""), flags);
    jsonFormat = Widen<Char>("$1\"" + mask + "\"");
  }
};

template <typename Char>
std::basic_string<Char> RedactWith(const std::basic_string<Char>& text) {
  static const Rules<Char> rules;
  std::basic_string<Char> result = boost::regex_replace(text, rules.xml, rules.xmlFormat);
  result = boost::regex_replace(result, rules.json, rules.jsonFormat);
  result = boost::regex_replace(result, rules.header, rules.headerFormat);
  return boost::regex_replace(result, rules.query, rules.queryFormat);
}

}  // namespace

std::wstring Redact(const std::wstring& text) { return RedactWith(text); }

std::string Redact(const std::string& text) { return RedactWith(text); }

}  // namespace ZEVLOG
