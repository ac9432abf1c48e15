#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/Redact.h"

namespace {

struct Case {
  const char* input;
  const char* expected;
};

// Rows: what arrives and what may reach the log.
const Case kCases[] = {
    // Header lines, any case, value to the line end.
    {"X-Auth-Token: 8f14e45fceea167a", "X-Auth-Token: ***"},
    {"x-auth-token:8f14e45fceea167a\r\nAccept: */*", "x-auth-token:***\r\nAccept: */*"},
    {"GET /zqi/files HTTP/1.1\nAuthorization: Basic YWxpY2U6c2VjcmV0\nHost: h",
     "GET /zqi/files HTTP/1.1\nAuthorization: ***\nHost: h"},
    {"  Proxy-Authorization: Basic Zm9vOmJhcg==", "  Proxy-Authorization: ***"},
    {"Set-Cookie: session=abc; Path=/", "Set-Cookie: ***"},
    {"Password: hunter2", "Password: ***"},
    // Not secrets: kept for diagnosis.
    {"X-Zqi-Signature: 1a2b3c", "X-Zqi-Signature: 1a2b3c"},
    {"Content-Type: application/xml", "Content-Type: application/xml"},
    // Form parameters and query strings.
    {"email=a%40b.c&password=s3cr%26t&remember=1", "email=a%40b.c&password=***&remember=1"},
    {"https://h/loginSSO?email=a&key=0123abcd#frag", "https://h/loginSSO?email=a&key=***#frag"},
    {"https://h/x?token=abc", "https://h/x?token=***"},
    {"monkey=banana&passwordless=1", "monkey=banana&passwordless=1"},
    // XML elements, with attributes, prefixes, CDATA and several lines.
    {"<authenticationToken><token>T0K3N</token></authenticationToken>",
     "<authenticationToken>***</authenticationToken>"},
    {"<authenticationToken>T0K3N</authenticationToken>",
     "<authenticationToken>***</authenticationToken>"},
    {"<loginSamlInput><email><![CDATA[a@b.c]]></email><samlData><![CDATA[PHNhbWw+\nLi4u]]>"
     "</samlData></loginSamlInput>",
     "<loginSamlInput><email><![CDATA[a@b.c]]></email><samlData>***</samlData>"
     "</loginSamlInput>"},
    {"<ssoTokenResponse><ssoToken type=\"x\">abc</ssoToken></ssoTokenResponse>",
     "<ssoTokenResponse><ssoToken type=\"x\">***</ssoToken></ssoTokenResponse>"},
    {"<saml:Assertion ID=\"1\">\n<x>y</x>\n</saml:Assertion>",
     "<saml:Assertion ID=\"1\">***</saml:Assertion>"},
    {"<tokens>7</tokens><token>a</token>", "<tokens>7</tokens><token>***</token>"},
    // JSON members, escaped quotes inside the value.
    {R"({"user":"a","password":"p\"w","token" : "t"})",
     R"({"user":"a","password":"***","token" : "***"})"},
    {R"({"accessToken":"a","tokenCount":2,"certificate":"MIIB..."})",
     R"({"accessToken":"***","tokenCount":2,"certificate":"***"})"},
    // Plain text without secrets is unchanged.
    {"Uploaded 3 files to /Tarnwick/a=b", "Uploaded 3 files to /Tarnwick/a=b"},
    {"Throwing ZEV::Token::Refresh() from x", "Throwing ZEV::Token::Refresh() from x"},
    {"tokens: 3, tokenCount=2, <tokens>1</tokens>", "tokens: 3, tokenCount=2, <tokens>1</tokens>"},
    {"https://h.example/files?id=7", "https://h.example/files?id=7"},

    // A header that does not start the line.
    {"Request headers: X-Auth-Token: 8f14e45f, Accept: */*\nHost: h",
     "Request headers: X-Auth-Token: ***\nHost: h"},
    {"sent [Authorization: Bearer abc]", "sent [Authorization: ***"},
    // A folded header line goes with its header.
    {"Authorization: Basic YWxp\r\n Y2U6c2VjcmV0\r\n\tbW9yZQ==\r\nHost: h",
     "Authorization: ***\r\nHost: h"},
    // JSON keys named like headers, numbers, literals and containers as values.
    {R"({"X-Auth-Token":"8f14e45f","n":1})", R"({"X-Auth-Token":"***","n":1})"},
    {R"({"Authorization" : "Basic abc"})", R"({"Authorization" : "***"})"},
    {R"({"password": 12345, "user": "a"})", R"({"password": ***, "user": "a"})"},
    {R"({"password":true})", R"({"password":***})"},
    {R"({"token": ["a", {"b": "]"}], "n": 2})", R"({"token": ***, "n": 2})"},
    {R"({"access_token":"a","refresh-token":"b"})",
     R"({"access_token":"***","refresh-token":"***"})"},
    {"{'password': 'p w', 'user': 'a'}", "{'password': '***', 'user': 'a'}"},
    // JSON inside a JSON string, with an escaped quote in the value.
    {R"("{\"token\":\"ab\\\"cd\",\"n\":1}")", R"("{\"token\":\"***\",\"n\":1}")"},
    // User and password in a URL.
    {"GET https://alice:s3cret@h.example/zqi/files", "GET https://***@h.example/zqi/files"},
    {"proxy http://u%40x:p@ss@proxy:8080 used", "proxy http://***@proxy:8080 used"},
    // Secrets in a query, by header name too.
    {"https://h/x?X-Auth-Token=8f14&y=1", "https://h/x?X-Auth-Token=***&y=1"},
    {"https://h/x?a=1&access_token=abc#top", "https://h/x?a=1&access_token=***#top"},
    // Form values with blanks go whole; quoted values to their quote.
    {"password=correct horse battery staple", "password=***"},
    {"email=a&password=correct horse&remember=1", "email=a&password=***&remember=1"},
    {"login --password=pass word\nnext", "login --password=***\nnext"},
    {"<user password=\"a b\" name=\"n\"/>", "<user password=\"***\" name=\"n\"/>"},
    // Values cut off are masked to the end of the text.
    {"<loginResponse><token>8f14e45fceea167a", "<loginResponse><token>***"},
    {"<samlData><![CDATA[PHNhbWw+", "<samlData>***"},
    {"<saml:Assertion ID=\"1\" Issuer=\"x", "<saml:Assertion***"},
    {R"({"user":"a","token":"8f14e45f)", R"({"user":"a","token":"***)"},
    {R"({"token":["a","b)", R"({"token":***)"},
    {"X-Auth-Token: 8f14", "X-Auth-Token: ***"},
    {"key=0123", "key=***"},
};

TEST(RedactTest, MasksSecretValuesInEveryShape) {
  for (const Case& c : kCases) {
    EXPECT_EQ(ZEVLOG::Redact(std::string(c.input)), c.expected) << c.input;
  }
}

TEST(RedactTest, WideTextIsMaskedTheSameWay) {
  for (const Case& c : kCases) {
    const std::string in = c.input;
    const std::string out = c.expected;
    EXPECT_EQ(ZEVLOG::Redact(std::wstring(in.begin(), in.end())),
              std::wstring(out.begin(), out.end()))
        << c.input;
  }
  EXPECT_EQ(ZEVLOG::Redact(std::wstring(L"Authorization: Basic \u00e9\u00e8\nN\u00e4me: v")),
            L"Authorization: ***\nN\u00e4me: v");
}

// Texts built to make a backtracking matcher or a naive search rescan what
// it has seen: unclosed elements, strings and brackets, and long runs of
// almost-matches.
struct Hostile {
  const char* label;
  std::function<std::string(size_t)> make;
};

std::string Repeat(const std::string& unit, size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) {
    text += unit;
  }
  return text;
}

const std::vector<Hostile>& HostileTexts() {
  static const std::vector<Hostile> texts = {
      {"unclosed element", [](size_t n) { return "<token>" + Repeat("abc </tok </x> ", n); }},
      {"many open elements", [](size_t n) { return Repeat("<token>", n); }},
      {"many start tags without end", [](size_t n) { return Repeat("<saml:Assertion a=\"", n); }},
      {"many unclosed strings", [](size_t n) { return Repeat("{\"token\":\"", n); }},
      {"escaped JSON", [](size_t n) { return Repeat("\\\"token\\\":\\\"a\\\\", n); }},
      {"many brackets", [](size_t n) { return "{\"token\":" + Repeat("[{\"a\":", n); }},
      {"form values", [](size_t n) { return Repeat("password=a b ", n); }},
      {"folded headers", [](size_t n) { return Repeat("X-Auth-Token: a\r\n ", n); }},
      {"headers", [](size_t n) { return Repeat("Request headers: Accept: x ", n); }},
      {"authorities", [](size_t n) { return Repeat("https://u:p", n); }},
      {"long authority", [](size_t n) { return "https://" + Repeat("u:p", n) + "@h"; }},
      {"names and blanks", [](size_t n) { return Repeat("token      ", n); }},
      {"random",
       [](size_t n) {
         static const char kAlphabet[] = "<>/:\"{}[]=&@ \\\ntokenpasswrd";
         std::mt19937 random(7);
         std::string text(n, ' ');
         for (char& c : text) {
           c = kAlphabet[random() % (sizeof kAlphabet - 1)];
         }
         return text;
       }},
  };
  return texts;
}

// Processor time of this thread, so that time spent waiting for a processor
// on a loaded machine does not count.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The best of five runs of redacting each text once.
double BestSeconds(const std::vector<std::string>& texts) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const double start = ThreadSeconds();
    for (const std::string& text : texts) {
      const std::string out = ZEVLOG::Redact(text);
      EXPECT_LE(out.size(), 2 * text.size() + 3);
    }
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

// One 1 MiB text against ten of 100 KiB: the same number of characters, so
// a linear scan takes about the same time for both, and one that rescans
// what it has seen takes ten times as long for the large text. The bound is
// loose so that load and sanitizers cannot make it fail.
TEST(RedactTest, TimeGrowsLinearlyWithHostileInput) {
  constexpr size_t kSmall = 100 * 1024;
  constexpr size_t kLarge = 1024 * 1024;
  for (const Hostile& hostile : HostileTexts()) {
    SCOPED_TRACE(hostile.label);
    // Ten texts of their own, so that the small ones are no warmer in the
    // processor's caches than the large one.
    std::vector<std::string> smallTexts;
    for (int i = 0; i < 10; ++i) {
      smallTexts.push_back(hostile.make(kSmall));
    }
    const double small = BestSeconds(smallTexts);
    const double large = BestSeconds({hostile.make(kLarge)});
    EXPECT_LT(large, 5.0 * small) << small << " s for 10 x 100 KiB, " << large << " s for 1 MiB";
  }
}

TEST(RedactTest, CutOffSecretsOfHostileSizeAreMaskedToTheEnd) {
  const std::string secret = Repeat("s3cret ", 1024 * 1024);
  EXPECT_EQ("<token>***", ZEVLOG::Redact("<token>" + secret));
  EXPECT_EQ("{\"token\":\"***", ZEVLOG::Redact("{\"token\":\"" + secret));
  const std::wstring wide(secret.begin(), secret.end());
  EXPECT_EQ(L"<samlData>***", ZEVLOG::Redact(L"<samlData>" + wide));
}

}  // namespace
