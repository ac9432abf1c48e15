#pragma once

// The tray's services as a test sets them: the synchronisation conditions, the pause flag and
// the link options are the test's; the limit options come from a real option store that has
// heard nothing from a server. Every request is recorded by name, in order.

#include <map>
#include <string>
#include <vector>

#include "agent/tray/ITrayServices.h"
#include "foundation/options/OptionManagement.h"

namespace ZEVTest {

class FakeTrayServices : public ZEV::ITrayServices {
 public:
  FakeTrayServices()
      : options_(std::vector<boost::shared_ptr<ZEV::OptionGetter>>(),
                 boost::shared_ptr<ZEV::PolicyOptionGetter>()) {}

  ZEV::StatusFacts ReadConditions() override {
    ZEV::StatusFacts facts = conditions;
    facts.paused = paused;
    return facts;
  }
  bool IsPaused() override { return paused; }
  ZEV::OptionInformation Option(ZEV::OptionType type) override {
    const auto link = links.find(type);
    if (link != links.end()) {
      return ZEV::OptionInformation(1, type, false, link->second);
    }
    return options_.GetOptionByType(type);
  }
  bool CanUserUpgradeAccount() override { return mayUpgrade; }
  long RecentlyAddedFolderCount() override { return recentlyAdded; }
  std::wstring Version() override { return L"1.2.3"; }

  void Pause() override {
    calls.push_back("Pause");
    paused = true;
  }
  void Resume() override {
    calls.push_back("Resume");
    paused = false;
  }
  void DoSynchronize(bool userRequested) override {
    calls.push_back(userRequested ? "DoSynchronize(true)" : "DoSynchronize(false)");
  }
  void FullSynchronizeNow() override { calls.push_back("FullSynchronizeNow"); }
  void DeleteTempFiles() override { calls.push_back("DeleteTempFiles"); }
  void DoLogOut() override { calls.push_back("DoLogOut"); }
  void SignIn() override { calls.push_back("SignIn"); }
  void Quit() override { calls.push_back("Quit"); }
  void ShowWorkspaceRootFolder() override { calls.push_back("ShowWorkspaceRootFolder"); }
  void ShowLogFolder() override { calls.push_back("ShowLogFolder"); }
  void ShowTempFolder() override { calls.push_back("ShowTempFolder"); }
  void OpenLink(const std::wstring& link) override {
    calls.push_back("OpenLink " + std::string(link.begin(), link.end()));
  }
  void AddSingleSignOnToken(const std::wstring& link, LinkCallback done) override {
    calls.push_back("AddSingleSignOnToken " + std::string(link.begin(), link.end()));
    pendingToken = done;
  }
  void SendLogFile() override { calls.push_back("SendLogFile"); }
  void CheckForOverLimit() override { calls.push_back("CheckForOverLimit"); }
  void LogFileTransferTable(bool errors) override {
    calls.push_back(errors ? "LogFileTransferTable(errors)" : "LogFileTransferTable(jobs)");
  }
  void RebuildWorkspace() override { calls.push_back("RebuildWorkspace"); }
  void ShowTestNotification() override { calls.push_back("ShowTestNotification"); }
  void ShowSelectFolderToSync() override { calls.push_back("ShowSelectFolderToSync"); }
  void ShowSelectiveSyncWindow(int state) override {
    calls.push_back("ShowSelectiveSyncWindow " + std::to_string(state));
  }

  ZEV::StatusFacts conditions;
  bool paused = false;
  bool mayUpgrade = false;
  long recentlyAdded = 0;
  std::map<ZEV::OptionType, std::wstring> links;
  std::vector<std::string> calls;
  LinkCallback pendingToken;

 private:
  ZEV::OptionManagement options_;
};

}  // namespace ZEVTest
