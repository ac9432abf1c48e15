// ctest-label: e2e
// A client killed with SIGKILL in the middle of a pass and started again carries on from its
// databases: every side converges, nothing is lost and no temporary file stays in the workspace.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "ScenarioRunner.h"
#include "support/RandomBytes.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVE2E;
using ZEVTest::RandomBytes;
namespace fs = std::filesystem;

// Bytes in every SQLite write-ahead log below the client's home.
std::uintmax_t LoggedDatabaseBytes(const Client& client) {
  std::uintmax_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(client.Home(), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "-wal") == 0) {
      total += it->file_size(error);
    }
  }
  return total;
}

const std::chrono::minutes kWaitLimit(2);

struct KillMoment {
  const char* name;
  // Runs the victim's pass and kills it at the moment; a and b have synchronised once and a
  // holds the files of the case.
  std::function<void(Client& a, Client& b, ScenarioServer& server)> killAtTheMoment;
};

// The server holds the transfer host's POST of a's upload: a sits in the middle of sending it.
void DuringUpload(Client& a, Client&, ScenarioServer& server) {
  server.Delay("/xmlupload", "POST", 1, 60000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0; }, kWaitLimit));
  a.Kill();
}

// a has uploaded; the moment b's download is put into place (the file appears at its name), b is
// killed, while it records the download in its databases.
void DuringDownloadFinalisation(Client& a, Client& b, ScenarioServer&) {
  a.Sync();
  b.StartSync();
  ASSERT_TRUE(
      ZEVTest::WaitFor([&] { return b.Exists("K/first.bin") || !b.Running(); }, kWaitLimit));
  b.Kill();
}

// The moment a's databases take the first write of its upload pass, a is killed.
void DuringDatabaseCommit(Client& a, Client&, ScenarioServer&) {
  const std::uintmax_t before = LoggedDatabaseBytes(a);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return LoggedDatabaseBytes(a) != before || !a.Running(); },
                               kWaitLimit));
  a.Kill();
}

class KillRecoveryTest : public testing::TestWithParam<KillMoment> {};

TEST_P(KillRecoveryTest, KilledClientCarriesOnFromItsDatabases) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("K/first.bin", RandomBytes(3 << 20, 1));
  a.Write("K/second.bin", RandomBytes(1 << 20, 2));
  a.Write("K/small.txt", "small");
  b.Write("B/from-b.txt", "written on b before the kill");

  GetParam().killAtTheMoment(a, b, server);
  server.ClearFaults();

  a.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

// a is killed while it sends a new file's bytes, and again, resuming, while the server holds the
// finalise, which the server then carries out: a never learns of the server file, and its job
// holds a batch the server has taken. Another program deletes the server file. a's next pass
// uploads the file, still on its disk, again: the spent batch gives way to a fresh upload.
TEST(KillRecoveryTest, UploadWhoseFinaliseLandedAfterTheKillIsUploadedAgain) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  const std::string bytes = RandomBytes(256 << 10, 3);
  a.Write("K/draft.bin", bytes);

  KillAtHeldRequest(a, server, "/xmlupload", "POST");
  // Resuming, the pass opens no upload slot: its first POST below /files is the finalise.
  KillAtHeldRequest(a, server, "/files", "POST");
  ASSERT_TRUE(
      ZEVTest::WaitFor([&] { return server.User().Find("K/draft.bin").has_value(); }, kWaitLimit));
  server.User().Delete("K/draft.bin");

  const PassResult pass = a.TrySync();
  EXPECT_TRUE(pass.Succeeded()) << pass;
  EXPECT_EQ(bytes, a.Read("K/draft.bin"));
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(bytes, server.User().Read("K/draft.bin"));
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

