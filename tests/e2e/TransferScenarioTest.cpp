// ctest-label: e2e
// Transfers that meet an unlucky server: a resumed upload whose batch the transfer host has
// given up, a download whose bytes do not match the server's MD5, a file touched without a
// change of bytes, a download whose connection breaks at a chosen byte and one whose bodies
// arrive empty.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "support/FileContents.h"
#include "support/RandomBytes.h"

namespace {

using namespace ZEVE2E;
using ZEVRef::FaultInjector;
using ZEVTest::RandomBytes;

void AddServerFault(ScenarioServer& server, FaultInjector::Kind kind, const std::string& pathPrefix,
                    const std::string& method, int count) {
  server.Ref().Faults().Add(FaultInjector::Rule::Counted(kind, pathPrefix, count, method));
}

// A pass cut every upload POST short, so the host holds part of the file; at the next pass the
// host declares that batch dead. The pass uploads the file afresh and succeeds.
TEST(TransferScenarioTest, UploadTheHostDeclaresDeadPartWayGoesUpAfreshInTheSamePass) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  const std::string bytes = RandomBytes(1 << 20, 1);
  a.Write("T/big.bin", bytes);

  server.DropAfter("/xmlupload", "POST", 3, 256 << 10);
  a.TrySync();
  server.ClearFaults();
  EXPECT_FALSE(server.User().Find("T/big.bin").has_value());

  AddServerFault(server, FaultInjector::Kind::kTransferDead, "/status/", "GET", 1);
  const PassResult resumed = a.TrySync();
  EXPECT_TRUE(server.Ref().Faults().Describe().empty()) << "the stored batch was not resumed";
  server.ClearFaults();
  EXPECT_TRUE(resumed.Succeeded()) << resumed;
  EXPECT_EQ(0, resumed.errors) << resumed;
  EXPECT_EQ(1, resumed.uploads) << resumed;

  b.Sync();
  EXPECT_TRUE(bytes == b.Read("T/big.bin")) << "b holds other bytes";
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
}

// The server serves bytes that do not match the MD5 it lists for them, for a changed file and a
// new one. b keeps what it had, reports the failures, and fetches both again once the server
// serves the right bytes.
TEST(TransferScenarioTest, DownloadNotMatchingTheServersMD5IsRefusedAndFetchedAgain) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("P/f.txt", "the first version");
  a.Sync();
  b.Sync();
  a.Write("P/f.txt", "the second version, a little longer");
  a.Write("P/new.txt", "a new file");
  a.Sync();

  AddServerFault(server, FaultInjector::Kind::kCorrupt, "/files/", "GET", 1000);
  const PassResult broken = b.TrySync();
  server.ClearFaults();
  EXPECT_EQ(2, broken.errors) << broken;
  EXPECT_EQ(0, broken.downloads) << broken;
  EXPECT_EQ("the first version", b.Read("P/f.txt"));
  EXPECT_FALSE(b.Exists("P/new.txt"));

  const PassResult mended = b.Sync();
  EXPECT_EQ(2, mended.downloads) << mended;
  EXPECT_EQ("the second version, a little longer", b.Read("P/f.txt"));
  EXPECT_EQ("a new file", b.Read("P/new.txt"));
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// A touched file (same bytes, new time) is not uploaded: no new revision appears, and the other
// side's edit made meanwhile arrives as an edit, not as a conflict copy. a touches first a file it
// uploaded, then one it downloaded.
TEST(TransferScenarioTest, TouchedFileIsNotUploaded) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("P/t.txt", "the same bytes");
  a.Sync();
  b.Sync();
  const std::string uploaded = server.User().Find("P/t.txt")->revision;

  a.Touch("P/t.txt");
  b.Write("P/t.txt", "b's edit, made meanwhile");
  const PassResult touched = a.Sync();
  EXPECT_EQ(0, touched.uploads) << touched;
  EXPECT_EQ(uploaded, server.User().Find("P/t.txt")->revision);
  const PassResult edited = b.Sync();
  EXPECT_EQ(0, edited.conflicts) << edited;
  a.Sync();
  EXPECT_EQ("b's edit, made meanwhile", a.Read("P/t.txt"));

  const std::string downloaded = server.User().Find("P/t.txt")->revision;
  a.Touch("P/t.txt");
  const PassResult touchedAgain = a.Sync();
  EXPECT_EQ(0, touchedAgain.uploads) << touchedAgain;
  EXPECT_EQ(downloaded, server.User().Find("P/t.txt")->revision);

  b.Sync();
  EXPECT_EQ(std::vector<std::string>{"P/t.txt"}, a.FilesIn("P"));
  EXPECT_EQ(std::vector<std::string>{"P/t.txt"}, b.FilesIn("P"));
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

