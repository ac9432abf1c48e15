#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContentLedger.h"
#include "RefServer.h"
#include "TestClient.h"
#include "WorkspaceTree.h"

namespace ZEVE2E {

// One account of the service seen through the service's own API, as another program of the same
// user (or another user) would see and change it. Paths are relative to the account's workspace
// ("P/x.txt"). A call the server refuses fails the test.
// Not thread-safe: the test's thread only.
class ServerAccount {
 public:
  struct Item {
    std::string path;
    std::string id;
    bool folder = false;
    std::string revision;  // a file's content revision
    std::string md5;       // as the server reports it
    bool writeable = true;
  };

  // `ledger` (may be null) records what this account writes and deletes.
  ServerAccount(ZEVRef::RefServer& server, std::string email, std::string password,
                ContentLedger* ledger);

  // Every item of the workspace, parents before children.
  std::vector<Item> Items();
  std::optional<Item> Find(const std::string& path);
  // Names and MD5s of the workspace; each file is downloaded and its MD5 computed here.
  WorkspaceTree Tree();
  std::string Read(const std::string& path);

  // Makes the folder and any missing parent; answers its ID.
  std::string MakeFolder(const std::string& path);
  // New file, or new content of an existing one (its parent folders are made when missing).
  void Upload(const std::string& path, const std::string& bytes);
  void Rename(const std::string& path, const std::string& newName);
  void Move(const std::string& path, const std::string& newParentFolder);
  void Delete(const std::string& path);

  const std::string& Email() const { return email_; }

 private:
  // Signs in again when the token has expired or was never taken.
  ZEVRefTest::TestClient& Api();
  void List(const std::string& folderId, const std::string& prefix, bool writeable,
            std::vector<Item>& items);
  Item Require(const std::string& path);

  std::string email_;
  std::string password_;
  ContentLedger* ledger_;
  ZEVRefTest::TestClient client_;
};

// The in-process reference server of a scenario, with the account the clients use, a second
// account that owns folders shared with it, and the ledger of every content written.
// Thread contract: the test's thread only (the server itself serves on its own threads).
class ScenarioServer {
 public:
  static constexpr const char* kUser = "ann@example.com";
  static constexpr const char* kPassword = "ann-secret";
  static constexpr const char* kOwner = "olga@example.com";
  static constexpr const char* kOwnerPassword = "olga-secret";

  ScenarioServer();
  ~ScenarioServer();

  std::string BaseUrl() const { return server_->BaseUrl(); }
  ZEVRef::RefServer& Ref() { return *server_; }
  ContentLedger& Ledger() { return ledger_; }

  // The clients' account, and the other account.
  ServerAccount& User() { return user_; }
  ServerAccount& Owner() { return owner_; }
  WorkspaceTree Tree() { return user_.Tree(); }

  // The owner's folder `name` (at the top of the owner's workspace, made when missing) shared
  // with the clients' account, read-only or writable.
  void ShareWithUser(const std::string& name, bool canWrite);

  // Faults: `count` requests below `pathPrefix` with `method` (empty: any) suffer them.
  void FailWithStatus(const std::string& pathPrefix, const std::string& method, int count,
                      int status = 500);
  void DropAfter(const std::string& pathPrefix, const std::string& method, int count,
                 std::uint64_t bytes);
  void Delay(const std::string& pathPrefix, const std::string& method, int count,
             std::int64_t delayMs);
  void ExpireTokens() { server_->ExpireAllTokens(); }
  void ClearFaults() { server_->Faults().Clear(); }
  std::uint64_t RequestsHeld() const { return server_->RequestsHeld(); }
  std::uint64_t PeakRequestsHeld() const { return server_->PeakRequestsHeld(); }
  void ReleaseHeldRequests() { server_->ReleaseHeldRequests(); }

 private:
  std::unique_ptr<ZEVRef::RefServer> server_;
  ContentLedger ledger_;
  ServerAccount user_;
  ServerAccount owner_;
};

}  // namespace ZEVE2E
