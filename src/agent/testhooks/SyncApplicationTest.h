#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "foundation/ISyncClientTest.h"

namespace ZEV {

class SynchronizationController;

// The service behind the scripted test commands. Each request carries an id chosen by the
// harness; its outcome goes to the result file "result-<id>.txt" of the results folder
// ("zevTestHarness" in the agent's private temporary folder): "pass" or "fail", a line feed,
// the message in UTF-8, appended. Some requests are answered at once, others by the next end
// of a pass; one request waits at a time, and a new one abandons the old with a fail report.
//
// Thread contract: commands on the main thread, events on the synchronisation thread; the
// pending request is guarded by one mutex, so no report is doubled or lost. A command that
// finds no session, or no results folder, still answers: fail "Sync engine not available -
// app not ready" where a file can be written.
class SyncApplicationTest : public ISyncClientTest,
                            public IFileSynchronizationStatusListener,
                            public boost::enable_shared_from_this<SyncApplicationTest> {
 public:
  struct PendingRequest {
    enum RequestType {
      kNone = 0,
      kSyncStarted = 1,
      kSyncRestart = 2,
      kSyncConnectedToServer = 3,
      kSyncDone = 4,
      kSyncComplete = 5,
      kSyncAuthFailure = 6,
      kSyncAbort = 7,
      kSyncCancelled = 8,
      kSyncInternetConnectionFailure = 9,
      kSyncInternetTimeoutException = 10,
    };
    RequestType type = kNone;
    std::uint32_t requestId = 0;
    bool pending = false;
    bool incomplete = false;

    // The type's name; "unknown" for a value outside the table.
    std::wstring Type() const;
  };

  static constexpr const wchar_t* kRestResponseFolder = L"zevTestHarness";
  static constexpr const wchar_t* kResultFileBasename = L"result-";
  static constexpr const wchar_t* kResultFileExtension = L".txt";

  // Made through Create: the controller's listener list holds it by the same ownership.
  static boost::shared_ptr<SyncApplicationTest> Create();
  ~SyncApplicationTest() override;

  void PauseSync(unsigned requestId, bool abortSync) override;
  void EnableSync(unsigned requestId, bool forceFullSync) override;
  void IsSyncPaused(unsigned requestId) override;
  void SyncNotify(unsigned requestId, bool forceFullSync) override;
  void SyncNow(unsigned requestId, bool forceFullSync) override;
  void Shutdown(unsigned requestId, bool forceKillSync) override;

  void OnSynchronizationStart(bool userInitiated) override;
  void OnSynchronizationWillRestart() override;
  void OnSynchronizationConnectedToServer() override;
  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception& error) override;
  void OnSynchronizationCancelled() override;
  void OnInternetConnectionFailure() override;
  void OnInternetTimeoutException() override;

  void SetPendingRequest(PendingRequest::RequestType type, std::uint32_t requestId,
                         bool incomplete);
  void ReportRequest(std::uint32_t requestId, bool pass, const std::wstring& message);
  std::wstring MakeResultsFilespec(std::uint32_t requestId) const;
  PendingRequest Pending();

 private:
  SyncApplicationTest();

  void BeListeningToSynController();
  // Done now (true) or waiting for the running pass to end (false).
  bool EnableSync(bool enable);
  void OnSyncDoneHelper(PendingRequest::RequestType eventType, bool pass,
                        const std::wstring& text);
  void ReportNotReady(std::uint32_t requestId);
  // False (after a not-ready report) when the agent has no session yet; found may be empty.
  bool FindController(std::uint32_t requestId,
                      boost::shared_ptr<SynchronizationController>& found);
  // Registers the request to be answered by the end of the next pass; the controller, or
  // empty after a not-ready report.
  boost::shared_ptr<SynchronizationController> WaitForNextPass(std::uint32_t requestId);
  void RefreshApplicationIcon();
  // The session's controller; empty without one; throws before the agent has a session.
  static boost::shared_ptr<SynchronizationController> Controller();

  std::mutex mMutex;  // guards mRequest and mListening
  PendingRequest mRequest;
  std::wstring mResultsFolder;
  bool mListening = false;
};

}  // namespace ZEV
