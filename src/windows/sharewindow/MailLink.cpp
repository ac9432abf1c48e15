/*
 * Builds "mailto:" links from addresses, encoding each one before it is joined to the link.
 */
#include "windows/sharewindow/MailLink.h"

#include <QUrl>

namespace ZEV {
namespace {

QString Encoded(const QString& address) {
  return QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral("@")));
}

}  // namespace

QString MailLink::ForAddress(const QString& address) {
  return QStringLiteral("mailto:") + Encoded(address);
}

QString MailLink::ForAll(const QStringList& addresses) {
  QString link = QStringLiteral("mailto:");
  for (const QString& address : addresses) {
    link += Encoded(address) + QLatin1Char(',');
  }
  return link;
}

}  // namespace ZEV
