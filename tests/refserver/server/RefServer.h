#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RefServerOptions.h"
#include "http/FaultInjector.h"
#include "http/RecordedRequest.h"
#include "model/ServerModel.h"

namespace httplib {
class Server;
}

namespace ZEVRef {

class ApiRouter;
struct ServerContext;
class ServerState;

// The reference server: the Tarnwick REST API, the transfer host and ranged downloads on one
// port of the loopback interface, over HTTP or HTTPS. Tests run it in-process; the program
// tarnwick-refserver runs it for the agent.
// Thread contract: Start, Stop and the destructor belong to the thread that owns the server;
// every other method may be called from any thread while the server runs (they take the locks
// of the parts they touch). Requests are served on the HTTP library's worker threads.
// How often agents asked for the update manifest, the update archive and its signature.
struct UpdateRequestCounts {
  std::uint64_t manifest = 0;
  std::uint64_t archive = 0;
  std::uint64_t signature = 0;
  std::uint64_t withCredentials = 0;  // requests below "/updates/" with an Authorization header
};

class RefServer {
 public:
  explicit RefServer(RefServerOptions options = RefServerOptions());
  ~RefServer();
  RefServer(const RefServer&) = delete;
  RefServer& operator=(const RefServer&) = delete;

  // Loads the data folder (when given), adds the accounts of the options and starts listening.
  // Throws std::runtime_error when the port, the certificate or the data folder is unusable.
  void Start();
  // Stops listening and waits for running requests; idempotent.
  void Stop();

  int Port() const { return port_; }
  bool IsHttps() const;
  std::string BaseUrl() const;     // scheme://host:port
  std::string ApiBaseUrl() const;  // BaseUrl() + "/zqi"

  // Accounts. An existing account takes the new password (or assertion).
  void AddUser(const std::string& email, const std::string& password,
               const std::string& name = std::string());
  void EnableSingleSignOn(const std::string& email, const std::string& assertion);

  // Sharing between accounts and flags that only the service sets. `AcceptShare` puts a folder
  // that `email` was invited to at the top of its workspace; `ShareFolder` invites and accepts in
  // one step. Throw ApiError (404 unknown account or item, 409 name taken).
  void AcceptShare(const std::string& email, const std::string& folderId);
  void ShareFolder(const std::string& ownerEmail, const std::string& folderId,
                   const std::string& recipientEmail, bool canWrite);
  void SetFolderPublic(const std::string& ownerEmail, const std::string& folderId, bool on);
  void SetFileEsign(const std::string& ownerEmail, const std::string& fileId, bool on);
  // Whether the account has policies: its user record then carries a policy entry and the
  // policies call answers items 39, 40 and 47. Throws ApiError 404 for an unknown account.
  void SetHasPolicies(const std::string& email, bool on);
  // The folder's answer says it cannot be shared, with one reason per code (16173: a file is
  // too large to share); no codes: it can be shared again. Kept in memory only.
  void SetCannotShareReasons(const std::string& folderId, const std::vector<int>& codes);
  // The next single-sign-on logins of `email` are refused with 420 and `errorCode` (16342 or
  // 6315); 0 ends that.
  void SetSamlRefusal(const std::string& email, int errorCode);

  // A backup of the account's workspace, and the server going back to it as a service restored
  // from an older backup does (see WorkspaceBackups). Throw ApiError 404 for an unknown account
  // or, on a restore, when no backup was taken.
  void BackUpWorkspace(const std::string& email);
  void RestoreWorkspace(const std::string& email);

  // The same controls as the fault endpoint.
  FaultInjector& Faults();
  void ExpireAllTokens();
  void SetTokenLifetime(std::int64_t seconds);
  void SetClockOffset(std::int64_t offsetSeconds, std::int64_t durationSeconds);
  void SetEnforceSignature(bool on);
  void SetLimits(const ServerLimits& limits);
  ServerLimits Limits() const;
  void SetUpdateManifest(const UpdateManifest& manifest);
  // The archive served below "/updates/" (and its ".sig" when the archive has a signature).
  void SetUpdateArchive(const UpdateArchive& archive);
  // Downloads of the archive stop after `afterBytes` bytes of its body until this is called
  // with 0 (or the server stops); UpdateArchivesHeld counts the downloads waiting so.
  void HoldUpdateArchive(std::uint64_t afterBytes);
  std::uint64_t UpdateArchivesHeld() const;
  UpdateRequestCounts UpdateRequests() const;

  // What agents reported, and the state of a workspace, for tests to check.
  std::vector<std::string> StatisticsReports() const;
  std::vector<ProblemReport> ProblemReports() const;
  std::uint64_t WorkspaceRevision(const std::string& email) const;
  // The API requests served so far when the option recordRequests is on (test endpoint
  // excluded), in the order they ended.
  std::vector<RecordedRequest> Requests() const;
  // Upload POSTs the transfer host has finished with, cut off or not.
  std::uint64_t UploadPostsEnded() const;
  // Requests that a delay fault holds at this moment (received, not yet handled).
  std::uint64_t RequestsHeld() const;
  // The most requests delay faults have held at one moment since the start.
  std::uint64_t PeakRequestsHeld() const;
  // Lets every request that an injected delay holds at this moment go on at once.
  void ReleaseHeldRequests();

 private:
  RefServerOptions options_;
  std::unique_ptr<ServerState> state_;
  std::unique_ptr<ServerContext> context_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<ApiRouter> router_;  // its routes refer to it while the server runs
  std::thread listener_;
  int port_ = 0;
};

}  // namespace ZEVRef
