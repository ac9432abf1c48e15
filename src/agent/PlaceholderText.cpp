/*
 * Searches onward from the end of each inserted value, so a placeholder inside that value is
 * passed over.
 */
#include "agent/PlaceholderText.h"

namespace ZEV {

QString PlaceholderText::Fill(QString format, const QStringList& values) {
  int from = 0;
  for (const QString& value : values) {
    const int at = format.indexOf(QStringLiteral("%@"), from);
    if (at < 0) {
      break;
    }
    format.replace(at, 2, value);
    from = at + value.size();
  }
  return format;
}

}  // namespace ZEV
