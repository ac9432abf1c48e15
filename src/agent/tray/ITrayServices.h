#pragma once

#include <boost/function.hpp>
#include <string>

#include "agent/tray/StatusFacts.h"
#include "foundation/options/OptionInformation.h"

namespace ZEV {

// What the status item and its menus ask of the rest of the agent: the UI controller's status
// queries, the synchronisation controller, the session's options and sign-in, and the
// commands' targets. The agent's implementation is UIControllerTrayServices; tests give their
// own where a real controller cannot reach the state.
//
// Thread contract: main thread only.
class ITrayServices {
 public:
  typedef boost::function<void(const std::wstring& link)> LinkCallback;

  virtual ~ITrayServices() = default;

  // The synchronisation conditions of StatusFacts; loggedIn and the limits are not filled.
  virtual StatusFacts ReadConditions() = 0;
  // False without a synchronisation controller.
  virtual bool IsPaused() = 0;
  // The session's option of the type, or the type's default record without a session.
  virtual OptionInformation Option(OptionType type) = 0;
  virtual bool CanUserUpgradeAccount() = 0;
  virtual long RecentlyAddedFolderCount() = 0;
  virtual std::wstring Version() = 0;

  // The synchronisation controller; each does nothing without one.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void DoSynchronize(bool userRequested) = 0;
  virtual void FullSynchronizeNow() = 0;
  virtual void DeleteTempFiles() = 0;

  virtual void DoLogOut() = 0;
  virtual void SignIn() = 0;
  virtual void Quit() = 0;

  virtual void ShowWorkspaceRootFolder() = 0;
  virtual void ShowLogFolder() = 0;
  virtual void ShowTempFolder() = 0;
  // Hands the link to the desktop's browser.
  virtual void OpenLink(const std::wstring& link) = 0;
  // Adds a fresh single-sign-on token to the link off the main thread and hands the result
  // (the link unchanged when no token came) to done on the main thread.
  virtual void AddSingleSignOnToken(const std::wstring& link, LinkCallback done) = 0;

  virtual void SendLogFile() = 0;
  virtual void CheckForOverLimit() = 0;
  // Writes the file-transfer job table (or its error table) to the log.
  virtual void LogFileTransferTable(bool errors) = 0;
  virtual void RebuildWorkspace() = 0;
  virtual void ShowTestNotification() = 0;
  virtual void ShowSelectFolderToSync() = 0;
  // The folder-choice window in one of its states: 1 first sign-in, 2 from the menu, 3 new
  // folders.
  virtual void ShowSelectiveSyncWindow(int state) = 0;
};

}  // namespace ZEV
