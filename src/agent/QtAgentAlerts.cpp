/*
 * Builds a message box for each alert, runs it with exec(), which blocks the caller while events
 * are still handled, and turns the pressed button into the answer. Only the accepting button of a
 * question gives true, so closing the box counts as declining. Alerts without a question share
 * RunOk. The repair box is built separately from being shown, so it can be inspected without
 * waiting for a user.
 */
#include "agent/QtAgentAlerts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "agent/Translation.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

// The repair alert is at least 500 points wide, as its long texts need.
void SetMinimumWidth(QMessageBox& box, int width) {
  // QMessageBox works out its own size from its layout, so the width is forced from inside: a
  // spacer of no height in a new bottom row across all columns. With 3 rows and 2 columns it goes
  // to row 3, column 0, spanning 2 columns. Without a grid layout the box keeps its natural width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

void RunOk(QMessageBox::Icon icon, const QString& text, const QString& okText) {
  QMessageBox box(icon, Tr("Tarnwick"), text);
  box.addButton(okText, QMessageBox::AcceptRole);
  box.exec();
}

}  // namespace

QString QtAgentAlerts::RepairNoText() { return QStringLiteral("No"); }

QString QtAgentAlerts::RepairYesText() { return Tr("Yes"); }

std::unique_ptr<QMessageBox> QtAgentAlerts::MakeWorkspaceRepairBox() {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Critical);
  box->setWindowTitle(Tr("Tarnwick"));
  box->setText(
      Tr("We ran into an issue with our configuration: either your Tarnwick folder is missing, "
         "or we can't find some of our configuration files."));
  box->setInformativeText(
      QStringLiteral("\n") +
      Tr("Click \"Yes\" if you would like us to fix your configuration for you. We may need to "
         "sync all your files and folders again.") +
      QStringLiteral("\n\n") +
      Tr("Click \"No\" to shut down the Tarnwick application. You may need to uninstall and "
         "reinstall the application to fix this issue."));
  QPushButton* no = box->addButton(RepairNoText(), QMessageBox::RejectRole);
  box->addButton(RepairYesText(), QMessageBox::AcceptRole);
  box->setDefaultButton(no);
  // Escape and closing the window then mean "No", so a repair starts only on an explicit "Yes".
  box->setEscapeButton(no);
  // This comes after the texts and buttons because the grid's row and column counts are read at
  // the time of the call.
  SetMinimumWidth(*box, 500);
  return box;
}

bool QtAgentAlerts::AskWorkspaceRepair() {
  std::unique_ptr<QMessageBox> box = MakeWorkspaceRepairBox();
  box->exec();
  const QAbstractButton* clicked = box->clickedButton();
  // MakeWorkspaceRepairBox returns no button pointers, so the answer is told by its label; the two
  // labels must therefore differ.
  return clicked != nullptr && clicked->text() == RepairYesText();
}

bool QtAgentAlerts::AskResumeToShare() {
  QMessageBox box(QMessageBox::Information, Tr("Tarnwick Desktop App"),
                  Tr("You cannot share folders when syncing is paused. Do you want to resume sync "
                     "to share the folder?"));
  QPushButton* yes = box.addButton(Tr("Yes"), QMessageBox::AcceptRole);
  box.addButton(Tr("No"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.exec();
  return box.clickedButton() == yes;
}

bool QtAgentAlerts::AskRestartFileManager() {
  QMessageBox box(QMessageBox::Question, Tr("Tarnwick Desktop App"),
                  Tr("Files must restart to load the updated Tarnwick extension. Restart Files "
                     "now? Its open windows will close."));
  QPushButton* restart = box.addButton(Tr("Restart Files"), QMessageBox::AcceptRole);
  QPushButton* later = box.addButton(Tr("Later"), QMessageBox::RejectRole);
  // Enter picks "Later", since restarting closes the user's open windows.
  box.setDefaultButton(later);
  box.exec();
  return box.clickedButton() == restart;
}

void QtAgentAlerts::ShowMisconfigured() {
  RunOk(QMessageBox::Warning, Tr("The Tarnwick Desktop App is misconfigured. Please reinstall."),
        Tr("OK"));
}

void QtAgentAlerts::ShowWorkspaceVanished() {
  RunOk(QMessageBox::Critical,
        Tr("Your Tarnwick folder has unexpectedly vanished. The application will now exit. If "
           "possible, please restore the Tarnwick folder and restart. Otherwise, just restart "
           "the Tarnwick Desktop Sync app and we will try to fix the problem."),
        Tr("OK"));
}

void QtAgentAlerts::ShowStartupFailure(const std::wstring& folder, const std::wstring& reason) {
  // The two-argument arg() fills both places in one pass, so a folder name that itself contains
  // "%2" is shown as it is and does not receive the reason.
  const QString text =
      folder.empty()
          ? Tr("Tarnwick cannot start: %1").arg(ToQString(reason))
          : Tr("Tarnwick cannot start: the folder %1 could not be prepared (%2).")
                .arg(ToQString(folder), ToQString(reason));
  RunOk(QMessageBox::Critical, text, Tr("OK"));
}

}  // namespace ZEV