// b changes a file that another program changes on the server meanwhile, and is killed while the
// server holds the finalise of b's upload, which the server then carries out: as its revision has
// moved on, it keeps b's version as a second file beside its own. b never learns of it, and its
// job holds a batch the server has taken. b's next pass finds the batch spent and uploads the file
// afresh, keeping every version, instead of failing.
TEST(KillRecoveryTest, ChangedFileWhoseFinaliseLandedAsACopyAfterTheKillIsUploadedAgain) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("K/notes.md", "first version");
  a.Sync();
  b.Sync();
  server.User().Upload("K/notes.md", "changed on the server");
  b.Write("K/notes.md", "changed on b");

  KillAtHeldRequest(b, server, "/files", "PUT");
  const auto holdsBsVersion = [&] {
    for (const auto& [path, entry] : server.Tree()) {
      if (entry.md5 == Md5Hex("changed on b")) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(ZEVTest::WaitFor(holdsBsVersion, kWaitLimit));

  const PassResult pass = b.TrySync();
  EXPECT_TRUE(pass.Succeeded()) << pass;
  a.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ("changed on the server", server.User().Read("K/notes.md"));
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

// The server deletes a folder after b moved a file out of it, and a writes a new file in it, so
// a's pass makes the folder anew on the server; a is killed while the server holds the create,
// which it then carries out. a's next pass keeps the new file and the server's delete of what
// nobody changed: the moved file stays only where b put it, not sent up again at its old place.
TEST(KillRecoveryTest, FolderMadeAnewForANewFileWhoseCreateLandedAfterTheKill) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("P/moved.txt", "moved out by b before the server deleted P");
  a.Write("P/kept.txt", "deleted with P");
  a.Write("Q/q.txt", "in Q");
  a.Sync();
  b.Sync();
  b.Rename("P/moved.txt", "Q/moved.txt");
  b.Sync();
  server.User().Delete("P");
  a.Write("P/new.txt", "written on a in P after the server deleted it");

  KillAtHeldRequest(a, server, "/folders", "POST");

  a.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
  std::map<std::string, int> copies;
  for (const auto& [path, entry] : server.Tree()) {
    ++copies[entry.md5];
  }
  EXPECT_EQ(1, copies[Md5Hex("moved out by b before the server deleted P")]);
  EXPECT_EQ(1, copies[Md5Hex("written on a in P after the server deleted it")]);
  EXPECT_EQ(0, copies[Md5Hex("deleted with P")]);
  EXPECT_EQ("moved out by b before the server deleted P", server.User().Read("Q/moved.txt"));
}

// A pass killed after the server took an upload's finalise but before the client recorded it:
// the server holds the file's bytes the client never learnt of (a new file, or a new revision of
// a file whose records name the one before), and the client's job names a batch the server spent.
// The next pass finds the same bytes on both sides and must pair them, neither transferring them
// again nor keeping a conflict copy of identical contents.
struct LandedFinalise {
  const char* name;
  const char* path;
  std::string bytes;
  // Kills a's pass at the moment the server holds the finalise, which it then carries out.
  std::function<void(Client& a, ScenarioServer& server)> killHoldingFinalise;
};

void PrintTo(const LandedFinalise& landed, std::ostream* out) { *out << landed.name; }

class FinaliseLandedBeforeRecordTest : public testing::TestWithParam<LandedFinalise> {};

const LandedFinalise kLandedFinalises[] = {
    {"NewFile", "K/draft.bin", RandomBytes(256 << 10, 5),
     [](Client& a, ScenarioServer& server) {
       // The first pass also asks for an upload slot below /files; killed in the middle of the
       // bytes, the resuming pass's first POST below /files is the finalise.
       KillAtHeldRequest(a, server, "/xmlupload", "POST");
       KillAtHeldRequest(a, server, "/files", "POST");
     }},
    {"ChangedFile", "Base/notes.md", "changed on a, the server's revision untouched",
     [](Client& a, ScenarioServer& server) { KillAtHeldRequest(a, server, "/files", "PUT"); }},
};

TEST_P(FinaliseLandedBeforeRecordTest, NextPassPairsByContentWithoutTransferOrCopy) {
  const LandedFinalise& landed = GetParam();
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("Base/notes.md", "first version");
  a.Sync();
  b.Sync();
  a.Write(landed.path, landed.bytes);

  landed.killHoldingFinalise(a, server);
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] {
        return server.User().Find(landed.path) && server.User().Read(landed.path) == landed.bytes;
      },
      kWaitLimit));
  const WorkspaceTree serverTree = server.Tree();

  const PassResult next = a.TrySync();
  EXPECT_TRUE(next.TransferredNothing()) << next;
  EXPECT_EQ(serverTree, server.Tree()) << "the pass after the kill changed the server";
  EXPECT_EQ(landed.bytes, a.Read(landed.path));

  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(Uploads, FinaliseLandedBeforeRecordTest,
                         testing::ValuesIn(kLandedFinalises),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Moments, KillRecoveryTest,
                         testing::Values(KillMoment{"DuringUpload", DuringUpload},
                                         KillMoment{"DuringDownloadFinalisation",
                                                    DuringDownloadFinalisation},
                                         KillMoment{"DuringDatabaseCommit", DuringDatabaseCommit}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
