/*
 * Drives the synchronisation engine through a whole pass and records which steps it took.
 * PassFixture builds the context in SetUp, the test arms the Script, and RunPass lets the engine
 * call the recording classes. A recorded call goes through Script::Step, which notes the name in
 * the Journal and then runs a scripted action, before a real hierarchy or strategy carries on with
 * its own work. Steps are matched by plain strings, so the text given to ThrowAt, FailAt or Count
 * must equal the noted name exactly. The fixture's one Journal and one Script are held by
 * reference throughout and must outlive the objects that use them.
 */
#pragma once

// One synchronisation pass on a temporary workspace against the in-process reference server:
// the real local hierarchy, the real server hierarchy and the real transfer strategy, each
// noting its calls in a shared journal, and small recording stand-ins for the folder and file
// delegates, whose phases are built elsewhere. A script makes any step throw or fail.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "events/IFileSynchronizationStatusListener.h"
#include "filesync/IFileSynchronizationDelegate.h"
#include "filesync/IFolderSynchronizationDelegate.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/CommonSynchronizationContext.h"
#include "serverapi/ServerFileHierarchy.h"
#include "serverapi/WorkspaceTestSession.h"
#include "support/TempHome.h"
#include "synccontrol/SynchronizationEngine.h"
#include "transfer/ResumableFileTransferStrategy.h"
#include "transfer/WorkspaceTransferAPI.h"

namespace ZEVTest {

// The calls of one or more passes, in order. Thread-safe.
class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  // Returns a copy made under the lock, so a test can loop over it while another thread goes on
  // adding entries.
  std::vector<std::string> Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // Compares whole entries, not prefixes: after "AnalyzeFolders", "AnalyzeFiles",
  // "AnalyzeFolders", the count of "AnalyzeFolders" is 2, and that of "Analyze" is 0.
  int Count(const std::string& entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const std::string& e : entries_) {
      count += e == entry ? 1 : 0;
    }
    return count;
  }
  // Forgets the entries only; what the script has armed stays armed for the next pass.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  // Mutable because the const readers lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// What the steps of a pass do beyond noting themselves: throw, or report failure.
class Script {
 public:
  explicit Script(Journal& journal) : journal_(journal) {}

  // The step notes itself, then throws if the script says so (once per ThrowAt).
  void Step(const std::string& name) {
    // Noted before the action runs, so the journal shows the step even when it throws.
    journal_.Add(name);
    // The action is copied out under the lock and called after the lock is released. It may block
    // for a long time, as those of ControllerFixture do, and other threads must still be able to
    // pass their steps and arm new ones meanwhile.
    std::function<void()> thrower;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = throwers_.find(name);
      if (it != throwers_.end()) {
        thrower = it->second;
        // A one-time action is removed before it runs, so a repeat of the same step, in this pass
        // or the next, goes through.
        if (always_.count(name) == 0) {
          throwers_.erase(it);
        }
      }
    }
    if (thrower) {
      // An action that returns instead of throwing only delays the step, which then continues
      // normally; HoldNextPass relies on this.
      thrower();
    }
  }
  // Asking does not use the failure up: a name given to FailAt reports false until Reset.
  bool Result(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return failing_.count(name) == 0;
  }
  // Arms one action per name; a second call for the same name before the step is reached replaces
  // the first.
  void ThrowAt(const std::string& name, std::function<void()> thrower) {
    std::lock_guard<std::mutex> lock(mutex_);
    throwers_[name] = std::move(thrower);
  }
  // Every time, until Reset.
  void ThrowAlways(const std::string& name, std::function<void()> thrower) {
    std::lock_guard<std::mutex> lock(mutex_);
    throwers_[name] = std::move(thrower);
    always_.insert(name);
  }
  // Matters only for delegate phases that return a bool. The hierarchy updates, ResetFileTracking
  // and AnalyzeFolders never ask Result, and AnalyzeFiles and FinalizeSynchronization drop the
  // answer; use ThrowAt for those.
  void FailAt(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_.insert(name);
  }
  // Disarms the script but leaves the journal's entries alone.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    throwers_.clear();
    always_.clear();
    failing_.clear();
  }

 private:
  Journal& journal_;
  std::mutex mutex_;
  std::map<std::string, std::function<void()>> throwers_;
  // Names whose action survives being run; the action itself is in throwers_.
  std::set<std::string> always_;
  std::set<std::string> failing_;
};

