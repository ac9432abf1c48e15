/*
 * Runs the server in-process and gives its owner the controls to steer and inspect it. The
 * constructor builds the state, loads it and applies the options and accounts; Start then creates
 * the HTTP or HTTPS server, registers the routes, binds the port and hands the listening loop to a
 * thread of its own, which Stop ends and joins. Routes and control methods meet in two shared
 * objects: the ServerState, whose model is reached through Read, Mutate or MutateUnsaved
 * callbacks, and the ServerContext, which holds run-time matters such as faults, tokens, clock and
 * counters.
 */
#include "RefServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "core/ErrorCodes.h"
#include "core/Log.h"
#include "core/Secrets.h"
#include "handlers/Handlers.h"
#include "http/ApiRouter.h"
#include "http/ConnectionServer.h"
#include "http/ServerContext.h"
#include "model/Accounts.h"
#include "model/Sharing.h"
#include "store/DirectoryBlobStore.h"
#include "store/MemoryBlobStore.h"
#include "store/ServerState.h"

namespace ZEVRef {
namespace {

// The data folder decides both halves together: without one, blobs live in memory and there is no
// database (null); with one, blobs and database share that folder.
std::unique_ptr<ServerState> MakeState(const RefServerOptions& options) {
  if (options.dataDir.empty()) {
    return std::make_unique<ServerState>(std::make_unique<MemoryBlobStore>(), nullptr);
  }
  return std::make_unique<ServerState>(std::make_unique<DirectoryBlobStore>(options.dataDir),
                                       std::make_unique<StateDatabase>(options.dataDir));
}

}  // namespace

// The initializers rely on the declaration order options_, state_, context_. They read `options_`,
// since the parameter has been moved from by then, and the context needs the state to exist
// already.
RefServer::RefServer(RefServerOptions options)
    : options_(std::move(options)),
      state_(MakeState(options_)),
      context_(std::make_unique<ServerContext>(options_, *state_)) {
  context_->enforceSignature = options_.enforceSignature;
  // Loading comes before the options are applied, so that the limits and update data of this run
  // replace whatever the model held, and so that AddUser finds the accounts that already exist.
  state_->Load();
  // Not kept in the data folder: nothing to write (a full disk must not stop the start).
  state_->MutateUnsaved([&](ServerModel& model, BlobStore&) {
    model.limits = options_.limits;
    model.update = options_.update;
    model.updateArchive = options_.updateArchive;
  });
  for (const auto& user : options_.users) {
    AddUser(user.first, user.second);
  }
  for (const auto& user : options_.samlUsers) {
    EnableSingleSignOn(user.first, user.second);
  }
}

// A std::thread that is still joinable when destroyed ends the process, so the listener has to be
// joined before the members go. After an explicit Stop this does nothing.
RefServer::~RefServer() { Stop(); }

bool RefServer::IsHttps() const { return !options_.certFile.empty(); }

std::string RefServer::BaseUrl() const {
  return std::string(IsHttps() ? "https" : "http") + "://" + options_.publicHost + ":" +
         std::to_string(port_);
}

std::string RefServer::ApiBaseUrl() const { return BaseUrl() + "/zqi"; }

// A second call while the server exists does nothing. Each failure that throws here leaves
// `server_` null, so that a later Start tries again and Stop has nothing to do.
void RefServer::Start() {
  if (server_ != nullptr) {
    return;
  }
  if (IsHttps()) {
    auto secure = std::make_unique<ConnectionServer<httplib::SSLServer>>(
        options_.connections, options_.certFile.c_str(), options_.keyFile.c_str());
    // The HTTPS server reports bad files through is_valid instead of throwing. It is still a local
    // at this point, so the throw destroys it and `server_` stays null.
    if (!secure->is_valid()) {
      throw std::runtime_error("cannot use the certificate " + options_.certFile + " and key " +
                               options_.keyFile);
    }
    server_ = std::move(secure);
  } else {
    server_ = std::make_unique<ConnectionServer<httplib::Server>>(options_.connections);
  }
  // Bounds the TLS handshake; requests have the deadlines of the connection server.
  server_->set_read_timeout(options_.connections.idleTimeoutSeconds);
  server_->set_write_timeout(options_.connections.idleTimeoutSeconds);

  // All routes are registered before the listener thread starts, so no request can meet a
  // half-filled router.
  router_ = std::make_unique<ApiRouter>(*server_, *context_);
  RegisterSignInRoutes(*router_, *context_);
  RegisterWorkspaceReadRoutes(*router_, *context_);
  RegisterItemChangeRoutes(*router_, *context_);
  RegisterUploadRoutes(*router_, *context_);
  RegisterTransferHostRoutes(*router_, *context_);
  RegisterDownloadRoutes(*router_, *context_);
  RegisterSharingRoutes(*router_, *context_);
  RegisterAccountRoutes(*router_, *context_);
  RegisterOptionRoutes(*router_, *context_);
  RegisterUpdateRoutes(*router_, *context_);
  RegisterWebPageRoutes(*router_, *context_);
  if (options_.testEndpoint) {
    RegisterFaultRoutes(*router_, *context_);
  }

  // The two bind calls report differently, one with a port number and the other with a bool. Both
  // become one value: the bound port, or -1 on failure. A fixed port 8080 yields 8080 or -1, port
  // 0 yields whatever port was free.
  port_ = options_.port == 0
              ? server_->bind_to_any_port(options_.host)
              : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    // The router was built on the server, so it goes first, here as in Stop.
    router_.reset();
    server_.reset();
    throw std::runtime_error("cannot listen on " + options_.host + ":" +
                             std::to_string(options_.port));
  }
  // Needs the bound port, so it cannot be set earlier, and must be in place before the listener
  // thread lets the first request in.
  context_->transferBaseUrl = BaseUrl();
  // listen_after_bind blocks until the server is stopped, hence the separate thread. The captured
  // `this` stays valid because the class cannot be copied and the destructor joins the thread.
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // Stop must find the server running, or it would not end the listening loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The wait is bounded, so a listener that ends at once cannot hang the caller.
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  LogLine("listening on " + BaseUrl());
}

