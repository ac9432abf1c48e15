/*
 * Carries out test commands that pause, enable, query or trigger synchronisation, and writes each
 * verdict to a result file named after the request id. A command that can be answered at once
 * reports directly; one that depends on a pass is parked in a single pending slot, and the status
 * events that end a pass answer it later. The slot and the listening flag are shared between the
 * commands and the events under mMutex, which is released before files are written or the
 * controller is called. A request has to be parked before the synchronisation it waits for is
 * triggered, or the end of that pass could go unnoticed.
 */
#include "agent/testhooks/SyncApplicationTest.h"

#include <fstream>

#include "foundation/AppManagerBase.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemQueries.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/IPreferences.h"
#include "foundation/IUIController.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "synccontrol/SynchronizationController.h"

namespace ZEV {
namespace {

const wchar_t* const kNotReady = L"Sync engine not available - app not ready";

// Supplies the closing bracket for the one that LogCommand's middle text leaves open: lead
// "SyncNow, request(", id 7, middle "), forceFullSync(" and true give "SyncNow, request(7),
// forceFullSync(true)".
std::wstring Flag(bool value) { return value ? L"true)" : L"false)"; }

void LogCommand(const wchar_t* lead, unsigned requestId, const wchar_t* middle, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, lead << requestId << middle << Flag(flag));
}

// A preference that was never set counts as not paused.
bool PausePreference() {
  return IPreferences::Instance()->GetBoolSetting(WS::kSyncPaused, false);
}

}  // namespace

// These names also go into the report of an abandoned request, so changing one changes what a test
// reads, not just the log.
std::wstring SyncApplicationTest::PendingRequest::Type() const {
  switch (type) {
    case kSyncStarted: return L"kSyncStarted";
    case kSyncRestart: return L"kSyncRestart";
    case kSyncConnectedToServer: return L"kSyncConnectedToServer";
    case kSyncDone: return L"kSyncDone";
    case kSyncComplete: return L"kSyncComplete";
    case kSyncAuthFailure: return L"kSyncAuthFailure";
    case kSyncAbort: return L"kSyncAbort";
    case kSyncCancelled: return L"kSyncCancelled";
    case kSyncInternetConnectionFailure: return L"kSyncInternetConnectionFailure";
    case kSyncInternetTimeoutException: return L"kSyncInternetTimeoutException";
    default: return L"unknown";
  }
}

// Registration happens here and not in the constructor because shared_from_this works only once a
// shared pointer owns the object.
boost::shared_ptr<SyncApplicationTest> SyncApplicationTest::Create() {
  boost::shared_ptr<SyncApplicationTest> service(new SyncApplicationTest);
  try {
    service->BeListeningToSynController();
  } catch (const std::exception&) {
    // No session yet: the first request that finds one registers the service.
  }
  return service;
}

SyncApplicationTest::SyncApplicationTest()
    : mResultsFolder(ZEVFS::AppendPath(ZEVFS::GetTempFolderspec(), kRestResponseFolder)) {
  try {
    if (!ZEVFS::FolderExists(mResultsFolder)) {
      ZEVFS::CreateFolder(mResultsFolder, false, true);
    }
  } catch (const std::exception& e) {
    // Reports will fail to open; the commands still answer on the socket.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTestBed, L"No results folder: " << UTF8ToWide(e.what()));
  }
}

SyncApplicationTest::~SyncApplicationTest() = default;

boost::shared_ptr<SynchronizationController> SyncApplicationTest::Controller() {
  return SynchronizationController::Managed();
}

// The id alone tells the files apart: request 12 gives the base name, "12" and the extension.
std::wstring SyncApplicationTest::MakeResultsFilespec(std::uint32_t requestId) const {
  return ZEVFS::AppendPath(mResultsFolder, kResultFileBasename + std::to_wstring(requestId) +
                                               kResultFileExtension);
}

