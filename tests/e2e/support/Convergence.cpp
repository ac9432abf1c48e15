/*
 * Judges the end of a scenario. ExpectConverged compares each client's disk with the server's
 * tree, then looks up the ledger's contents on the clients and on the server. ExpectQuiet runs one
 * more pass and demands that it moves nothing, which makes sense only once the client has caught
 * up. Both use expectations that do not stop the test, so one run can report several differences.
 */
#include "Convergence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace ZEVE2E {

namespace fs = std::filesystem;

namespace {

// Contents are looked up without their paths, so a version that survives under another name, such
// as a conflict copy, counts as kept.
std::set<std::string> Md5s(const WorkspaceTree& tree) {
  std::set<std::string> md5s;
  for (const auto& [path, entry] : tree) {
    if (!entry.folder) {
      md5s.insert(entry.md5);
    }
  }
  return md5s;
}

bool Deselected(const Client& client, const std::string& path) {
  for (const std::string& folder : client.Deselected()) {
    if (IsAtOrBelow(path, folder)) {
      return true;
    }
  }
  return false;
}

// Whether another client than `self` keeps `path` to itself.
bool LocalOnlyElsewhere(std::initializer_list<Client*> clients, const Client* self,
                        const std::string& path) {
  for (const Client* client : clients) {
    if (client != self && client->LocalOnly().count(path)) {
      return true;
    }
  }
  return false;
}

// Modification times of every file and folder below the root, hidden ones included.
std::map<std::string, fs::file_time_type> Times(const std::string& root) {
  std::map<std::string, fs::file_time_type> times;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().rfind('.', 0) != 0) {
      times[it->path().string()] = it->last_write_time(error);
    }
  }
  return times;
}

}  // namespace

void ExpectConverged(std::initializer_list<Client*> clients, ScenarioServer& server) {
  const WorkspaceTree onServer = server.Tree();
  // Taken from the full tree, so a content that sits under a hidden path on the server still
  // counts as present there.
  const std::set<std::string> serverMd5s = Md5s(onServer);
  // The server's hidden items stay there, as the disk's stay on the disk.
  WorkspaceTree synchronised = onServer;
  for (auto it = synchronised.begin(); it != synchronised.end();) {
    it = IsHiddenPath(it->first) ? synchronised.erase(it) : std::next(it);
  }
  for (Client* client : clients) {
    WorkspaceTree expected = synchronised;
    // Removed from what is expected, not from the local tree, so anything left on disk in a
    // deselected folder shows up as a difference.
    for (const std::string& folder : client->Deselected()) {
      expected = Without(expected, folder);
    }
    WorkspaceTree local = client->Tree();
    // Such a file must exist here and is then taken out before the comparison. Had it reached the
    // server, `expected` would still list it and the comparison would fail.
    for (const std::string& path : client->LocalOnly()) {
      EXPECT_TRUE(local.count(path)) << path << " is gone from " << client->Home();
      local.erase(path);
    }
    EXPECT_EQ(Describe(local), Describe(expected))
        << "the workspace of " << client->Home() << " (left) against the server (right)";
    EXPECT_EQ(FindNamesStartingWith(client->Root(), kDownloadTempPrefix),
              std::vector<std::string>())
        << "download temporary files left in " << client->Root();
    // The tree is read again because `local` has lost its local-only files, whose contents are
    // still wanted on this client.
    const std::set<std::string> localMd5s = Md5s(client->Tree());
    for (const ContentLedger::Entry& entry : server.Ledger().Entries()) {
      if (!Deselected(*client, entry.path) && !LocalOnlyElsewhere(clients, client, entry.path) &&
          !IsHiddenPath(entry.path)) {
        EXPECT_TRUE(localMd5s.count(entry.md5)) << "content written to " << entry.path << " ("
                                                << entry.md5 << ") is lost in " << client->Home();
      }
    }
  }
  for (const ContentLedger::Entry& entry : server.Ledger().Entries()) {
    // No client equals a null `self`, so a path that any one of them keeps to itself is excused on
    // the server.
    if (LocalOnlyElsewhere(clients, nullptr, entry.path)) {
      continue;
    }
    EXPECT_TRUE(serverMd5s.count(entry.md5))
        << "content written to " << entry.path << " (" << entry.md5 << ") is lost on the server";
  }
}

void ExpectQuiet(Client& client, ScenarioServer& server) {
  const WorkspaceTree before = client.Tree();
  // A file rewritten with the same bytes leaves the tree equal but gets a new modification time,
  // so the times are compared as well. All three snapshots must be taken before the pass.
  const auto timesBefore = Times(client.Root());
  const std::uint64_t revision = server.Ref().WorkspaceRevision(ScenarioServer::kUser);
  // Sync already fails the test when the pass does not succeed; the check below adds that its
  // counters are all zero.
  const PassResult result = client.Sync();
  EXPECT_TRUE(result.TransferredNothing())
      << "a further pass of " << client.Home() << ": " << result;
  EXPECT_EQ(Describe(client.Tree()), Describe(before)) << "a further pass of " << client.Home();
  EXPECT_TRUE(Times(client.Root()) == timesBefore)
      << "a further pass of " << client.Home() << " touched files";
  EXPECT_EQ(server.Ref().WorkspaceRevision(ScenarioServer::kUser), revision)
      << "a further pass of " << client.Home() << " changed the server";
}

}  // namespace ZEVE2E
