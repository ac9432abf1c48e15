// ctest-label: e2e
// A first download waits for several files' bytes at once rather than for one file after another:
// with every download held by the server, more than one is held at the same moment. Killed with
// several downloads in flight, the client leaves no half-written file at any name and no
// temporary file behind, and its next pass fetches only what had not reached its name.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "StepOrder.h"
#include "TransferLeftovers.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVE2E;

const std::chrono::minutes kOverlapWaitLimit(2);
const int kFileCount = 24;

std::string FileName(int index) { return "K/f" + std::to_string(100 + index) + ".txt"; }

std::string FileBytes(int index) {
  return "the bytes of file " + std::to_string(index) + std::string(500 + 37 * index, 'x');
}

void WriteFilesAndUpload(Client& a) {
  for (int i = 0; i < kFileCount; ++i) {
    a.Write(FileName(i), FileBytes(i));
  }
  a.Sync();
}

TEST(OverlappedDownloadTest, DownloadsOverlapWhileEachFileCompletesBeforeTheNextStarts) {
  ScenarioServer server;
  Client a(server), b(server);
  WriteFilesAndUpload(a);

  server.Delay("/files/", "GET", 100000, 150);
  const PassResult pass = b.TrySync();
  server.ClearFaults();
  ASSERT_TRUE(pass.Succeeded()) << pass;
  EXPECT_EQ(kFileCount, pass.downloads);
  EXPECT_GE(server.PeakRequestsHeld(), 2u);
  for (int i = 0; i < kFileCount; ++i) {
    EXPECT_EQ(FileBytes(i), b.Read(FileName(i))) << FileName(i);
  }

  // The walk still completes one file's download, with its events and records, before it starts
  // the next file's: the log never shows a file begun while another is unfinished.
  const int completed = StepsCompletedOneAfterAnother(
      b.Log(), std::regex("(Downloading new|Downloading modified|Redownloading) file( Success)?:"),
      2);
  EXPECT_GE(completed, kFileCount);

  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_TRUE(NoTransferLeftovers(b));
}

TEST(OverlappedDownloadTest, KillWithSeveralDownloadsInFlightLeavesNothingHalfWritten) {
  ScenarioServer server;
  Client a(server), b(server);
  WriteFilesAndUpload(a);

  server.Delay("/files/", "GET", 100000, 300);
  b.StartSync();
  const auto landedFiles = [&] {
    int count = 0;
    for (int i = 0; i < kFileCount; ++i) {
      count += b.Exists(FileName(i)) ? 1 : 0;
    }
    return count;
  };
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] { return (server.RequestsHeld() >= 3 && landedFiles() >= 2) || !b.Running(); },
      kOverlapWaitLimit));
  ASSERT_TRUE(b.Running()) << "the pass ended before several downloads were in flight";
  b.Kill();
  server.ClearFaults();

  const int landed = landedFiles();
  for (int i = 0; i < kFileCount; ++i) {
    if (b.Exists(FileName(i))) {
      EXPECT_EQ(FileBytes(i), b.Read(FileName(i))) << FileName(i) << " is half-written";
    }
  }
  ASSERT_GT(landed, 0);
  ASSERT_LT(landed, kFileCount);
  EXPECT_TRUE(TransferLeftovers(b.Root()).empty());

  // Files at their names are not fetched again; those only in flight at the kill are. The one
  // file the kill may have caught between reaching its name and being recorded is sent once more
  // at most, each way.
  const int missing = kFileCount - landed;
  const PassResult next = b.TrySync();
  ASSERT_TRUE(next.Succeeded()) << next;
  EXPECT_GE(next.downloads, missing) << next;
  EXPECT_LE(next.downloads, missing + 1) << next;
  EXPECT_LE(next.uploads, 1) << next;
  for (int i = 0; i < kFileCount; ++i) {
    EXPECT_EQ(FileBytes(i), b.Read(FileName(i))) << FileName(i);
  }
  EXPECT_TRUE(NoTransferLeftovers(b));
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

}  // namespace