// The first line is the verdict, "pass" or "fail", and the message follows in UTF-8. If the file
// cannot be opened, the failure is only logged and the caller is not told.
void SyncApplicationTest::ReportRequest(std::uint32_t requestId, bool pass,
                                        const std::wstring& message) {
  // Append mode keeps whatever an earlier report with the same id wrote, so a test needs a fresh
  // id for each request to find a single result.
  std::ofstream file(WideToUTF8(MakeResultsFilespec(requestId)),
                     std::ios::binary | std::ios::app);
  if (!file) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTestBed,
                 L"Cannot write the result of request " << requestId);
    return;
  }
  file << (pass ? "pass" : "fail") << '\n' << WideToUTF8(message);
}

// Returns a copy, so the caller can write a report without holding the lock; the slot may have
// changed by then.
SyncApplicationTest::PendingRequest SyncApplicationTest::Pending() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRequest;
}

void SyncApplicationTest::BeListeningToSynController() {
  const boost::shared_ptr<SynchronizationController> controller = Controller();
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Without a controller the flag stays false, so a later request tries again. Testing and
    // setting it under one lock keeps two callers from both registering.
    if (mListening || !controller) {
      return;
    }
    mListening = true;
  }
  // Called after the lock is released: the event handlers take the same non-recursive mutex, so an
  // event delivered during registration would deadlock if it were still held.
  controller->AddStatusListener(shared_from_this());
}

void SyncApplicationTest::SetPendingRequest(PendingRequest::RequestType type,
                                            std::uint32_t requestId, bool incomplete) {
  BeListeningToSynController();
  PendingRequest abandoned;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // The old request is taken out in the same locked step that stores the new one. An event that
    // ends a pass therefore either answered it before this point or no longer finds it, and it is
    // not answered twice.
    abandoned = mRequest;
    mRequest.type = type;
    mRequest.requestId = requestId;
    mRequest.incomplete = incomplete;
    mRequest.pending = true;
  }
  if (abandoned.pending) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTestBed,
                 L"Dropping incomplete pending test request: type(" << abandoned.Type()
                     << L"), requestId(" << abandoned.requestId << L"), incomplete("
                     << (abandoned.incomplete ? L"true" : L"false") << L")");
    // The dropped request still gets an answer, so a test waiting for its file does not hang:
    // "fail", then "request (type kSyncDone) abandoned upon receiving new request".
    ReportRequest(abandoned.requestId, false,
                  L"request (type " + abandoned.Type() + L") abandoned upon receiving new request");
  }
}

void SyncApplicationTest::RefreshApplicationIcon() {
  try {
    if (const boost::shared_ptr<IUIController> ui = AppManager()->GetUIController()) {
      ui->RefreshApplicationIcon();
    }
  } catch (const std::exception&) {
    // No user interface (yet): nothing shows the state.
  }
}

void SyncApplicationTest::ReportNotReady(std::uint32_t requestId) {
  ReportRequest(requestId, false, kNotReady);
}

// True means only that the lookup did not throw; the pointer found may still be null and callers
// must test it. On false the request has already been answered, so the caller just returns.
bool SyncApplicationTest::FindController(std::uint32_t requestId,
                                         boost::shared_ptr<SynchronizationController>& found) {
  try {
    found = Controller();
    return true;
  } catch (const std::exception&) {
    ReportNotReady(requestId);
    return false;
  }
}

// A null result means the request has been answered as not ready. Otherwise it is already parked,
// and the caller may trigger the pass.
boost::shared_ptr<SynchronizationController> SyncApplicationTest::WaitForNextPass(
    std::uint32_t requestId) {
  boost::shared_ptr<SynchronizationController> controller;
  if (!FindController(requestId, controller)) {
    return controller;
  }
  if (!controller) {
    ReportNotReady(requestId);
    return controller;
  }
  // A pass running now ends before the one this request asks for.
  const bool incomplete = controller->GetTestHooks().SetNeedFullCycle();
  SetPendingRequest(PendingRequest::kSyncDone, requestId, incomplete);
  return controller;
}