void RefServer::Stop() {
  if (server_ == nullptr) {
    return;
  }
  // Sleeping requests are woken first: the listening loop returns only after its workers have
  // finished, so the join below would otherwise wait for them as well.
  context_->WakeSleepers();
  server_->stop();
  if (listener_.joinable()) {
    listener_.join();
  }
  // Released only after the join, when no worker can be using a route any more. The null `server_`
  // also marks the server as stopped for Start and Stop.
  router_.reset();
  server_.reset();
}

void RefServer::AddUser(const std::string& email, const std::string& password,
                        const std::string& name) {
  // An account that already has this password needs no change (and no write).
  const bool unchanged = state_->Read([&](const ServerModel& model, const BlobStore&) {
    const UserAccount* account = model.users.Find(email);
    // An empty password, or an account without a hash, never counts as unchanged and goes on to
    // the write below.
    return account != nullptr && !password.empty() && !account->passwordHash.empty() &&
           SecretMatches(password, account->passwordHash);
  });
  if (unchanged) {
    return;
  }
  state_->Mutate([&](ServerModel& model, BlobStore&) {
    // Looked up again because the Read above has ended and another thread may have added or
    // changed the account since.
    UserAccount* account = model.users.Find(email);
    if (account == nullptr) {
      // `name` matters only for a new account, where the e-mail stands in for an empty one; an
      // existing account keeps its name.
      account = &CreateAccount(model, email, name.empty() ? email : name);
    }
    // No password is stored as an empty hash, not as the hash of an empty string, which keeps it
    // recognisable in the check above.
    account->passwordHash = password.empty() ? std::string() : HashSecret(password);
  });
}

void RefServer::EnableSingleSignOn(const std::string& email, const std::string& assertion) {
  state_->Mutate([&](ServerModel& model, BlobStore&) {
    UserAccount* account = model.users.Find(email);
    if (account == nullptr) {
      account = &CreateAccount(model, email, email);
    }
    // The model gets only the hash; the assertion itself goes to the context below, once the
    // change to the model has gone through.
    account->samlHash = HashSecret(assertion);
  });
  context_->SetSingleSignOnAssertion(email, assertion);
}

void RefServer::AcceptShare(const std::string& email, const std::string& folderId) {
  const std::int64_t now = context_->clock.NowSeconds();
  state_->Mutate(
      [&](ServerModel& model, BlobStore&) { Sharing::Accept(model, email, folderId, now); });
}

void RefServer::ShareFolder(const std::string& ownerEmail, const std::string& folderId,
                            const std::string& recipientEmail, bool canWrite) {
  const std::int64_t now = context_->clock.NowSeconds();
  state_->Mutate([&](ServerModel& model, BlobStore&) {
    // Invitation and acceptance run in one Mutate call with the same time. If Invite throws,
    // Accept is not reached.
    Sharing::Invite(model, ownerEmail, folderId, {recipientEmail}, canWrite, now, "errorResponse");
    Sharing::Accept(model, recipientEmail, folderId, now);
  });
}

void RefServer::SetFolderPublic(const std::string& ownerEmail, const std::string& folderId,
                                bool on) {
  const std::int64_t now = context_->clock.NowSeconds();
  state_->Mutate([&](ServerModel& model, BlobStore&) {
    Sharing::SetPublic(model, ownerEmail, folderId, on, now);
  });
}

