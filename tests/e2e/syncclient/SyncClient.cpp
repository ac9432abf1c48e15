#include "SyncClient.h"

#include <unistd.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "PassSummaryListener.h"
#include "SyncClientAppManager.h"
#include "SyncClientUI.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/IConfiguration.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/LinuxConfigurationEra2.h"
#include "platform/mainloop/PlainMainLoop.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/localview/SyncSelectFolderInfo.h"
#include "serverapi/localview/SyncSelectTreeSource.h"
#include "session/Credentials.h"
#include "session/ISessionSynchronizationContext.h"
#include "session/LoginController.h"
#include "session/Session.h"
#include "synccontrol/SessionServiceFactory.h"
#include "synccontrol/SynchronizationController.h"

namespace ZEVE2E {

namespace {

namespace fs = std::filesystem;

// A pass that has not ended after this long is reported as hung: a safety net, not a wait.
// A first pass over a large tree transfers every file one at a time.
constexpr int kPassLimitSeconds = 6 * 3600;

void SetEnvironment(const char* name, const fs::path& value) {
  ::setenv(name, value.c_str(), 1);
}

// The folders of the selective-sync tree from the top-level one down to the one with the given
// path, or none.
std::vector<boost::shared_ptr<ZEV::SyncSelectFolderInfo>> FindChain(
    const boost::shared_ptr<ZEV::SyncSelectFolderInfo>& root, const std::string& path) {
  std::vector<boost::shared_ptr<ZEV::SyncSelectFolderInfo>> chain;
  boost::shared_ptr<ZEV::SyncSelectFolderInfo> node = root;
  for (const fs::path& part : fs::path(path).relative_path()) {
    if (part.empty() || part == ".") {
      continue;
    }
    const std::wstring name = ZEV::UTF8ToWide(part.string());
    boost::shared_ptr<ZEV::SyncSelectFolderInfo> next;
    for (const auto& child : node->Children()) {
      if (child->FolderName() == name) {
        next = child;
        break;
      }
    }
    if (!next) {
      return {};
    }
    node = next;
    chain.push_back(node);
  }
  return chain;
}

// As a check box of the tree: the folder and everything below it.
void SetSynced(const boost::shared_ptr<ZEV::SyncSelectFolderInfo>& node, bool synced) {
  node->SetIsSynced(synced);
  for (const auto& child : node->Children()) {
    SetSynced(child, synced);
  }
}

}  // namespace

SyncClient::SyncClient(SyncClientOptions options) : options_(std::move(options)) {
  PrepareInstallation();
}

SyncClient::~SyncClient() { Shutdown(); }

void SyncClient::PrepareInstallation() {
  const fs::path home = fs::absolute(options_.home);
  fs::create_directories(home);
  // Everything of this installation lives below its home: preferences, secrets, databases,
  // logs and the workspace.
  SetEnvironment("HOME", home);
  SetEnvironment("XDG_CONFIG_HOME", home / ".config");
  SetEnvironment("XDG_DATA_HOME", home / ".local/share");
  SetEnvironment("XDG_STATE_HOME", home / ".local/state");
  SetEnvironment("XDG_CACHE_HOME", home / ".cache");
  // No desktop secret service: the secrets go to the owner-only file below the home.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  SyncClientAppManager::Install();
  loop_ = boost::make_shared<ZEV::PlainMainLoop>();
  ZEV::IMainLoop::Install(loop_);

  const auto preferences = ZEV::IPreferences::Instance();
  preferences->SetSetting(ZEV::Session::kWsServerBaseKey, ZEV::UTF8ToWide(options_.server));
  preferences->SetSetting(ZEV::kHTTPTrustedCAFileKey,
                          options_.caFile.empty()
                              ? std::wstring()
                              : ZEV::UTF8ToWide(fs::absolute(options_.caFile).string()));
  preferences->SetSetting(ZEV::WS::kSyncPaused, false);
  ArmFault(*preferences);
  preferences->SetSetting(ZEV::Debug::kInduceZeroByteDownload, options_.zeroByteDownloads);

  // A new installation gets its folders once; later runs never make the workspace again, so
  // that a workspace that went missing is reported rather than replaced by an empty one.
  const auto existing = ZEV::IConfiguration::RawFactory();
  if (!fs::exists(ZEV::WideToUTF8(existing->GetWorkspaceAdminFolderspec()))) {
    ZEV::LinuxConfigurationEra2 fresh;
    fs::create_directories(ZEV::WideToUTF8(fresh.GetWorkspaceUserFolderspec()));
    fs::create_directories(ZEV::WideToUTF8(fresh.GetWorkspaceTempFolderspec()));
    // As the agent makes it: the databases name the user's files.
    const std::string admin = ZEV::WideToUTF8(fresh.GetWorkspaceAdminFolderspec());
    fs::create_directories(admin);
    fs::permissions(admin, fs::perms::owner_all, fs::perm_options::replace);
  }
}

void SyncClient::ArmFault(ZEV::IPreferences& preferences) const {
  // The preferences outlive the run: a fault armed for an earlier run is switched off here.
  if (options_.faultTest.empty()) {
    preferences.DeleteSetting(ZEV::GEN_TESTKEY);
    return;
  }
  const std::wstring group = L"SyncClientFaults";
  const std::wstring stem = group + L"\\" + ZEV::UTF8ToWide(options_.faultTest);
  preferences.SetSetting(ZEV::GEN_TESTKEY, group);
  preferences.SetSetting(stem + L"Exception", std::to_wstring(options_.faultCode));
  // Every call of the run: how often a pass reaches the point is not the test's business.
  preferences.SetSetting(stem + L"Count", std::wstring(L"1000000"));
  preferences.SetSetting(stem + L"Threshold", std::wstring(L"0"));
  preferences.SetSetting(stem + L"Name", std::wstring());
  if (options_.faultNumBytes.empty()) {
    preferences.DeleteSetting(stem + L"NumBytes");
  } else {
    preferences.SetSetting(stem + L"NumBytes", ZEV::UTF8ToWide(options_.faultNumBytes));
  }
}

void SyncClient::BuildSession() {
  // The agent tells the user and stops; the session's parts cannot be built without it.
  const std::wstring workspace = ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec();
  if (!fs::is_directory(ZEV::WideToUTF8(workspace))) {
    throw std::runtime_error("the workspace folder " + ZEV::WideToUTF8(workspace) +
                             " is missing");
  }
  ui_ = boost::make_shared<SyncClientUI>();
  summary_ = boost::make_shared<PassSummaryListener>();
  const boost::shared_ptr<ZEV::PlainMainLoop> loop = loop_;
  summary_->onPassEnded = [loop] { loop->Post([] {}); };
  session_ = ZEV::Session::CreateInstance(ui_, boost::make_shared<ZEV::SessionServiceFactory>());
  controller_ = boost::dynamic_pointer_cast<ZEV::SynchronizationController>(
      session_->GetSyncController());
  controller_->AddStatusListener(summary_);
  SyncClientAppManager::Instance()->SetController(controller_);
}

std::string SyncClient::StartSignIn() {
  if (!session_) {
    BuildSession();
  }
  ui_->onWorkspaceViewReady = [this] {
    TakeFirstRunFolderChoice();
    session_->StartSyncController();
  };
  session_->GetCredentials()->SetUsernameAndPassword(ZEV::UTF8ToWide(options_.user),
                                                     ZEV::UTF8ToWide(options_.password));
  const auto status = session_->GetConcreteLoginController()->RequestLoginWithCallback(
      false, 0, [this](ZEV::ILoginController::LoginStatus result) {
        if (result != ZEV::ILoginController::kLoginSuccess) {
          signInFailure_ = "sign-in failed (status " + std::to_string(result) + ", code " +
                           std::to_string(session_->GetLoginController()->GetLastErrorCode()) +
                           ")";
        }
      });
  if (status != ZEV::ILoginController::kLoginPending &&
      status != ZEV::ILoginController::kLoginSuccess) {
    return "sign-in could not start (status " + std::to_string(status) + ")";
  }
  return std::string();
}

void SyncClient::TakeFirstRunFolderChoice() {
  // The window shows every folder as it will be and the user presses OK.
  ZEV::SyncSelectTreeSource::WriteChangesToDB(
      ZEV::SyncSelectTreeSource::GetFullWorkspace(session_), session_);
}

template <typename Done>
std::string SyncClient::RunUntil(Done done, int limitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (!done()) {
    if (!signInFailure_.empty()) {
      return signInFailure_;
    }
    if (!ui_->Failure().empty()) {
      return ui_->Failure();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return "no end after " + std::to_string(limitSeconds) + " s";
    }
    // The end of a pass posts a wake-up; the slice only bounds how late a deadline is seen.
    loop_->RunOnce(boost::posix_time::seconds(1));
  }
  return std::string();
}

int SyncClient::Sync() {
  std::string failure = StartSignIn();
  if (failure.empty()) {
    failure = RunUntil([this] { return summary_->Read().passesEnded > 0; }, kPassLimitSeconds);
  }
  // Stopping the controller cancels a pass it began after the awaited one (woken by the
  // files that pass changed); the program reports the pass it ran.
  Shutdown();
  PassSummaryListener::Summary summary = summary_->Read();
  summary_->ReadFirstPass(summary);
  std::cout << PassSummaryListener::Line(summary) << std::endl;
  if (failure.empty() && !summary.lastPassCompleted) {
    failure = summary.lastFailure;
  }
  if (!failure.empty()) {
    std::cerr << "tarnwick-syncclient: " << failure << std::endl;
    return 1;
  }
  return 0;
}

int SyncClient::Watch(int seconds, const sigset_t& signals) {
  // Until now a signal would have ended the program: a test signals only after this line.
  std::cout << "watch started" << std::endl;
  BuildSession();
  // Printed on the synchronisation thread as the pass starts and ends, so that a test reading
  // the output sees them in order and can tell which pass began after its request.
  summary_->onPassStarted = [] { std::cout << "pass started" << std::endl; };
  // The listener owns the callback: a plain pointer keeps it from owning itself.
  PassSummaryListener* const summary = summary_.get();
  const std::function<void()> wake = summary_->onPassEnded;
  summary_->onPassEnded = [summary, wake] {
    const PassSummaryListener::Summary now = summary->Read();
    std::cout << "pass ended: "
              << (now.lastPassCompleted ? std::string("complete") : "failed: " + now.lastFailure)
              << std::endl;
    wake();
  };
  std::string failure = StartSignIn();
  if (failure.empty()) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A watch outlives a test killed before it could stop it; it ends with its parent instead.
    const pid_t parent = ::getppid();
    bool stop = false;
    failure = RunUntil(
        [&] {
          const timespec now{0, 0};
          for (int taken; !stop && (taken = sigtimedwait(&signals, nullptr, &now)) > 0;) {
            // Before sign-in the request would start the controller early; its first pass
            // is on its way then anyway.
            if (taken == SIGUSR1 && controller_->IsRunning()) {
              controller_->SynchronizeNow(true);
            } else if (taken == SIGTERM) {
              stop = true;
            }
          }
          return stop || ::getppid() != parent || std::chrono::steady_clock::now() >= end;
        },
        seconds + 1);
  }
  Shutdown();
  std::cout << PassSummaryListener::Line(summary_->Read()) << std::endl;
  if (!failure.empty()) {
    std::cerr << "tarnwick-syncclient: " << failure << std::endl;
    return 1;
  }
  return 0;
}

