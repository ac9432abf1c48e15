// tarnwick-uninstall: quits the agent and removes what it left in the user's account.

#include <QApplication>

#include "uninstaller/Uninstaller.h"
#include "windows/uninstall/QtUninstallAlerts.h"
#include "windows/uninstall/UninstallWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const ZEV::UninstallPlaces places = ZEV::UninstallPlaces::ForUser(
      ZEV::UninstallPlaces::ProgramBeside(QCoreApplication::applicationDirPath().toStdString()));
  ZEV::QtUninstallAlerts alerts;
  ZEV::UninstallWindow window([&] {
    ZEV::Uninstaller uninstaller(places, alerts, ZEV::Uninstaller::UserKeychains(places));
    return uninstaller.uninstall();
  });
  window.show();
  return QApplication::exec();
}
