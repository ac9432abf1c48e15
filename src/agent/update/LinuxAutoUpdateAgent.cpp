/*
 * Checks for updates on a background thread and, on request, hands an available one to
 * UpdateInstaller. Start clears the stopped flag and launches ExecuteThread, which runs the base
 * class's ProcessUpdate, passes news to the notification through the marshaller and sleeps for the
 * configured interval. Stop sets the flag, wakes the sleeper and joins the thread. A check that
 * fails with a standard exception is logged and the loop goes on to its next wait, so a passing
 * network fault costs one round.
 */
#include "agent/update/LinuxAutoUpdateAgent.h"

#include <vector>

#include <boost/chrono.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/thread/lock_guard.hpp>

#include "agent/update/BuiltInUpdateKey.h"
#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemListing.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

constexpr const wchar_t* kThreadFunction = L"void ZEV::LinuxAutoUpdateAgent::ExecuteThread()";

#ifndef ZEV_AGENT_VERSION
// A build that sets no version counts as "0", so a published version such as "1.2" compares as
// newer.
#define ZEV_AGENT_VERSION "0"
#endif

}  // namespace

boost::shared_ptr<IAutoUpdateAgent> IAutoUpdateAgent::CreateUpdateAgent(
    boost::shared_ptr<ILoginSession> session) {
  return boost::shared_ptr<IAutoUpdateAgent>(new LinuxAutoUpdateAgent(
      std::move(session), UTF8ToWide(ZEV_AGENT_VERSION), BuiltInUpdateKeyPem()));
}

LinuxAutoUpdateAgent::LinuxAutoUpdateAgent(boost::shared_ptr<ILoginSession> session,
                                           const std::wstring& installedVersion,
                                           const std::string& publicKeyPem)
    : IAutoUpdateAgent(std::move(session), installedVersion, publicKeyPem),
      marshaller_(ICrossThreadMarshaller::CreateInstance()),
      installEnvironment_(UpdateInstaller::Environment::ForThisProcess()) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate,
               L"LinuxAutoUpdateAgent::LinuxAutoUpdateAgent()");
}

LinuxAutoUpdateAgent::~LinuxAutoUpdateAgent() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate,
               L"LinuxAutoUpdateAgent::~LinuxAutoUpdateAgent()");
  // The thread's function uses this object, so the thread must have ended before the members are
  // destroyed.
  Stop();
}

void LinuxAutoUpdateAgent::Start() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"LinuxAutoUpdateAgent::Start()");
  boost::lock_guard<boost::mutex> lock(stateMutex_);
  if (!stopped_) {
    return;
  }
  if (thread_.joinable()) {
    thread_.join();  // stopped earlier; ended at once when its Stop ran
  }
  // Running before the thread exists: its first IsRunning must not see the agent stopped.
  stopped_ = false;
  // stateMutex_ is still held here, so the new thread's first IsRunning waits until Start has
  // returned.
  thread_ = boost::thread([this] {
    AutoPool pool;
    ExecuteThread();
  });
}

void LinuxAutoUpdateAgent::Stop() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"LinuxAutoUpdateAgent::Stop()");
  // IsRunning locks stateMutex_ itself and the mutex is not recursive, so this test must come
  // before the lock below.
  if (!IsRunning()) {
    return;
  }
  {
    // Released again before the join: the thread calls IsRunning on its way out and would
    // otherwise block on this mutex for good. Releasing it before waitMutex_ is taken also keeps
    // the lock order.
    boost::lock_guard<boost::mutex> lock(stateMutex_);
    stopped_ = true;
  }
  {
    // Taken once so that a thread between its test of the flag and its wait is waiting by now.
    boost::lock_guard<boost::mutex> lock(waitMutex_);
  }
  wakeUp_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool LinuxAutoUpdateAgent::IsRunning() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"LinuxAutoUpdateAgent::IsRunning()");
  boost::lock_guard<boost::mutex> lock(stateMutex_);
  return !stopped_;
}

bool LinuxAutoUpdateAgent::InstallUpdate() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"LinuxAutoUpdateAgent::InstallUpdate()");
  try {
    if (!IsUpdateAvailable()) {
      return false;
    }
    // The URL and the version are read from one manifest, so they belong together even if a check
    // puts another in place meanwhile.
    const boost::shared_ptr<SUpdateManifest> manifest = CurrentManifest();
    const std::wstring archive = GetInstallerPath(manifest->DownloadUrl, manifest->NewestVersion);
    UpdateInstaller installer(Verifier(), installEnvironment_);
    return installer.Install(WideToUTF8(archive), WideToUTF8(manifest->NewestVersion),
                             WideToUTF8(InstalledVersion()));
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate, L"The update is not installed: " << e);
    return false;
  }
}

UpdateInstallRoute LinuxAutoUpdateAgent::GetInstallRoute() {
  // The key is tested first: without one no archive is ever downloaded, so even a user
  // installation cannot be updated by this build.
  if (!Verifier().HasKey()) {
    return UpdateInstallRoute::kNotByThisBuild;
  }
  return UpdateInstaller::IsUserInstallation(installEnvironment_)
             ? UpdateInstallRoute::kByThisAgent
             : UpdateInstallRoute::kThroughItsPackage;
}

