#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "RefServerOptions.h"
#include "core/ServerClock.h"
#include "core/VerifiedSecrets.h"
#include "http/FaultInjector.h"
#include "http/RecordedRequest.h"
#include "http/SignatureVerifier.h"
#include "http/TokenRegistry.h"
#include "store/ServerState.h"
#include "store/WorkspaceBackups.h"

namespace ZEVRef {

// What every request handler shares. The members are thread-safe on their own; `options` is
// fixed once the server runs.
struct ServerContext {
  ServerContext(const RefServerOptions& options, ServerState& state)
      : options(options),
        state(state),
        tokens(options.tokenLifetimeSeconds),
        signature(options.applicationKey, options.clockWindowSeconds, options.clockSearchSeconds) {}

  const RefServerOptions& options;
  ServerState& state;
  TokenRegistry tokens;
  ServerClock clock;
  FaultInjector faults;
  SignatureVerifier signature;
  VerifiedSecrets secrets;  // password checks of requests that carry credentials
  WorkspaceBackups backups;
  std::atomic<bool> enforceSignature{false};
  std::string transferBaseUrl;  // scheme://host:port of the transfer host, set at start
  // Upload POSTs whose handler has returned, so tests can tell a cut-off POST has been dealt with.
  std::atomic<std::uint64_t> uploadPostsEnded{0};
  // Requests that a delay fault holds at this moment, so a test can act while an agent waits.
  std::atomic<std::uint64_t> requestsHeld{0};
  // The most requests a delay fault has held at once, so a test can see that an agent overlaps
  // its requests without timing them.
  std::atomic<std::uint64_t> requestsHeldPeak{0};

  // SAML logins refused on request (420 with the error code), by lower-case address.
  void SetSamlRefusal(const std::string& email, int errorCode);
  int SamlRefusal(const std::string& email);
  // The assertion that the single-sign-on page hands out for an account, by lower-case address
  // (the account keeps only its hash); empty when none was set since the start.
  void SetSingleSignOnAssertion(const std::string& email, const std::string& assertion);
  std::string SingleSignOnAssertion(const std::string& email);

  // Requests for the update manifest, the update archive and its signature, so that tests can
  // tell whether (and how often) an agent asked.
  std::atomic<std::uint64_t> updateManifestRequests{0};
  std::atomic<std::uint64_t> updateArchiveRequests{0};
  std::atomic<std::uint64_t> updateSignatureRequests{0};
  // Requests below "/updates/" that carried credentials, which a file host has no use for.
  std::atomic<std::uint64_t> updateRequestsWithCredentials{0};
  // Downloads of the update archive that a hold keeps waiting at this moment.
  std::atomic<std::uint64_t> updateArchivesHeld{0};

  // The reasons a folder cannot be shared (error codes), by folder ID; none: it can be.
  void SetCannotShareReasons(const std::string& folderId, std::vector<int> codes);
  std::vector<int> CannotShareReasons(const std::string& folderId);

  // The API requests kept while the option recordRequests is on, in the order they ended.
  void RecordRequest(RecordedRequest request);
  std::vector<RecordedRequest> Requests();

  // Waits `milliseconds` unless the server stops first (injected delays must not hold up a stop).
  void SleepUnlessStopping(std::int64_t milliseconds);
  // Ends every delay under way at once, so that a test can hold a request for as long as it
  // needs instead of guessing how long that is.
  void ReleaseDelays();
  void WakeSleepers();

  // A hold stops every download of the update archive after `afterBytes` bytes of its body until
  // the hold ends (0) or the server stops, so that a test can act while an agent is part-way.
  void HoldUpdateArchive(std::uint64_t afterBytes);
  std::uint64_t UpdateArchiveHold();
  // Returns once no hold stops a body at `offset` any more, or the server stops.
  void WaitForUpdateArchiveRelease(std::uint64_t offset);

 private:
  std::mutex sleepMutex_;
  std::condition_variable sleepCondition_;
  bool stopping_ = false;  // guarded by sleepMutex_
  std::uint64_t archiveHold_ = 0;  // guarded by sleepMutex_; 0: no hold
  std::uint64_t delayRelease_ = 0;  // guarded by sleepMutex_; moves on at each ReleaseDelays
  std::mutex samlMutex_;
  std::map<std::string, int> samlRefusals_;  // guarded by samlMutex_
  std::map<std::string, std::string> samlAssertions_;  // guarded by samlMutex_
  std::mutex requestsMutex_;
  std::vector<RecordedRequest> requests_;  // guarded by requestsMutex_
  std::mutex shareMutex_;
  std::map<std::string, std::vector<int>> cannotShare_;  // guarded by shareMutex_
};

}  // namespace ZEVRef