int SyncClient::Select(const std::string& folder, bool selected) {
  BuildSession();
  if (!session_->GetSyncContext()->IsLWVSetup()) {
    std::cerr << "tarnwick-syncclient: the folder list is not there yet; sync first" << std::endl;
    Shutdown();
    return 1;
  }
  const auto tree = ZEV::SyncSelectTreeSource::GetFullWorkspace(session_);
  const auto chain = FindChain(tree, folder);
  if (chain.empty()) {
    std::cerr << "tarnwick-syncclient: no folder " << folder << " in the workspace" << std::endl;
    Shutdown();
    return 1;
  }
  SetSynced(chain.back(), selected);
  if (selected) {
    // The tree shows a folder with a chosen subfolder as chosen or mixed, and keeps it selected
    // either way: its parents come with it, their other subfolders stay as they are.
    for (auto parent = chain.begin(); parent + 1 != chain.end(); ++parent) {
      (*parent)->SetIsSynced(true);
    }
  }
  ZEV::SyncSelectTreeSource::WriteChangesToDB(tree, session_);
  Shutdown();
  return 0;
}

void SyncClient::Shutdown() {
  if (session_) {
    session_->Shutdown();
    session_.reset();
  }
  controller_.reset();
  SyncClientAppManager::Instance()->SetController(nullptr);
  if (loop_) {
    // Deliveries still queued hold services; let them run before the process ends.
    loop_->RunPending();
    loop_->RunPending();
  }
}

}  // namespace ZEVE2E
