// ctest-label: e2e
// A first upload sends several files' bytes at once rather than one file after another: with
// every upload held by the server, more than one is held at the same moment, while each file is
// still finalised and recorded in the walk's order. Changed files spread over many folders, one
// or two in each, go ahead across the folders, their updates finalised ahead too while the
// server's revision is the one last synchronised; one whose revision moves on meanwhile is kept
// by the server as a copy, which the pass takes up as ever. Killed with several uploads in flight, the
// client leaves no copy behind, and its next pass sends only what the server had not taken, going
// on with each file whose bytes were on their way in the batch it had opened for it.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "StepOrder.h"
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

// Starts a pass of a and kills it once `ready` holds (the server holding some of its requests),
// failing when the pass ends first.
template <class Ready>
void KillWhen(Client& a, const Ready& ready, const char* moment) {
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return ready() || !a.Running(); }, kUploadOverlapWaitLimit));
  ASSERT_TRUE(a.Running()) << "the pass ended before " << moment;
  a.Kill();
}

int ServerFileCount(ScenarioServer& server) {
  int files = 0;
  for (const ServerAccount::Item& item : server.User().Items()) {
    files += item.folder ? 0 : 1;
  }
  return files;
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
  EXPECT_EQ(kUploadFileCount,
            StepsCompletedOneAfterAnother(a.Log(), std::regex("Uploading new file( Success)?:"), 1));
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
  ASSERT_NO_FATAL_FAILURE(KillWhen(
      a, [&] { return server.RequestsHeld() >= 3 && FilesOnServer(server) >= 2; },
      "several uploads were in flight"));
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
  ASSERT_NO_FATAL_FAILURE(KillWhen(
      a, [&] { return server.RequestsHeld() >= 1; }, "the server made the file"));
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return FilesOnServer(server) == 1; }));

  const PassResult next = a.TrySync();
  ASSERT_TRUE(next.Succeeded()) << next;
  EXPECT_EQ(0, next.uploads) << next;
  ExpectSettledWithNothingLeft(a, b, server);
}

// Killed while the server makes a file, then moved or renamed before the next pass: that pass
// meets the server's file at the old place and the local one at the new place, each unknown to
// it. They are one file, whose record the kill lost: the server's file follows the local one to
// its new place, and no second copy is made.
TEST(OverlappedUploadTest, KilledWhileTheServerMakesTheFileThenMovedLeavesNoCopy) {
  struct Case {
    const char* label;
    const char* to;
  };
  const std::string from = UploadFileName(0);
  for (const Case& c :
       {Case{"moved to another folder", "V/f100.txt"}, Case{"renamed in place", "U/renamed.txt"},
        Case{"moved into a new folder and renamed", "V/W/renamed.txt"}}) {
    SCOPED_TRACE(c.label);
    ScenarioServer server;
    Client a(server), b(server);
    a.Write(from, UploadFileBytes(0));

    server.Delay("/files/$", "POST", 1, 1000);
    ASSERT_NO_FATAL_FAILURE(KillWhen(
        a, [&] { return server.RequestsHeld() >= 1; }, "the server made the file"));
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return FilesOnServer(server) == 1; }));
    a.Rename(from, c.to);

    const PassResult next = a.TrySync();
    ASSERT_TRUE(next.Succeeded()) << next;
    EXPECT_EQ(0, next.uploads) << next;
    EXPECT_EQ(0, next.downloads) << next;
    EXPECT_EQ(1, ServerFileCount(server)) << "the file is on the server twice";
    EXPECT_FALSE(server.User().Find(from).has_value());
    ASSERT_TRUE(server.User().Find(c.to).has_value());
    EXPECT_EQ(UploadFileBytes(0), server.User().Read(c.to));
    EXPECT_FALSE(a.Exists(from));
    ExpectSettledWithNothingLeft(a, b, server);
  }
}

// The same with an edit after the move: the edit should go up as a new version of the server's
// file. Disabled: the next pass pairs the two halves by their universal ID only when they hold
// the same bytes. Other bytes do not tell whether the server's file holds this disk's upload (the
// local edit goes up over it) or another computer's bytes under the same ID (one that downloaded
// the file and sent its own edit up as a new file, which the pair would overwrite); no record
// that outlives the kill names the version sent, so the server's file still comes down beside
// the edited one as a copy.
TEST(OverlappedUploadTest,
     DISABLED_KilledWhileTheServerMakesTheFileThenMovedAndEditedLeavesNoCopy) {
  ScenarioServer server;
  Client a(server), b(server);
  const std::string from = UploadFileName(0);
  const std::string to = "V/edited.txt";
  a.Write(from, UploadFileBytes(0));

  server.Delay("/files/$", "POST", 1, 1000);
  ASSERT_NO_FATAL_FAILURE(KillWhen(
      a, [&] { return server.RequestsHeld() >= 1; }, "the server made the file"));
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return FilesOnServer(server) == 1; }));
  a.Rename(from, to);
  a.Write(to, "edited after the kill");

  const PassResult next = a.TrySync();
  ASSERT_TRUE(next.Succeeded()) << next;
  EXPECT_EQ(0, next.downloads) << next;
  EXPECT_EQ(1, ServerFileCount(server)) << "the file is on the server twice";
  EXPECT_FALSE(server.User().Find(from).has_value());
  EXPECT_EQ("edited after the kill", server.User().Read(to));
  ExpectSettledWithNothingLeft(a, b, server);
}

