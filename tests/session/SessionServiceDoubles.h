/*
 * Lets a test follow the order in which a session builds its services and what it then asks of
 * them. TestServiceFactory answers the create calls, keeps the latest context, controller and
 * populator in public members, and hands its ServiceLog on to the controller and populator, so
 * their calls line up behind the build entries. The context double writes no entries but keeps
 * values and counts for the test to read. Factory, controller, populator and user interface hold
 * the log by reference, so it must outlive them. The context has to be created before the
 * controller and populator, whose entries note whether they were given that same context.
 */
#pragma once

// Small stand-ins for the services of the layers above the session (synchronisation context
// and controller, status listeners, initial population, option calls) and for the user
// interface. Each records what the session asked of it in one shared, ordered log.

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "events/NullFileSynchronizationStatusListener.h"
#include "foundation/Exceptions.h"
#include "foundation/options/IOptionCallManager.h"
#include "foundation/options/OptionManagement.h"
#include "session/IInitialLWVFolderPopulator.h"
#include "session/ISessionServiceFactory.h"
#include "session/ISessionSynchronizationContext.h"
#include "session/ISessionSynchronizationController.h"
#include "session/IUIControllerInterface.h"
#include "session/InitalLWVFolderPopulatorCallback.h"
#include "session/LoginController.h"
#include "session/SAML.h"
#include "session/Session.h"
#include "session/SessionTestSupport.h"

namespace ZEVTest {

// An ordered record of what was built and called, shared by the doubles; any thread.
class ServiceLog {
 public:
  void Add(const std::string& entry) {
    // The order of entries is the order in which threads get this lock.
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied while the lock is held, so the caller can walk through the list while other threads
    // go on adding.
    return entries_;
  }
  int Count(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const std::string& e : entries_) {
      // Compares whole entries: after "controller:resume now", counting "controller:resume" gives
      // 0.
      count += e == entry ? 1 : 0;
    }
    return count;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Option calls that never reach a server: option management runs on its defaults.
class OfflineOptionCallManager : public ZEV::IOptionCallManager {
 public:
  boost::shared_ptr<ZEV::IOptionServerCall> CreateCall(const ZEV::OptionRequest&) override {
    // Throws instead of returning an empty pointer, so option management meets an ordinary
    // connection failure and never holds a call object from here.
    throw ZEV::InternetConnectionFailure(L"offline", 0, ZEV::INTERNETCONNECTIONFAILURE);
  }
};

class TestSyncContext : public ZEV::ISessionSynchronizationContext {
 public:
  explicit TestSyncContext(bool lwvSetup) : lwvSetup_(lwvSetup) {}
  void SetDefaultRetryTimeOut(unsigned long long milliseconds) override {
    defaultRetry = milliseconds;
    // The counter tells a time-out set to 0 from one never set, as the value itself starts at 0.
    // It goes up after the value is stored, so a reader that sees the count also sees the value.
    ++defaultRetrySets;
  }
  void SetMaxRetryTimeOut(unsigned long long milliseconds) override {
    maxRetry = milliseconds;
    ++maxRetrySets;
  }
  bool IsLWVSetup() override { return lwvSetup_; }

  // Atomic because the session may set them from another thread than the one on which the test
  // reads them.
  std::atomic<std::uint64_t> defaultRetry{0}, maxRetry{0};
  std::atomic<int> defaultRetrySets{0}, maxRetrySets{0};

 private:
  const bool lwvSetup_;
};

// Inherits its event handling unchanged and adds a name, by which the controller double can tell
// in the log which listener it was given.
class NamedListener : public ZEV::NullFileSynchronizationStatusListener {
 public:
  explicit NamedListener(std::string name) : name(std::move(name)) {}
  const std::string name;
};

class TestSyncController : public ZEV::ISessionSynchronizationController {
 public:
  explicit TestSyncController(ServiceLog& log) : log_(log) {}
  void Start() override {
    // Logged before the flag changes, here and in Stop, Pause and Resume: whoever sees the new
    // state also finds the entry in the log.
    log_.Add("controller:start");
    running_ = true;
  }
  void Stop() override {
    log_.Add("controller:stop");
    running_ = false;
  }
  void Pause() override {
    log_.Add("controller:pause");
    // Pausing leaves running_ alone, so a paused controller still counts as running.
    paused_ = true;
  }
  void Resume(bool synchronizeNow) override {
    // Gives "controller:resume now" or "controller:resume later", so a test can check the argument
    // along with the call.
    log_.Add(std::string("controller:resume ") + (synchronizeNow ? "now" : "later"));
    paused_ = false;
  }
  bool IsRunning() override { return running_.load(); }
  bool IsPaused() override { return paused_.load(); }
  // Stays false even after SynchronizeNow, since that does no work here beyond its log entry.
  bool IsSynchronizing() override { return false; }
  void SynchronizeNow(bool userRequested) override {
    // A request by the user is logged as "controller:sync now by user", any other as
    // "controller:sync now".
    log_.Add(std::string("controller:sync now") + (userRequested ? " by user" : ""));
  }
  void DeleteTempFiles() override {}
  void AddStatusListener(
      boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> listener) override {
    // The cast gives null for another type of listener and for an empty pointer; both are logged
    // as "?". The listener is not kept, so no events reach it from here.
    const auto* named = dynamic_cast<const NamedListener*>(listener.get());
    log_.Add("controller:add " + (named ? named->name : std::string("?")));
  }
  void RemoveStatusListener(
      boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> listener) override {
    const auto* named = dynamic_cast<const NamedListener*>(listener.get());
    log_.Add("controller:remove " + (named ? named->name : std::string("?")));
  }
  // Follows running_, so it is also true before the first Start.
  bool SyncThreadShouldStop() override { return !running_.load(); }

