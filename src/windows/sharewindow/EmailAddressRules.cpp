/*
 * Extracts an address from typed text and checks its form; both functions work on their argument
 * alone.
 */
#include "windows/sharewindow/EmailAddressRules.h"

#include <QRegularExpression>

namespace ZEV {

QString EmailAddressRules::trimEmailAddress(const QString& token) {
  const QString trimmed = token.trimmed();
  const int open = trimmed.indexOf(QLatin1Char('<'));
  if (open < 0) {
    return trimmed;
  }
  const int close = trimmed.lastIndexOf(QLatin1Char('>'));
  return close > open ? trimmed.mid(open + 1, close - open - 1) : trimmed.mid(open + 1);
}

bool EmailAddressRules::validEmailAddress(const QString& address) {
  // Splitting on "@" gives two parts exactly when there is one "@".
  if (address.contains(QLatin1Char(' ')) || address.split(QLatin1Char('@')).size() != 2) {
    return false;
  }
  // The dots that are not escaped match any character, as they always have here.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral(
          "(([A-Za-z0-9]+_)|([A-Za-z0-9]+\\-)|([A-Za-z0-9]+.)|([A-Za-z0-9]))*[A-Za-z0-9]+@"
          "((\\w+\\-+)|(\\w+.))*\\w{1,63}.[a-zA-Z]{2,6}$")),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(address).hasMatch();
}

}  // namespace ZEV