void SyncApplicationTest::PauseSync(unsigned requestId, bool abortSync) {
  LogCommand(L"Pausing sync, request(", requestId, L"), abortSync(", abortSync);
  boost::shared_ptr<SynchronizationController> controller;
  if (!FindController(requestId, controller)) {
    return;
  }
  if (!controller) {
    // With no engine to pause, the preference carries the state, and IsSyncPaused reads it back in
    // the same situation.
    IPreferences::Instance()->SetSetting(WS::kSyncPaused, true);
    ReportRequest(requestId, true, L"Sync engine not available - pause state enabled");
    return;
  }
  // This branch answers at once, without waiting for the running pass to report its end.
  if (abortSync) {
    controller->GetTestHooks().PauseSync(true);
    ReportRequest(requestId, true, L"Sync engine paused");
    return;
  }
  IPreferences::Instance()->SetSetting(WS::kSyncPaused, true);
  if (controller->IsSynchronizing()) {
    // Not marked incomplete, because the pass running now is the very one to wait for;
    // WaitForNextPass may have to skip that pass.
    SetPendingRequest(PendingRequest::kSyncDone, requestId, false);
    return;
  }
  RefreshApplicationIcon();
  ReportRequest(requestId, true, L"Sync engine paused");
}

// Returns true when there is nothing to wait for: the state was already as asked, there is no
// controller, or no pass is running. False means that a pass is still running.
bool SyncApplicationTest::EnableSync(bool enable) {
  // For enable true, a preference of false compares equal and ends the call here; a preference of
  // true goes on and is stored as false.
  if (PausePreference() == !enable) {
    return true;
  }
  IPreferences::Instance()->SetSetting(WS::kSyncPaused, !enable);
  RefreshApplicationIcon();
  const boost::shared_ptr<SynchronizationController> controller = Controller();
  return !controller || !controller->IsSynchronizing();
}

void SyncApplicationTest::EnableSync(unsigned requestId, bool forceFullSync) {
  LogCommand(L"Enabling sync, request(", requestId, L"), forceFullSync(", forceFullSync);
  bool done = false;
  try {
    done = EnableSync(true);
  } catch (const std::exception&) {
    ReportNotReady(requestId);
    return;
  }
  if (!done) {
    // The end of the running pass answers the request, as in PauseSync.
    SetPendingRequest(PendingRequest::kSyncDone, requestId, false);
    return;
  }
  ReportRequest(requestId, true,
                forceFullSync ? L"Sync engine enabled; next sync will be a full sync"
                              : L"Sync engine enabled; next sync will be a normal sync");
}

// The verdict is the answer itself and not a sign of success: "pass" means paused, "fail" means
// not paused. A running engine that is not paused writes "fail" and "Sync pause state".
void SyncApplicationTest::IsSyncPaused(unsigned requestId) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"IsSyncPaused, request(" << requestId << L")");
  boost::shared_ptr<SynchronizationController> controller;
  if (!FindController(requestId, controller)) {
    return;
  }
  if (!controller) {
    ReportRequest(requestId, PausePreference(),
                  L"Sync controller not active, reporting passive pause state");
    return;
  }
  ReportRequest(requestId, controller->IsPaused(), L"Sync pause state");
}

void SyncApplicationTest::SyncNotify(unsigned requestId, bool forceFullSync) {
  LogCommand(L"SyncNotify, request(", requestId, L"), forceFullSync(", forceFullSync);
  const boost::shared_ptr<SynchronizationController> controller = WaitForNextPass(requestId);
  // A controller that is not paused is left to itself: the request stays parked until a pass ends.
  if (controller && controller->IsPaused()) {
    controller->GetTestHooks().ManipulateSync(true, false, forceFullSync, true);
  }
}

void SyncApplicationTest::SyncNow(unsigned requestId, bool forceFullSync) {
  LogCommand(L"SyncNow, request(", requestId, L"), forceFullSync(", forceFullSync);
  // Needs no else branch, since a null controller means that WaitForNextPass has already reported.
  // Unlike SyncNotify, this triggers the pass whether or not the controller is paused.
  if (const boost::shared_ptr<SynchronizationController> controller =
          WaitForNextPass(requestId)) {
    controller->GetTestHooks().ManipulateSync(true, true, forceFullSync, true);
  }
}

void SyncApplicationTest::Shutdown(unsigned requestId, bool forceKillSync) {
  LogCommand(L"Shutting down desktop sync application, request(", requestId, L"), forceKillSync(",
             forceKillSync);
  ReportRequest(requestId, true, L"Shutdown seems to be in progress....");
}

