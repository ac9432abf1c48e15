/*
 * Builds the address of the single-sign-on page and decides, by scheme, host and port, which pages
 * qualify, without keeping any state.
 */
#include "windows/login/SAMLPageAddress.h"

#include <QHostAddress>

namespace ZEV {
namespace {

// Fills in the scheme's default port, so an https address without a port and one with port 443
// compare as equal.
int PortOf(const QUrl& url) {
  return url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
}

}  // namespace

QUrl SAMLPageAddress::Build(const std::wstring& page, const std::wstring& email) {
  const QByteArray address = QString::fromStdWString(page).toUtf8() + "?email=" +
                             QUrl::toPercentEncoding(QString::fromStdWString(email)) +
                             "&caller=Desktop";
  // Strict parsing turns a malformed address into an invalid QUrl, which IsAcceptablePage then
  // refuses.
  return QUrl::fromEncoded(address, QUrl::StrictMode);
}

bool SAMLPageAddress::IsAcceptablePage(const QUrl& page) {
  if (!page.isValid() || page.host().isEmpty()) {
    return false;
  }
  if (page.scheme() == QStringLiteral("https")) {
    return true;
  }
  if (page.scheme() != QStringLiteral("http")) {
    return false;
  }
  const QString host = page.host();
  // A host name that is no IP address gives a null QHostAddress, which is not loopback.
  return host == QStringLiteral("localhost") || QHostAddress(host).isLoopback();
}

bool SAMLPageAddress::IsSameOrigin(const QUrl& page, const QUrl& loaded) {
  return loaded.isValid() && loaded.scheme() == page.scheme() &&
         loaded.host().compare(page.host(), Qt::CaseInsensitive) == 0 &&
         PortOf(loaded) == PortOf(page);
}

}  // namespace ZEV
