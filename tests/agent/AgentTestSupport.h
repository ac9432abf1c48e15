#pragma once

// What the agent's tests share: the Qt application of the test program and alerts that the
// test answers instead of a user.

#include <QApplication>
#include <functional>
#include <string>
#include <vector>

#include "agent/IAgentAlerts.h"

namespace ZEVTest {

// The program's one QApplication, made on first use (the platform comes from
// QT_QPA_PLATFORM, offscreen for logic tests). Web views need the shared OpenGL contexts set
// before it exists.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "agent-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Records every alert; the repair question gets the answer set by the test.
class RecordingAlerts : public ZEV::IAgentAlerts {
 public:
  bool AskWorkspaceRepair() override {
    shown.push_back("repair");
    return repairAnswer;
  }
  bool AskResumeToShare() override {
    shown.push_back("resume-to-share");
    if (onResumeToShare) {
      onResumeToShare();
    }
    return resumeToShareAnswer;
  }
  bool AskRestartFileManager() override {
    shown.push_back("restart-file-manager");
    return false;
  }
  void ShowMisconfigured() override { shown.push_back("misconfigured"); }
  void ShowWorkspaceVanished() override { shown.push_back("vanished"); }
  void ShowStartupFailure(const std::wstring& folder, const std::wstring& reason) override {
    shown.push_back("failure");
    failureFolder = folder;
    failureReason = reason;
  }

  bool repairAnswer = false;
  bool resumeToShareAnswer = false;
  // Runs while the share question is on screen.
  std::function<void()> onResumeToShare;
  std::vector<std::string> shown;
  std::wstring failureFolder;
  std::wstring failureReason;
};

}  // namespace ZEVTest
