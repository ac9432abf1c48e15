#pragma once

#include <QString>
#include <QStringList>

namespace ZEV {

// The windows' texts mark each value's place with "%@", filled in order.
class PlaceholderText {
 public:
  // Each "%@" in turn receives the next value; surplus values are ignored, surplus "%@" stay.
  // A value's own "%@" is never filled.
  static QString Fill(QString format, const QStringList& values);
};

}  // namespace ZEV
