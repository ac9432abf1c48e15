#pragma once

#include <QUrl>
#include <string>

namespace ZEV {

// The single-sign-on page's address and the rule of which loaded pages may hand over an
// assertion.
class SAMLPageAddress {
 public:
  // The page of the option with the typed address as the query value "email" (percent-encoded,
  // so that "&" or "#" in an address cannot rewrite the query) and "caller=Desktop".
  static QUrl Build(const std::wstring& page, const std::wstring& email);
  // Only an https page, or an http page on a loopback host, is trusted with an assertion.
  static bool IsAcceptablePage(const QUrl& page);
  // A loaded page counts only when its scheme, host and port are those of the option's page:
  // the identity provider's own pages, on other origins, hand over nothing.
  static bool IsSameOrigin(const QUrl& page, const QUrl& loaded);
};

}  // namespace ZEV
