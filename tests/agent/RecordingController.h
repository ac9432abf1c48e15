/*
 * Stands in for the agent behind the file manager service, with no workspace or window needed.
 * Queries answer from constants or from public fields that a test sets beforehand. Status queries
 * and actions also append a line such as "manage /home/u/Tarnwick/Docs" to one shared list, in
 * call order, which grows until the test clears it.
 */
#pragma once

// A file-manager controller for tests: answers from fixed codes and records what it is asked.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/IFileManagerController.h"

namespace ZEVTest {

inline const std::string kRoot = "/home/u/Tarnwick";

// Answers from a table of item codes; records every action it is asked for.
class RecordingController : public ZEV::IFileManagerController {
 public:
  bool IsSignedIn() override { return signedIn; }
  std::string WorkspaceFolder() override { return root; }
  ZEV::FolderStatus StatusForPath(const std::string& path) override {
    asked.push_back("status " + path);
    // Compared with kRoot, not with the root field, so a test that sets another root does not get
    // this failure for its own "broken" item.
    if (path == kRoot + "/broken") {
      throw std::runtime_error("no such item");
    }
    return ZEV::FolderStatus{2, 1, 3};
  }
  int SyncStateForPath(const std::string& relative) override {
    asked.push_back("state " + relative);
    if (relative == "broken") {
      throw std::runtime_error("no such item");
    }
    return 2;
  }
  bool IsPaused() override { return paused; }
  void TogglePause() override { asked.push_back("toggle"); }
  void SyncNow() override { asked.push_back("sync"); }
  void ShowWorkspace() override { asked.push_back("show"); }
  std::string HomePageLink() override { return homeLink; }
  void OpenLink(const std::string& link) override { asked.push_back("open " + link); }
  void StartShare(const std::string& path, bool manage) override {
    asked.push_back(std::string(manage ? "manage " : "share ") + path);
    // Calling an empty std::function would throw, so the hook is optional. It runs after the call
    // is recorded and can already see it in the list.
    if (onShare) {
      onShare(path, manage);
    }
  }
  void RaiseIfPlainWindowShown() override { asked.push_back("raise"); }

  std::string root = kRoot;
  bool signedIn = true;
  bool paused = false;
  std::string homeLink = "https://www.tarnwick.example/home";
  std::vector<std::string> asked;
  std::function<void(const std::string&, bool)> onShare;
};

}  // namespace ZEVTest
