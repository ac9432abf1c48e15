/*
 * Shows the version as one greyed label in a menu row; the label is empty until setVersionNumber
 * is called.
 */
#include "agent/tray/VersionInfoView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "foundation/Log.h"

namespace ZEV {

VersionInfoView::VersionInfoView(QWidget* parent) : QWidget(parent), mVersionInfo(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(20, 3, 8, 3);
  layout->addWidget(mVersionInfo);
  // Only the label is disabled, which greys its text; the row widget itself stays enabled.
  mVersionInfo->setEnabled(false);
}

void VersionInfoView::setVersionNumber(const QString& version) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTaskbar, L"Set Version number");
  mVersionInfo->setText(QCoreApplication::translate("Tarnwick", "Version %1").arg(version));
}

QString VersionInfoView::Text() const { return mVersionInfo->text(); }

}  // namespace ZEV
