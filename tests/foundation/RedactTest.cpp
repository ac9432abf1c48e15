#include <gtest/gtest.h>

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
    {"<authenticationToken>T0K3N</authenticationToken>", "<authenticationToken>***</authenticationToken>"},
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

}  // namespace