void SyncApplicationTest::OnSynchronizationStart(bool userInitiated) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed,
               L"OnSynchronizationStart : userInitiated(" << (userInitiated ? 1 : 0) << L")");
  PendingRequest request = Pending();
  if (request.pending && request.type == PendingRequest::kSyncStarted) {
    ReportRequest(request.requestId, true, L"synchronization started");
  }
}

void SyncApplicationTest::OnSynchronizationWillRestart() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnSynchronizationWillRestart");
  PendingRequest request = Pending();
  if (request.pending && request.type == PendingRequest::kSyncRestart) {
    ReportRequest(request.requestId, true, L"synchronization restarted");
  }
}

void SyncApplicationTest::OnSynchronizationConnectedToServer() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnSynchronizationConnectedToServer");
  std::uint32_t requestId = 0;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mRequest.pending || mRequest.type != PendingRequest::kSyncConnectedToServer) {
      return;
    }
    requestId = mRequest.requestId;
    // Emptied in the same locked block as the test, so one request gets one answer. This relies on
    // a default PendingRequest not being pending.
    mRequest = PendingRequest();
  }
  ReportRequest(requestId, true, L"synchronization connected to terver");
}

// Common end of a pass. With a kSyncDone request waiting, an abort reports "fail"; with a
// kSyncAbort request, the same abort is what was asked for and reports "pass"; a kSyncComplete
// request ignores the abort and stays parked.
void SyncApplicationTest::OnSyncDoneHelper(PendingRequest::RequestType eventType, bool pass,
                                           const std::wstring& text) {
  std::uint32_t requestId = 0;
  bool verdict = pass;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mRequest.pending) {
      return;
    }
    // Tested before the type, so any kind of ending uses up the mark, a cancelled pass included.
    // With pass A running when the request came, the end of A only clears the mark and the end of
    // pass B gives the answer.
    if (mRequest.incomplete) {
      // This ends the pass that was running when the request came; the next one answers.
      mRequest.incomplete = false;
      return;
    }
    if (mRequest.type != PendingRequest::kSyncDone && mRequest.type != eventType) {
      return;
    }
    // An ending that counts as a failure still passes when the request named exactly that ending.
    verdict = pass || mRequest.type == eventType;
    requestId = mRequest.requestId;
    mRequest = PendingRequest();
  }
  ReportRequest(requestId, verdict, text);
}

void SyncApplicationTest::OnSynchronizationComplete() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnSynchronizationComplete");
  // The only ending that gives a kSyncDone request a "pass".
  OnSyncDoneHelper(PendingRequest::kSyncComplete, true, L"synchronization completed");
}

void SyncApplicationTest::OnAuthenticationFailure() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnAuthenticationFailure");
  OnSyncDoneHelper(PendingRequest::kSyncAuthFailure, false, L"authentication failed");
}

void SyncApplicationTest::OnSynchronizationAbort(const std::exception& error) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed,
               L"OnSynchronizationAbort: " << UTF8ToWide(error.what()));
  // The error's own text goes to the log alone; the result file holds this fixed message, which a
  // test can compare exactly.
  OnSyncDoneHelper(PendingRequest::kSyncAbort, false, L"synchronization aborted");
}

void SyncApplicationTest::OnSynchronizationCancelled() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnSynchronizationCancelled");
  OnSyncDoneHelper(PendingRequest::kSyncCancelled, false, L"synchronization cancelled");
}

void SyncApplicationTest::OnInternetConnectionFailure() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnInternetConnectionFailure");
  // Once this has answered a request the slot is empty, so a later pass that succeeds does not
  // change the reported failure.
  OnSyncDoneHelper(PendingRequest::kSyncInternetConnectionFailure, false,
                   L"synchronization internet connection failure");
}

void SyncApplicationTest::OnInternetTimeoutException() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, L"OnInternetTimeoutException");
  OnSyncDoneHelper(PendingRequest::kSyncInternetTimeoutException, false,
                   L"synchronization internet timeout exception");
}

}  // namespace ZEV