// The fault-injection code of a dropped connection.
constexpr int kInternetConnectionFailure = 12029;

// The offsets from which the client's downloads asked for their bytes, as its log shows them.
std::vector<std::uint64_t> DownloadOffsets(const Client& client) {
  const std::string log =
      ZEVTest::ReadFile(client.Home() + "/.local/state/Tarnwick/log/ViRadazed.log");
  const std::regex line("Downloading starting from offset = ([0-9]+)");
  std::vector<std::uint64_t> offsets;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it) {
    offsets.push_back(std::stoull((*it)[1].str()));
  }
  return offsets;
}

// b's connection breaks once 600 KiB of a 1 MiB download have arrived. The next attempt asks
// for the rest from where the temporary file ends, and the file lands with the server's bytes.
TEST(TransferScenarioTest, DownloadCutAtAChosenByteResumesThereAndEndsByteExact) {
  ScenarioServer server;
  Client a(server), b(server);
  const std::string bytes = RandomBytes(1 << 20, 2);
  const std::uint64_t cut = 600 << 10;
  a.Write("T/cut.bin", bytes);
  a.Sync();

  const PassResult broken = b.TrySyncWithFault("BreakDownload", kInternetConnectionFailure, cut);
  EXPECT_TRUE(broken.Succeeded()) << broken;
  EXPECT_EQ(1, broken.downloads) << broken;
  EXPECT_EQ(0, broken.errors) << broken;
  EXPECT_TRUE(bytes == b.Read("T/cut.bin")) << "b holds other bytes";
  const std::vector<std::uint64_t> offsets = DownloadOffsets(b);
  ASSERT_EQ(2u, offsets.size()) << "one cut, one resumed attempt";
  EXPECT_EQ(0u, offsets[0]);
  // The break strikes on the first write that reaches the chosen count (8 KiB at most).
  EXPECT_GE(offsets[1], cut);
  EXPECT_LT(offsets[1], cut + (8 << 10));
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// Downloads whose bodies arrive with no bytes: a new file and a changed one are refused for
// their size and nothing of them reaches b's workspace (the old version stays); an empty file
// is what it should be and lands. The next pass fetches the two.
TEST(TransferScenarioTest, ZeroByteDownloadOfANonEmptyFileIsRefusedAndLeavesTheWorkspaceAlone) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("P/changed.txt", "the first version");
  a.Sync();
  b.Sync();
  a.Write("P/changed.txt", "the second version, a little longer");
  a.Write("P/new.txt", "a new file");
  a.Write("P/empty.txt", "");
  a.Sync();

  const PassResult induced = b.TrySyncWithZeroByteDownloads();
  EXPECT_EQ(2, induced.errors) << induced;
  EXPECT_EQ(1, induced.downloads) << induced;
  EXPECT_EQ("the first version", b.Read("P/changed.txt"));
  EXPECT_EQ("", b.Read("P/empty.txt"));
  EXPECT_EQ((std::vector<std::string>{"P/changed.txt", "P/empty.txt"}), b.FilesIn("P"));

  const PassResult mended = b.Sync();
  EXPECT_EQ(2, mended.downloads) << mended;
  EXPECT_EQ("the second version, a little longer", b.Read("P/changed.txt"));
  EXPECT_EQ("a new file", b.Read("P/new.txt"));
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

}  // namespace
