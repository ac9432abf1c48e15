/*
 * Stands in for the application behind the window flows, so that a test can drive them and read
 * back what they asked for. A test hands a FakeFlowServices to AgentWindowFlows, sets its public
 * fields to choose the answers and looks at the counters, writes and calls afterwards. The sync
 * controller is held by shared pointer, so one call list shows in order both what the flows call
 * on it and what PauseSync sets off.
 */
#pragma once

// The window flows with real windows offscreen, a fake tree source and a fake
// synchronisation controller that record what the flows ask of them.

#include <QApplication>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "foundation/ISynchronizationController.h"
#include "windows/flows/AgentWindowFlows.h"
#include "windows/flows/IWindowFlowServices.h"
#include "windows/selectivesync/FolderTreeText.h"

namespace ZEVTest {

class RecordingSyncController : public ZEV::ISynchronizationController {
 public:
  void Start() override { calls.push_back("start"); }
  void Stop() override { calls.push_back("stop"); }
  void Pause() override {
    calls.push_back("pause");
    paused = true;
  }
  void Resume(bool synchronizeNow) override {
    // The argument goes into the recorded text, so a test can tell a resume that synchronises at
    // once from one that does not.
    calls.push_back(synchronizeNow ? "resume(true)" : "resume(false)");
    paused = false;
  }
  bool IsRunning() override { return true; }
  bool IsPaused() override { return paused; }
  bool IsSynchronizing() override { return false; }
  void SynchronizeNow(bool userRequested) override {
    calls.push_back(userRequested ? "sync-now(true)" : "sync-now(false)");
  }
  void DeleteTempFiles() override {}

  bool paused = false;
  std::vector<std::string> calls;
};

class FakeFlowServices : public ZEV::IWindowFlowServices {
 public:
  bool IsLWVSetup() override { return lwvSetup; }
  boost::shared_ptr<ZEV::SyncSelectFolderInfo> GetFullWorkspace() override {
    return FolderTree(tree);
  }
  void WriteChangesToDB(const boost::shared_ptr<ZEV::SyncSelectFolderInfo>& written) override {
    // The tree is turned into text during the call, so later changes to it do not alter the
    // record. It must not be null.
    writes.push_back(Records(*written));
  }
  boost::shared_ptr<ZEV::ISynchronizationController> SyncController() override {
    return controller;
  }
  bool AskResumeForSelectionChanges() override {
    ++questions;
    return resumeAnswer;
  }
  // The menu's toggle, as the status item runs it.
  void PauseSync() override {
    // Follows the recorder's own flag: two calls in a row record "pause", then "resume(true)".
    if (controller->IsPaused()) {
      controller->Resume(true);
    } else {
      controller->Pause();
    }
  }
  void ClawToFront() override {}
  void ShowWorkspaceRootFolder() override { ++foldersOpened; }

  bool lwvSetup = false;
  std::string tree = "Tarnwick+ (Docs+ (Old-) Photos+)";
  boost::shared_ptr<RecordingSyncController> controller =
      boost::make_shared<RecordingSyncController>();
  bool resumeAnswer = false;
  int questions = 0;
  int foldersOpened = 0;
  std::vector<std::string> writes;
};

// Deletes the windows the flows released.
inline void DeleteReleasedWindows() {
  // A null receiver covers every object with a pending deleteLater. QApplication::processEvents
  // leaves these events waiting, so they are sent by type.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace ZEVTest