// Notes the whole-pass events; keeps the address of the last exception it was given.
class PassListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  explicit PassListener(Journal& journal) : journal_(journal) {}
  void OnSynchronizationStart(bool requested) override {
    // A requested pass gets an entry of its own, so Count("OnSynchronizationStart") does not
    // include it.
    journal_.Add(requested ? "OnSynchronizationStart(requested)" : "OnSynchronizationStart");
  }
  void OnSynchronizationWillRestart() override { journal_.Add("OnSynchronizationWillRestart"); }
  void OnSynchronizationConnectedToServer() override {
    journal_.Add("OnSynchronizationConnectedToServer");
  }
  void OnSynchronizationComplete() override { journal_.Add("OnSynchronizationComplete"); }
  void OnAuthenticationFailure() override { journal_.Add("OnAuthenticationFailure"); }
  void OnSynchronizationAbort(const std::exception& error) override {
    // Stored before the entry is added, so a thread that sees the entry also finds the address.
    // The exception belongs to the caller and may be gone after this call: compare the address, do
    // not dereference it.
    lastError_ = &error;
    journal_.Add("OnSynchronizationAbort");
  }
  void OnSynchronizationCancelled() override { journal_.Add("OnSynchronizationCancelled"); }
  void OnInternetConnectionFailure() override { journal_.Add("OnInternetConnectionFailure"); }
  void OnInternetTimeoutException() override { journal_.Add("OnInternetTimeoutException"); }
  void OnSyncAnalysisStart() override { journal_.Add("OnSyncAnalysisStart"); }
  void OnSyncAnalysisComplete() override { journal_.Add("OnSyncAnalysisComplete"); }

  // Null until the first abort is reported.
  std::atomic<const std::exception*> lastError_{nullptr};

 private:
  Journal& journal_;
};

// What a pass handed to a delegate.
struct DelegateInputs {
  // Shared pointers, so what a pass handed over can still be examined after its engine is gone,
  // until a later setter call replaces it.
  boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> listener;
  boost::shared_ptr<ZEV::IAbortOperationCheck> abortCheck;
  boost::shared_ptr<ZEV::SyncEngineExceptionHandler> handler;
};

// Stands in for the folder phases: it changes no folders, and its phases succeed unless the script
// says otherwise or they get unexpected input.
class RecordingFolderDelegate : public ZEV::IFolderSynchronizationDelegate {
 public:
  explicit RecordingFolderDelegate(Script& script) : script_(script) {}

  ZEV::FolderPath AnalyzeFolders() override {
    script_.Step("AnalyzeFolders");
    // The path holds the root alone, which is the form that Phase checks for in the later steps.
    return ZEV::FolderPath{root_};
  }
  bool SynchronizeFolderChanges(ZEV::FolderPath& path, std::uint64_t parentActions) override {
    // Phase comes first so that the step is noted even when parentActions is not 0; a nonzero
    // value then makes the phase report failure.
    return Phase("SynchronizeFolderChanges", path) && parentActions == 0;
  }
  bool SynchronizeFolderDeletes(ZEV::FolderPath& path) override {
    return Phase("SynchronizeFolderDeletes", path);
  }
  bool SynchronizeFolderSelectCommits(ZEV::FolderPath& path) override {
    return Phase("SynchronizeFolderSelectCommits", path);
  }
  void FinalizeSynchronization(ZEV::FolderPath& path) override {
    // There is no result to return, so only a scripted throw can make this step fail.
    Phase("FinalizeSynchronization", path);
  }
  std::uint64_t GetFolderSynchronizationActions(
      ZEV::FolderPath&, boost::shared_ptr<ZEV::SynchronizedFolder>) override {
    return 0;
  }
  void SetStatusListener(
      boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> listener) override {
    inputs.listener = listener;
  }
  void SetAbortCheck(boost::shared_ptr<ZEV::IAbortOperationCheck> abortCheck) override {
    inputs.abortCheck = abortCheck;
  }
  void SetExceptionHandler(boost::shared_ptr<ZEV::SyncEngineExceptionHandler> handler) override {
    inputs.handler = handler;
  }
  boost::shared_ptr<ZEV::IFolderSynchronizationDatabase> GetFolderSynchronizationDatabase()
      override {
    return nullptr;
  }

  // Public so that tests can reach it; ControllerFixture polls the abort check from inside
  // AnalyzeFolders.
  DelegateInputs inputs;
  // Every later phase must receive the tree that the analysis returned.
  const boost::shared_ptr<ZEV::SynchronizedFolder> root_ =
      boost::make_shared<ZEV::SynchronizedFolder>();

 private:
  bool Phase(const std::string& name, ZEV::FolderPath& path) {
    // The right tree means exactly one element that is the same object as root_, not an equal one.
    // Otherwise the step is noted as, say, "SynchronizeFolderDeletes on another tree", so a test
    // that expects the plain name notices, and an action armed under the plain name does not run.
    script_.Step(path.size() == 1 && path.front() == root_ ? name : name + " on another tree");
    return script_.Result(name);
  }
  Script& script_;
};

