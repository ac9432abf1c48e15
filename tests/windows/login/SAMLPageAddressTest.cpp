// The single-sign-on page's address and which loaded pages may hand over an assertion.

#include <gtest/gtest.h>

#include "windows/login/SAMLPageAddress.h"

namespace {

using ZEV::SAMLPageAddress;

TEST(SAMLPageAddress, TheTypedAddressIsOneQueryValue) {
  struct Row {
    const wchar_t* email;
    const char* query;
  };
  const Row rows[] = {
      {L"ada@example.com", "email=ada%40example.com&caller=Desktop"},
      {L"a&caller=x@b.c", "email=a%26caller%3Dx%40b.c&caller=Desktop"},
      {L"x#y@b.co", "email=x%23y%40b.co&caller=Desktop"},
      {L"z\u00fcrich@b.ch", "email=z%C3%BCrich%40b.ch&caller=Desktop"},
      {L"", "email=&caller=Desktop"},
  };
  for (const Row& row : rows) {
    const QUrl url = SAMLPageAddress::Build(L"https://sso.example.com/loginSSO", row.email);
    SCOPED_TRACE(url.toString().toStdString());
    EXPECT_EQ("https://sso.example.com/loginSSO", url.adjusted(QUrl::RemoveQuery).toString().toStdString());
    // FullyEncoded keeps the percent escapes; the default form may decode some of them and hide a
    // difference.
    EXPECT_EQ(row.query, url.query(QUrl::FullyEncoded).toStdString());
  }
}

TEST(SAMLPageAddress, OnlyHttpsOrLoopbackPagesAreTrusted) {
  struct Row {
    const char* page;
    bool acceptable;
  };
  const Row rows[] = {
      {"https://sso.example.com/loginSSO", true}, {"http://127.0.0.1:8080/web/loginSSO", true},
      {"http://localhost:9/web/loginSSO", true},  {"http://[::1]:9/web/loginSSO", true},
      {"http://sso.example.com/loginSSO", false}, {"http://10.0.0.1/loginSSO", false},
      {"file:///tmp/loginSSO.html", false},        {"not a page", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    EXPECT_EQ(row.acceptable, SAMLPageAddress::IsAcceptablePage(QUrl(QString::fromUtf8(row.page))));
  }
}

// Scheme, host and port must match, while path and query do not count. Host case is ignored and
// 443 is the https default, so the second row still matches. The last row begins with the page's
// whole host name, so comparing prefixes would wrongly accept it.
TEST(SAMLPageAddress, OnlyPagesOfTheSameOriginCount) {
  const QUrl page(QStringLiteral("https://sso.example.com/loginSSO"));
  struct Row {
    const char* loaded;
    bool same;
  };
  const Row rows[] = {
      {"https://sso.example.com/done?x=1", true},  {"https://SSO.example.com:443/other", true},
      {"http://sso.example.com/loginSSO", false},  {"https://sso.example.com:8443/", false},
      {"https://idp.example.org/saml", false},     {"https://sso.example.com.evil.org/", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.loaded);
    EXPECT_EQ(row.same, SAMLPageAddress::IsSameOrigin(page, QUrl(QString::fromUtf8(row.loaded))));
  }
}

}  // namespace