 private:
  ServiceLog& log_;
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
};

class TestPopulator : public ZEV::IInitialLWVFolderPopulator {
 public:
  TestPopulator(ServiceLog& log, boost::shared_ptr<ZEV::InitalLWVFolderPopulatorCallback> callback)
      : callback(std::move(callback)), log_(log) {}
  // Starting and stopping do no work and report nothing back; a test that wants an outcome calls
  // callback itself.
  void Start() override { log_.Add("populator:start"); }
  void Stop() override { log_.Add("populator:stop"); }

  // Public so that a test can play the populator's part towards the session. It is an owning
  // pointer, so the target stays alive until the populator is gone or the callback is reset.
  boost::shared_ptr<ZEV::InitalLWVFolderPopulatorCallback> callback;

 private:
  ServiceLog& log_;
};

class TestUIController : public ZEV::IUIControllerInterface {
 public:
  explicit TestUIController(ServiceLog& log) : log_(log) {}
  void OnSignInStatusChange(int status) override {
    // Logs the status as its plain number, so entries look like "ui:signin 2".
    log_.Add("ui:signin " + std::to_string(status));
  }
  void LWVSetupComplete() override { log_.Add("ui:lwv complete"); }
  void LWVSetupConnectionError() override { log_.Add("ui:lwv connection error"); }
  void LWVSetupError() override { log_.Add("ui:lwv error"); }
  boost::shared_ptr<ZEV::ILoginUXInterface> CreateLoginUX() override {
    log_.Add("ui:login window");
    // Hands out the same object each time. It is empty until the test sets window, so that has to
    // happen before the session asks for one.
    return window;
  }

  boost::shared_ptr<TestLoginWindow> window;

 private:
  ServiceLog& log_;
};

// Builds the doubles; records each build with what the session already offered at that time.
class TestServiceFactory : public ZEV::ISessionServiceFactory {
 public:
  TestServiceFactory(ServiceLog& log, bool contextLWVSetup)
      : log_(log), contextLWVSetup_(contextLWVSetup) {}

  boost::shared_ptr<ZEV::IOptionCallManager> CreateOptionCallManager(
      const boost::shared_ptr<ZEV::Session>& session) override {
    // The words after the name appear in a fixed order, each only if that part exists, up to
    // "options calls +calls +credentials +saml +user +login". Comparing the entry therefore checks
    // what the session had built before it asked.
    log_.Add(std::string("options calls") + (session->GetCallManager() ? " +calls" : "") +
             (session->GetCredentials() ? " +credentials" : "") +
             (session->GetSAML() ? " +saml" : "") + (session->GetUser() ? " +user" : "") +
             (session->GetLoginController() ? " +login" : ""));
    return boost::shared_ptr<ZEV::IOptionCallManager>(new OfflineOptionCallManager);
  }
  boost::shared_ptr<ZEV::ISessionSynchronizationContext> CreateSynchronizationContext(
      const boost::shared_ptr<ZEV::Session>& session) override {
    // Options count only once they are running. The null check comes first, so a session without
    // options just lacks the word.
    log_.Add(std::string("context") +
             (session->GetOptions() && session->GetOptions()->IsRunning() ? " +options" : "") +
             (session->GetLoginController() ? " +login" : ""));
    // A second call replaces the stored context, and later comparisons are made with the newer
    // one.
    context.reset(new TestSyncContext(contextLWVSetup_));
    return context;
  }
  boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> CreateServerLogListener() override {
    log_.Add("server log listener");
    // Returned but not kept by the factory. It shows up again as "controller:add server log" when
    // it is given to the controller double.
    return boost::shared_ptr<ZEV::IFileSynchronizationStatusListener>(
        new NamedListener("server log"));
  }
  boost::shared_ptr<ZEV::ISessionSynchronizationController> CreateSynchronizationController(
      const boost::shared_ptr<ZEV::ISessionSynchronizationContext>& givenContext,
      const boost::shared_ptr<ZEV::Session>&) override {
    // Compares the pointers, so "+context" means the very object made above. Two empty pointers
    // are equal as well, so the word tells something only after a context was created.
    log_.Add(std::string("controller") + (givenContext == context ? " +context" : ""));
    controller.reset(new TestSyncController(log_));
    return controller;
  }
  boost::shared_ptr<ZEV::IFileSynchronizationStatusListener> CreateStatisticsListener() override {
    log_.Add("statistics listener");
    return boost::shared_ptr<ZEV::IFileSynchronizationStatusListener>(
        new NamedListener("statistics"));
  }
  boost::shared_ptr<ZEV::IInitialLWVFolderPopulator> CreateInitialPopulator(
      const boost::shared_ptr<ZEV::Session>& session,
      const boost::shared_ptr<ZEV::ISessionSynchronizationContext>& givenContext,
      const boost::shared_ptr<ZEV::InitalLWVFolderPopulatorCallback>& callback) override {
    // The callback is compared with the session as its callback base, so "+session callback" means
    // that the session passed itself and not some helper object.
    log_.Add(std::string("populator") + (givenContext == context ? " +context" : "") +
             (callback.get() == static_cast<ZEV::InitalLWVFolderPopulatorCallback*>(session.get())
                  ? " +session callback"
                  : ""));
    populator.reset(new TestPopulator(log_, callback));
    return populator;
  }

  // Shared with the session, so a test can still read them after the session has let go of its own
  // pointers. Each is empty until its create call and then holds the latest one built.
  boost::shared_ptr<TestSyncContext> context;
  boost::shared_ptr<TestSyncController> controller;
  boost::shared_ptr<TestPopulator> populator;

 private:
  ServiceLog& log_;
  // Passed to each context made here, as its fixed answer to IsLWVSetup.
  const bool contextLWVSetup_;
};

}  // namespace ZEVTest