// Stands in for the file phases and touches no files. It takes the folder delegate's root, so both
// delegates check their phases against the same tree.
class RecordingFileDelegate : public ZEV::IFileSynchronizationDelegate {
 public:
  RecordingFileDelegate(Script& script, boost::shared_ptr<ZEV::SynchronizedFolder> root)
      : script_(script), root_(std::move(root)) {}

  void AnalyzeFiles(ZEV::FolderPath& path) override { Phase("AnalyzeFiles", path); }
  bool DeleteFilesReplacedByFolders(ZEV::FolderPath& path) override {
    return Phase("DeleteFilesReplacedByFolders", path);
  }
  bool SynchronizeFiles(ZEV::FolderPath& path) override { return Phase("SynchronizeFiles", path); }
  void SetStatusListener(
      boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> listener) override {
    // As the real delegate does: the listener goes on to the handler.
    inputs.listener = listener;
    // The listener is passed on only when SetExceptionHandler came first; a handler set afterwards
    // does not get it from here.
    if (inputs.handler) {
      inputs.handler->SetStatusListener(listener);
    }
  }
  void SetAbortCheck(boost::shared_ptr<ZEV::IAbortOperationCheck> abortCheck) override {
    inputs.abortCheck = abortCheck;
  }
  void SetExceptionHandler(boost::shared_ptr<ZEV::SyncEngineExceptionHandler> handler) override {
    inputs.handler = handler;
  }
  boost::shared_ptr<ZEV::IFileSynchronizationDatabase> GetFileSynchronizationDatabase() override {
    return nullptr;
  }

  DelegateInputs inputs;

 private:
  bool Phase(const std::string& name, ZEV::FolderPath& path) {
    script_.Step(path.size() == 1 && path.front() == root_ ? name : name + " on another tree");
    return script_.Result(name);
  }
  Script& script_;
  boost::shared_ptr<ZEV::SynchronizedFolder> root_;
};

// The real hierarchies and strategy, noting the calls a pass makes of them.
class RecordingLocalHierarchy : public ZEV::LocalFileHierarchy {
 public:
  // The script comes first; the remaining arguments go unchanged to the real hierarchy's
  // constructor.
  template <typename... Args>
  RecordingLocalHierarchy(Script& script, Args&&... args)
      : ZEV::LocalFileHierarchy(std::forward<Args>(args)...), script_(script) {}
  bool Update(ZEV::IAbortOperationCheck* abortCheck, bool useChangeList) override {
    // The mode is part of the name, so a script can target one kind of update. A throw here leaves
    // the real update undone.
    script_.Step(useChangeList ? "local Update(changes)" : "local Update(full)");
    return ZEV::LocalFileHierarchy::Update(abortCheck, useChangeList);
  }

 private:
  Script& script_;
};

class RecordingServerHierarchy : public ZEV::ServerFileHierarchy {
 public:
  template <typename... Args>
  RecordingServerHierarchy(Script& script, Args&&... args)
      : ZEV::ServerFileHierarchy(std::forward<Args>(args)...), script_(script) {}
  bool Update(ZEV::IAbortOperationCheck* abortCheck, bool useChangeList) override {
    // DeltaSettingTest looks for the "remote Update" prefix and reads from the rest whether the
    // pass asked for changes or for the full contents.
    script_.Step(useChangeList ? "remote Update(changes)" : "remote Update(full)");
    return ZEV::ServerFileHierarchy::Update(abortCheck, useChangeList);
  }

 private:
  Script& script_;
};

class RecordingStrategy : public ZEV::ResumableFileTransferStrategy {
 public:
  template <typename... Args>
  RecordingStrategy(Script& script, Args&&... args)
      : ZEV::ResumableFileTransferStrategy(std::forward<Args>(args)...), script_(script) {}
  void ResetFileTracking() override {
    // When the script throws here, the real tracking is not reset.
    script_.Step("ResetFileTracking");
    ZEV::ResumableFileTransferStrategy::ResetFileTracking();
  }

 private:
  Script& script_;
};

class TestSyncContext : public ZEV::CommonSynchronizationContext {
 public:
  using ZEV::CommonSynchronizationContext::CommonSynchronizationContext;
  bool IsSynchronizationEnabled() override { return enabled; }
  boost::shared_ptr<ZEV::IFileSynchronizationContext> CreateNewContext() override {
    return nullptr;
  }
  // Atomic so that a test can switch it while another thread asks.
  std::atomic<bool> enabled{true};
};

// Gives each test a home of its own before the server and the session are made.
struct FreshHome {
  TempHome home_;
};

