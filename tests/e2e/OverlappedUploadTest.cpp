// ctest-label: e2e
// A first upload sends several files' bytes at once rather than one file after another: with
// every upload held by the server, more than one is held at the same moment, while each file is
// still finalised and recorded in the walk's order. Killed with several uploads in flight, the
// client leaves no copy behind, and its next pass sends only what the server had not taken, going
// on with each file whose bytes were on their way in the batch it had opened for it.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "TransferLeftovers.h"
#include "support/RandomBytes.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVE2E;

const std::chrono::minutes kUploadOverlapWaitLimit(2);
const int kUploadFileCount = 24;

std::string UploadFileName(int index) { return "U/f" + std::to_string(100 + index) + ".txt"; }

std::string UploadFileBytes(int index) {
  return "the bytes of upload " + std::to_string(index) + std::string(500 + 37 * index, 'y');
}

// After the pass that followed a kill: a left nothing of its transfers behind, b comes to hold
// what a and the server hold, and a has nothing more to do.
void ExpectSettledWithNothingLeft(Client& a, Client& b, ScenarioServer& server) {
  EXPECT_TRUE(NoTransferLeftovers(a));
  b.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
}

int FilesOnServer(ScenarioServer& server) {
  int count = 0;
  for (int i = 0; i < kUploadFileCount; ++i) {
    count += server.User().Find(UploadFileName(i)) ? 1 : 0;
  }
  return count;
}

TEST(OverlappedUploadTest, UploadsOverlapWhileEachFileCompletesBeforeTheNextStarts) {
  ScenarioServer server;
  Client a(server), b(server);
  for (int i = 0; i < kUploadFileCount; ++i) {
    a.Write(UploadFileName(i), UploadFileBytes(i));
  }

  server.Delay("/xmlupload/", "POST", 100000, 150);
  const PassResult pass = a.TrySync();
  server.ClearFaults();
  ASSERT_TRUE(pass.Succeeded()) << pass;
  EXPECT_EQ(kUploadFileCount, pass.uploads);
  EXPECT_GE(server.PeakRequestsHeld(), 2u);
  EXPECT_EQ(static_cast<std::uint64_t>(kUploadFileCount), server.Ref().UploadPostsEnded())
      << "a file's bytes went up twice";

  // Each file's upload begins and completes, with its events and records, before the next one's.
  const std::regex step("Uploading new file( Success)?:");
  const std::string log = a.Log();
  int open = 0;
  int completed = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator();
       ++it) {
    if ((*it)[1].matched) {
      ASSERT_EQ(1, open) << "an upload completed that had not begun";
      --open;
      ++completed;
    } else {
      ASSERT_EQ(0, open) << "an upload began before the one before it completed";
      ++open;
    }
  }
  EXPECT_EQ(kUploadFileCount, completed);
  EXPECT_TRUE(NoTransferLeftovers(a));

  b.Sync();
  ExpectConverged(a, b, server);
}

TEST(OverlappedUploadTest, KillWithSeveralUploadsInFlightSendsNothingTwice) {
  ScenarioServer server;
  Client a(server), b(server);
  for (int i = 0; i < kUploadFileCount; ++i) {
    a.Write(UploadFileName(i), UploadFileBytes(i));
  }

  server.Delay("/xmlupload/", "POST", 100000, 300);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] { return (server.RequestsHeld() >= 3 && FilesOnServer(server) >= 2) || !a.Running(); },
      kUploadOverlapWaitLimit));
  ASSERT_TRUE(a.Running()) << "the pass ended before several uploads were in flight";
  a.Kill();
  server.ClearFaults();

  const int taken = FilesOnServer(server);
  ASSERT_GT(taken, 0);
  ASSERT_LT(taken, kUploadFileCount);
  for (int i = 0; i < kUploadFileCount; ++i) {
    if (server.User().Find(UploadFileName(i))) {
      EXPECT_EQ(UploadFileBytes(i), server.User().Read(UploadFileName(i))) << UploadFileName(i);
    }
  }

  // Files the server took are paired by their content, also one the kill caught between its
  // finalise and its record; only the others go up. A finalise the server was still handling at
  // the kill may land after the count.
  const PassResult next = a.TrySync();
  ASSERT_TRUE(next.Succeeded()) << next;
  EXPECT_LE(next.uploads, kUploadFileCount - taken) << next;
  EXPECT_GE(next.uploads, kUploadFileCount - taken - 1) << next;
  EXPECT_EQ(0, next.downloads) << next;
  EXPECT_EQ(kUploadFileCount, FilesOnServer(server));
  ExpectSettledWithNothingLeft(a, b, server);
}

// Killed while the server makes a file from its bytes: the next pass pairs the file by its
// content, and the upload's job goes with its copy, which nothing would ever resume.
TEST(OverlappedUploadTest, KilledWhileTheServerMakesTheFileLeavesNoCopy) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write(UploadFileName(0), UploadFileBytes(0));

  server.Delay("/files/$", "POST", 1, 1000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() >= 1 || !a.Running(); },
                               kUploadOverlapWaitLimit));
  ASSERT_TRUE(a.Running()) << "the pass ended before the server made the file";
  a.Kill();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return FilesOnServer(server) == 1; }));

  const PassResult next = a.TrySync();
  ASSERT_TRUE(next.Succeeded()) << next;
  EXPECT_EQ(0, next.uploads) << next;
  ExpectSettledWithNothingLeft(a, b, server);
}

// Files of any size go ahead, each holding its resume job from its first byte: killed while the
// server holds the bytes of several, the client resumes each in its own batch at the next pass
// and opens no new one.
TEST(OverlappedUploadTest, KillWithLargeUploadsInFlightResumesEachFromItsJob) {
  ScenarioServer server;
  Client a(server), b(server);
  const int kLargeFiles = 4;
  std::vector<std::string> bytes;
  for (int i = 0; i < kLargeFiles; ++i) {
    bytes.push_back(ZEVTest::RandomBytes(256 << 10, 80 + i));
    a.Write("L/large" + std::to_string(i) + ".bin", bytes.back());
  }

  server.Delay("/xmlupload/", "POST", kLargeFiles, 60000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() >= 3 || !a.Running(); },
                               kUploadOverlapWaitLimit));
  ASSERT_TRUE(a.Running()) << "the pass ended before several uploads were in flight";
  a.Kill();
  server.ClearFaults();

  const PassResult next = a.TrySync();
  ASSERT_TRUE(next.Succeeded()) << next;
  EXPECT_EQ(kLargeFiles, next.uploads) << next;
  const std::string log = a.Log();
  const std::regex resumed("Resuming upload of new file: [^\\n]*large");
  const auto resumes =
      std::distance(std::sregex_iterator(log.begin(), log.end(), resumed), std::sregex_iterator());
  EXPECT_GE(resumes, 3) << "uploads in flight at the kill went up afresh";
  EXPECT_EQ(std::string::npos, log.find("Uploading afresh")) << log;
  for (int i = 0; i < kLargeFiles; ++i) {
    EXPECT_TRUE(bytes[i] == server.User().Read("L/large" + std::to_string(i) + ".bin")) << i;
  }
  ExpectSettledWithNothingLeft(a, b, server);
}

}  // namespace
