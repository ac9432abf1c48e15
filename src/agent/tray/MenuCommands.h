#pragma once

#include <QString>
#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

class ITrayServices;

// The menu commands that only pass a request on (open a folder or a link, send the log, the
// support and debug commands). The commands that change the menu itself live in StatusItem.
//
// Web links from the server's options open only when they are absolute http or https
// addresses with a host; anything else opens nothing, silently. The upgrade link gets its
// single-sign-on token off the main thread and is never written to the log.
//
// Thread contract: main thread only.
class MenuCommands {
 public:
  explicit MenuCommands(boost::shared_ptr<ITrayServices> services)
      : mServices(std::move(services)) {}

  // Runs the command of that name (a row's object name); false for a name it does not know.
  bool Run(const QString& command);

  void openWorkspaceFolder();
  void signIn();
  void sendLogFile();
  void openHelp();
  void sendFeedback();
  void doUpgrade();
  void showTestNotification();
  void openLogFileDirectory();
  void openTempFileDirectory();
  void deleteTempFiles();
  void refreshSyncData();
  void logFileTransferJobTable();
  void logFileTransferErrorTable();
  void refreshLoggingLevels();
  void testRebuildWorkspace();
  void showInitialWindow();
  void showSelectMenuWindow();
  void showNewFolderWindow();
  void showSelectFolderToSync();
  void showRAFolders() {}
  void genericTestAction() {}
  void QuitApplicaiton();

  // An absolute http or https address with a host.
  static bool IsWebLink(const std::wstring& link);

 private:
  void OpenOptionLink(int optionType);

  boost::shared_ptr<ITrayServices> mServices;
};

}  // namespace ZEV