// Killed while the server keeps a conflicting edit as a numbered copy (its answer lost with the
// process), the client finds its edit among the server's files at the next pass: it takes the
// server's version under the name and sends the edit no second time, whether the copy's name
// sorts before the file's own or after it. When the server's file is deleted before that pass,
// the delete takes the local edit, which the copy holds, and the copy comes down in its place.
TEST(OverlappedUploadTest, KilledWhileTheServerKeepsAConflictingEditAsACopyAddsNoSecondCopy) {
  struct Case {
    const char* name;
    const char* copy;
    bool deletedOnServer;
  };
  for (const Case& c :
       {Case{"C/edit.txt", "C/edit (1).txt", false}, Case{"C/edit", "C/edit (1)", false},
        Case{"C/edit.txt", "C/edit (1).txt", true}, Case{"C/edit", "C/edit (1)", true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.deletedOnServer ? ", deleted on the server" : ""));
    ScenarioServer server;
    Client a(server), b(server);
    a.Write(c.name, "first");
    a.Sync();
    server.User().Upload(c.name, "the server's own edit");
    a.Write(c.name, "a's edit, made meanwhile");

    server.Delay("/files/", "PUT", 1, 1000);
    ASSERT_NO_FATAL_FAILURE(KillWhen(
        a, [&] { return server.RequestsHeld() >= 1; }, "the server kept the edit"));
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.User().Find(c.copy).has_value(); }));
    if (c.deletedOnServer) {
      server.User().Delete(c.name);
    }

    const PassResult next = a.TrySync();
    ASSERT_TRUE(next.Succeeded()) << next;
    EXPECT_EQ(0, next.uploads) << next;
    EXPECT_EQ(c.deletedOnServer ? 1 : 2, ServerFileCount(server))
        << "the edit went up a second time";
    if (c.deletedOnServer) {
      EXPECT_FALSE(server.User().Find(c.name).has_value());
      EXPECT_FALSE(a.Exists(c.name));
    } else {
      EXPECT_EQ("the server's own edit", server.User().Read(c.name));
    }
    EXPECT_EQ("a's edit, made meanwhile", server.User().Read(c.copy));
    EXPECT_EQ("a's edit, made meanwhile", a.Read(c.copy));
    ExpectSettledWithNothingLeft(a, b, server);
  }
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
  ASSERT_NO_FATAL_FAILURE(KillWhen(
      a, [&] { return server.RequestsHeld() >= 3; }, "several uploads were in flight"));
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

// Edits of files in many folders, one changed file among unchanged ones in each: the updates are
// finalised ahead across the folders (with every finalise held by the server, more than one is
// held at once), each still begun, recorded and completed in the walk's order, and they
// replace the server's files in place, adding no copy.
TEST(OverlappedUploadTest, EditsAcrossFoldersAreFinalisedAheadInPlace) {
  ScenarioServer server;
  Client a(server), b(server);
  const int kFolders = 8;
  auto changed = [](int folder) { return "E" + std::to_string(folder) + "/changed.txt"; };
  for (int i = 0; i < kFolders; ++i) {
    a.Write(changed(i), "first " + std::to_string(i));
    a.Write("E" + std::to_string(i) + "/same.txt", "unchanged " + std::to_string(i));
  }
  a.Sync();
  b.Sync();
  for (int i = 0; i < kFolders; ++i) {
    a.Write(changed(i), "the edit of " + std::to_string(i) + std::string(300 + 11 * i, 'e'));
  }

  server.Delay("/files/", "PUT", 100000, 150);
  const PassResult pass = a.TrySync();
  server.ClearFaults();
  ASSERT_TRUE(pass.Succeeded()) << pass;
  EXPECT_EQ(kFolders, pass.uploads) << pass;
  EXPECT_EQ(0, pass.conflicts) << pass;
  EXPECT_GE(server.PeakRequestsHeld(), 2u) << "the updates were finalised one after another";
  EXPECT_EQ(kFolders, StepsCompletedOneAfterAnother(
                          a.Log(), std::regex("Uploading modified file( Success)?:"), 1));
  EXPECT_EQ(2 * kFolders, ServerFileCount(server)) << "an edit was kept as a copy";
  EXPECT_TRUE(NoTransferLeftovers(a));
  ExpectQuiet(a, server);
  b.Sync();
  ExpectConverged(a, b, server);
}

// The server's revision moves on after the pass decided to send an edit and before the edit is
// finalised: the server keeps the edit as a numbered copy and its own version under the name,
// and the pass takes both up as it does for any conflicting edit, with no second copy.
TEST(OverlappedUploadTest, EditWhoseServerRevisionMovesOnMeanwhileIsKeptAsACopy) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("C/edit.txt", "first");
  a.Sync();
  a.Write("C/edit.txt", "a's edit");

  // The edit's bytes are held until the server's own edit has landed.
  server.Delay("/xmlupload/", "POST", 1, 120000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() >= 1 || !a.Running(); },
                               kUploadOverlapWaitLimit));
  ASSERT_TRUE(a.Running()) << "the pass ended before it sent the edit";
  server.User().Upload("C/edit.txt", "the server's own edit");
  server.ClearFaults();
  server.ReleaseHeldRequests();
  const PassResult pass = a.FinishSync();
  ASSERT_TRUE(pass.Succeeded()) << pass;

  EXPECT_EQ("the server's own edit", server.User().Read("C/edit.txt"));
  EXPECT_EQ("a's edit", server.User().Read("C/edit (1).txt"));
  EXPECT_EQ(2, ServerFileCount(server));
  EXPECT_TRUE(NoTransferLeftovers(a));
  ExpectSettledWithNothingLeft(a, b, server);
}

}  // namespace