void RefServer::SetHasPolicies(const std::string& email, bool on) {
  state_->Mutate([&](ServerModel& model, BlobStore&) {
    UserAccount* account = model.users.Find(email);
    if (account == nullptr) {
      // Thrown before anything in the model has changed.
      throw ApiError(404, ErrorCodes::kNotFound, "no such account");
    }
    account->hasPolicies = on;
  });
}

void RefServer::SetFileEsign(const std::string& ownerEmail, const std::string& fileId, bool on) {
  const std::int64_t now = context_->clock.NowSeconds();
  state_->Mutate([&](ServerModel& model, BlobStore&) {
    Sharing::SetEsign(model, ownerEmail, fileId, on, now);
  });
}

void RefServer::BackUpWorkspace(const std::string& email) {
  context_->backups.Take(*state_, email);
}

void RefServer::RestoreWorkspace(const std::string& email) {
  context_->backups.Restore(*state_, email);
}

void RefServer::SetCannotShareReasons(const std::string& folderId, const std::vector<int>& codes) {
  context_->SetCannotShareReasons(folderId, codes);
}

void RefServer::SetSamlRefusal(const std::string& email, int errorCode) {
  context_->SetSamlRefusal(email, errorCode);
}

// The reference points into the context and must not outlive this object.
FaultInjector& RefServer::Faults() { return context_->faults; }

std::vector<RecordedRequest> RefServer::Requests() const { return context_->Requests(); }

std::uint64_t RefServer::UploadPostsEnded() const { return context_->uploadPostsEnded; }

std::uint64_t RefServer::RequestsHeld() const { return context_->requestsHeld; }
std::uint64_t RefServer::PeakRequestsHeld() const { return context_->requestsHeldPeak; }
void RefServer::ReleaseHeldRequests() { context_->ReleaseDelays(); }

void RefServer::ExpireAllTokens() { context_->tokens.ExpireAll(); }

void RefServer::SetTokenLifetime(std::int64_t seconds) {
  context_->tokens.SetLifetimeSeconds(seconds);
}

void RefServer::SetClockOffset(std::int64_t offsetSeconds, std::int64_t durationSeconds) {
  context_->clock.SetOffset(offsetSeconds, durationSeconds);
}

// Changes the context's flag, not `options_`. The constructor alone copies the option, so the new
// setting survives a Stop and Start of the same object.
void RefServer::SetEnforceSignature(bool on) { context_->enforceSignature = on; }

void RefServer::SetLimits(const ServerLimits& limits) {
  // Not saved, as in the constructor: a new RefServer on the same data folder begins with the
  // limits of its own options again.
  state_->MutateUnsaved([&](ServerModel& model, BlobStore&) { model.limits = limits; });
}

ServerLimits RefServer::Limits() const {
  // The lambda returns by value, so the copy is made while the model is held for reading.
  return state_->Read([](const ServerModel& model, const BlobStore&) { return model.limits; });
}

void RefServer::SetUpdateManifest(const UpdateManifest& manifest) {
  state_->MutateUnsaved([&](ServerModel& model, BlobStore&) { model.update = manifest; });
}

void RefServer::SetUpdateArchive(const UpdateArchive& archive) {
  state_->MutateUnsaved([&](ServerModel& model, BlobStore&) { model.updateArchive = archive; });
}

void RefServer::HoldUpdateArchive(std::uint64_t afterBytes) {
  context_->HoldUpdateArchive(afterBytes);
}

std::uint64_t RefServer::UpdateArchivesHeld() const { return context_->updateArchivesHeld; }

UpdateRequestCounts RefServer::UpdateRequests() const {
  // The order must match the fields of UpdateRequestCounts. The counters are read one after
  // another, so requests arriving meanwhile may show in some and not in others.
  return UpdateRequestCounts{context_->updateManifestRequests, context_->updateArchiveRequests,
                             context_->updateSignatureRequests,
                             context_->updateRequestsWithCredentials};
}

std::vector<std::string> RefServer::StatisticsReports() const {
  return state_->Read([](const ServerModel& model, const BlobStore&) { return model.statistics; });
}

std::vector<ProblemReport> RefServer::ProblemReports() const {
  return state_->Read(
      [](const ServerModel& model, const BlobStore&) { return model.problemReports; });
}

std::uint64_t RefServer::WorkspaceRevision(const std::string& email) const {
  return state_->Read([&](const ServerModel& model, const BlobStore&) -> std::uint64_t {
    const UserAccount* account = model.users.Find(email);
    // An unknown account gives 0 instead of an error. For a known one, at() throws
    // std::out_of_range if its workspace is not in the model.
    return account == nullptr ? 0 : model.workspaces.at(account->workspaceId).Revision();
  });
}

}  // namespace ZEVRef
