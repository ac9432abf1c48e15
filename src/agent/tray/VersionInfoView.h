#pragma once

#include <QWidget>

class QLabel;

namespace ZEV {

// The version row at the foot of both menus.
//
// Thread contract: main thread only.
class VersionInfoView : public QWidget {
  Q_OBJECT
 public:
  explicit VersionInfoView(QWidget* parent = nullptr);
  void setVersionNumber(const QString& version);
  QString Text() const;

 private:
  QLabel* mVersionInfo;
};

}  // namespace ZEV