void LinuxAutoUpdateAgent::SetInstallEnvironment(UpdateInstaller::Environment environment) {
  installEnvironment_ = std::move(environment);
}

std::wstring LinuxAutoUpdateAgent::GetManifestName() { return kManifestName; }

void LinuxAutoUpdateAgent::RemoveOldVersions(const std::wstring& installerPath) {
  const std::wstring folder = GetUpdatesFolder();
  const std::wstring archive = ZEVFS::GetFileName(installerPath);
  std::vector<ZEVFS::FileSystemObject> entries;
  // Hidden and empty files are listed too, so that remains of broken downloads are cleared as
  // well.
  ZEVFS::GetFolderContents(
      folder, entries,
      ZEVFS::IteratorFlags::kIncludeHidden | ZEVFS::IteratorFlags::kIncludeZeroLengthFiles);
  for (const ZEVFS::FileSystemObject& entry : entries) {
    if (entry.name == archive || entry.name == archive + L".sig") {
      continue;
    }
    // Caught per entry, so that one that cannot be deleted does not keep the others from going.
    try {
      // Removes files and whole trees alike; a symbolic link goes, never what it points to.
      ZEVFS::DeleteFilespec(ZEVFS::AppendPath(folder, entry.name), false);
    } catch (const std::exception&) {
      // Left for the next clean-up.
    }
  }
}

// Remembers the text it last warned of, so an unchanged bad setting does not fill the log at every
// check. A good value clears the memory: "abc", "abc", "60", "abc" gives two warnings.
void LinuxAutoUpdateAgent::WarnOfInterval(const std::wstring& text, const wchar_t* consequence) {
  if (text == lastBadInterval_) {
    return;
  }
  lastBadInterval_ = text;
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
               kUpdateIntervalKey << L" \"" << text << L"\" " << consequence);
}

std::int64_t LinuxAutoUpdateAgent::GetUpdateIntervalMinutes() {
  const std::wstring fallback = GetDefaultUpdateIntervalInMinutes();
  const std::wstring text =
      IPreferences::Instance()->GetStringSetting(kUpdateIntervalKey, fallback);
  std::int64_t minutes = 0;
  try {
    // The whole text must be a number that fits: "90" gives 90, while "1.5" or a value too large
    // for 64 bits falls back to the default.
    minutes = boost::lexical_cast<std::int64_t>(text);
  } catch (const boost::bad_lexical_cast&) {
    WarnOfInterval(text, L"is not a number of minutes: checking every 10080 minutes");
    // The default must itself be a whole number. A failed cast here would leave this method and
    // end the thread's loop, because ExecuteThread calls it outside the inner try.
    return boost::lexical_cast<std::int64_t>(fallback);
  }
  if (minutes < 1) {
    // Zero or less would send one request after the other without pause.
    WarnOfInterval(text, L"is below one minute: checking every minute");
    return 1;
  }
  lastBadInterval_.clear();
  // For example, 99999999 is cut to 52704000 minutes.
  return std::min(minutes, kLongestIntervalMinutes);
}

void LinuxAutoUpdateAgent::WaitForNextCheck(std::int64_t minutes) {
  // The predicate takes stateMutex_ while waitMutex_ is held, which is the order the class
  // prescribes. The deadline is computed once, so a spurious wake-up tests the flag and sleeps on
  // without lengthening the interval.
  boost::unique_lock<boost::mutex> lock(waitMutex_);
  const boost::chrono::steady_clock::time_point deadline =
      boost::chrono::steady_clock::now() + boost::chrono::minutes(minutes);
  wakeUp_.wait_until(lock, deadline, [this] { return !IsRunning(); });
}

void LinuxAutoUpdateAgent::ExecuteThread() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"LinuxAutoUpdateAgent::ExecuteThread()");
  // The outer handlers keep exceptions inside the thread function; one that escaped it would
  // terminate the process.
  try {
    while (IsRunning()) {
      try {
        ProcessUpdate();
        const boost::shared_ptr<IUpdateNotification> notification = GetUpdateNotification();
        // The listener is told again after each successful check for as long as the update stays
        // available.
        if (IsUpdateAvailable() && notification) {
          const bool mandatory = CurrentManifestIsMandatory();
          // The call holds its own copies of the pointer and the flag, so it does not need this
          // agent when the main thread runs it.
          marshaller_->CallInMainThread(
              [notification, mandatory] { notification->OnUpdateAvailable(mandatory); });
        }
      } catch (const std::exception& e) {
        ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                     L"Exception caught, skipping update - " << TypeName(e) << L" - message - "
                                                             << UTF8ToWide(e.what()));
      }
      // Stop may have come during the check; then neither the setting is read nor a wait begun.
      if (IsRunning()) {
        WaitForNextCheck(GetUpdateIntervalMinutes());
      }
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate, L"std::exception in " << kThreadFunction << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate, L"Unhandled exception in " << kThreadFunction);
  }
}

}  // namespace ZEV
