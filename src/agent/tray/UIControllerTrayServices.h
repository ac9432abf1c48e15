#pragma once

#include <boost/function.hpp>
#include <memory>

#include "agent/tray/ITrayServices.h"

namespace ZEV {

class LogFileSender;

// The tray's services as the running agent gives them: the UI controller singleton, its
// session and synchronisation controller, the application manager and the delegate, each
// looked up at the time of the call (so the status item may exist before them). Every command
// is guarded: an exception is logged and the command ends.
//
// Thread contract: main thread only.
class UIControllerTrayServices : public ITrayServices {
 public:
  UIControllerTrayServices();
  ~UIControllerTrayServices() override;

  StatusFacts ReadConditions() override;
  bool IsPaused() override;
  OptionInformation Option(OptionType type) override;
  bool CanUserUpgradeAccount() override;
  long RecentlyAddedFolderCount() override;
  std::wstring Version() override;

  void Pause() override;
  void Resume() override;
  void DoSynchronize(bool userRequested) override;
  void FullSynchronizeNow() override;
  void DeleteTempFiles() override;

  void DoLogOut() override;
  void SignIn() override;
  void Quit() override;

  void ShowWorkspaceRootFolder() override;
  void ShowLogFolder() override;
  void ShowTempFolder() override;
  void OpenLink(const std::wstring& link) override;
  void AddSingleSignOnToken(const std::wstring& link, LinkCallback done) override;

  void SendLogFile() override;
  void CheckForOverLimit() override;
  void LogFileTransferTable(bool errors) override;
  void RebuildWorkspace() override;
  void ShowTestNotification() override;
  void ShowSelectFolderToSync() override;
  void ShowSelectiveSyncWindow(int state) override;

 private:
  std::unique_ptr<LogFileSender> mLogFileSender;
};

}  // namespace ZEV
