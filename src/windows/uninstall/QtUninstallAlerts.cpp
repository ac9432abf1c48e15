/*
 * Builds the question about a running agent and turns the user's choice into a bool. Making the
 * box is separate from running it, so it can be inspected without blocking in exec().
 */
#include "windows/uninstall/QtUninstallAlerts.h"

#include <QCoreApplication>
#include <QPushButton>

namespace ZEV {

std::unique_ptr<QMessageBox> QtUninstallAlerts::MakeRunningAgentBox() {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(
      QCoreApplication::translate("Uninstaller", "Tarnwick Desktop App Uninstaller"));
  box->setText(QCoreApplication::translate("Uninstaller", "Tarnwick Desktop App is running"));
  box->setInformativeText(QCoreApplication::translate(
      "Uninstaller",
      "The application will be closed automatically before uninstallation continues"));
  QPushButton* proceed = box->addButton(QCoreApplication::translate("Uninstaller", "Continue"),
                                        QMessageBox::AcceptRole);
  box->addButton(QCoreApplication::translate("Uninstaller", "Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(proceed);
  return box;
}

bool QtUninstallAlerts::AskToCloseRunningAgent() {
  const std::unique_ptr<QMessageBox> box = MakeRunningAgentBox();
  box->exec();
  // Continue was made the default button, so this is true for Continue alone. Cancel gives false,
  // and so do Escape and the close control, which Qt treats as the reject button.
  return box->clickedButton() == box->defaultButton();
}

}  // namespace ZEV
