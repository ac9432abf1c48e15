#pragma once

#include <QString>
#include <QStringList>

namespace ZEV {

// "mailto:" links for addresses that come from the server. Each address is percent-encoded
// except its "@", so that "x@y.z?cc=e@v.il" stays one recipient instead of adding a header.
class MailLink {
 public:
  static QString ForAddress(const QString& address);
  // Every address followed by a comma, in the order given: "mailto:a%40...,b...,".
  static QString ForAll(const QStringList& addresses);
};

}  // namespace ZEV