// FreshHome is listed first because bases are constructed in that order and destroyed in reverse:
// the temporary home exists before CallFrameworkFixture is constructed and goes after it. A
// derived fixture that overrides SetUp or TearDown must call the ones here.
class PassFixture : public FreshHome, public CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    logger_ = ZEVLOG::Logger::Default();
    // Kept so that TearDown can put it back and the debug level does not carry over to later
    // tests.
    previousLevel_ = logger_->GetOverride();
    logger_->SetOverride(ZEVLOG::kDebugLevel);
    const auto config = ZEV::IConfiguration::RawFactory();
    userFolder_ = ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec());
    // Both folders must exist before BuildContext, whose objects are given the workspace folder
    // and database paths.
    std::filesystem::create_directories(userFolder_);
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    BuildContext(true);
  }
  void TearDown() override {
    // The context goes before the parts it was built from, and these go before the base class
    // tears down its side.
    context_.reset();
    local_.reset();
    remote_.reset();
    strategy_.reset();
    folderDelegate_.reset();
    fileDelegate_.reset();
    logger_->SetOverride(previousLevel_);
    CallFrameworkFixture::TearDown();
  }

  // With false, fileDelegate_ stays null and the context is built without a file delegate. The
  // order below matters, since later objects take earlier ones as arguments.
  void BuildContext(bool withFileDelegate) {
    const auto config = ZEV::IConfiguration::RawFactory();
    local_.reset(new RecordingLocalHierarchy(
        script_, config->GetWorkspaceUserFolderspec(), config->GetLWVDatabasePath(),
        config->GetWorkspaceSynchronizationIDDatabaseFilespec(), L"", false));
    workspaceSession_ = boost::make_shared<WorkspaceTestSession>(session_);
    remote_.reset(new RecordingServerHierarchy(
        script_, config->GetServerHierarchyDatabaseFilespec(), workspaceSession_));
    // Gets the same database path as the server hierarchy, and both hierarchies, so it is built
    // after them.
    strategy_.reset(new RecordingStrategy(script_, config->GetServerHierarchyDatabaseFilespec(),
                                          boost::make_shared<ZEV::WorkspaceTransferAPI>(session_),
                                          local_, remote_));
    folderDelegate_.reset(new RecordingFolderDelegate(script_));
    fileDelegate_.reset();
    if (withFileDelegate) {
      // Uses the root of the folder delegate just made; one from an earlier build would make the
      // file phases note "on another tree".
      fileDelegate_.reset(new RecordingFileDelegate(script_, folderDelegate_->root_));
    }
    // The final false is the flag that FileEventsTest sets to true, in a context of its own, to
    // have the workspace watched.
    context_.reset(new TestSyncContext(local_, remote_, folderDelegate_, fileDelegate_, strategy_,
                                       120000, 600000, false));
  }

  // One pass as the controller runs it.
  bool RunPass(bool forceFull, bool syncRequested) {
    // The engine is new for each pass, so whatever carries over between passes lives in the
    // context or in process-wide state such as the delta setting. Exceptions that leave
    // SynchronizeAll reach the test.
    ZEV::SynchronizationEngine engine(context_);
    engine.SetAbortCheck(abortCheck_);
    engine.SetStatusListener(listener_);
    return engine.SynchronizeAll(forceFull, syncRequested);
  }

  void SetPreference(const wchar_t* key, bool value) {
    // TearDown here does not undo this; a test that sets a key deletes it itself, as
    // DeltaSettingTest does.
    ZEV::IPreferences::Instance()->SetSetting(key, value);
  }

  // Declared before the script and the listener, which keep references to it; members are
  // destroyed in reverse order, so it outlives them.
  Journal journal_;
  // Declared before the recording objects for the same reason: they hold a reference to it.
  Script script_{journal_};
  boost::shared_ptr<PassListener> listener_{new PassListener(journal_)};
  boost::shared_ptr<ZEV::AbortOperationCheck> abortCheck_{new ZEV::AbortOperationCheck};
  boost::shared_ptr<WorkspaceTestSession> workspaceSession_;
  boost::shared_ptr<RecordingLocalHierarchy> local_;
  boost::shared_ptr<RecordingServerHierarchy> remote_;
  boost::shared_ptr<RecordingStrategy> strategy_;
  boost::shared_ptr<RecordingFolderDelegate> folderDelegate_;
  boost::shared_ptr<RecordingFileDelegate> fileDelegate_;
  boost::shared_ptr<TestSyncContext> context_;
  std::string userFolder_;
  // Not owned; only its level override is changed and restored.
  ZEVLOG::Logger* logger_ = nullptr;
  ZEVLOG::Level previousLevel_{};
};

}  // namespace ZEVTest
