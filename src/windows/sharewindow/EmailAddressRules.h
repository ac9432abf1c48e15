#pragma once

#include <QString>

namespace ZEV {

// How the share window reads the addresses typed as invitees.
class EmailAddressRules {
 public:
  // White space and line breaks off both ends; then, when a "<" is present, the text after the
  // first "<" up to the last ">" after it (or to the end when none follows), untrimmed:
  // "Ann <ann@x.org>" gives "ann@x.org".
  static QString trimEmailAddress(const QString& token);
  // No blank, exactly one "@", and the whole text matches the address pattern (letters in the
  // domain part by Unicode word rules).
  static bool validEmailAddress(const QString& address);
};

}  // namespace ZEV
