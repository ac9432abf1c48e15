// ctest-label: component
// The scenario helpers against the reference server and the disk alone: the server's tree read
// through its API, server-side changes, the ledger of contents, child processes.

#include <gtest/gtest.h>

#include <filesystem>

#include "ChildProcess.h"
#include "ContentLedger.h"
#include "ScenarioServer.h"
#include "WorkspaceTree.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

using namespace ZEVE2E;

TEST(ScenarioHelpersTest, ServerChangesShowInTheTreeAndTheLedgerFollowsThem) {
  ScenarioServer server;
  ServerAccount& user = server.User();
  user.Upload("P/Q/x.txt", "x1");
  user.Upload("P/y.txt", "y");
  user.MakeFolder("Empty");
  user.Upload("P/Q/x.txt", "x2");  // new content: x1 is superseded
  user.Rename("P/y.txt", "y2.txt");
  user.Move("P/Q", "R");
  EXPECT_EQ(Describe(server.Tree()), Describe(WorkspaceTree{
                                         {"Empty", {true, ""}},
                                         {"P", {true, ""}},
                                         {"P/y2.txt", {false, Md5Hex("y")}},
                                         {"R", {true, ""}},
                                         {"R/Q", {true, ""}},
                                         {"R/Q/x.txt", {false, Md5Hex("x2")}},
                                     }));
  EXPECT_EQ(user.Read("R/Q/x.txt"), "x2");
  ASSERT_EQ(server.Ledger().Entries().size(), 2u);
  EXPECT_EQ(server.Ledger().Entries()[0].path, "P/y2.txt");
  EXPECT_EQ(server.Ledger().Entries()[1].path, "R/Q/x.txt");

  user.Delete("R");
  EXPECT_FALSE(user.Find("R/Q/x.txt"));
  ASSERT_EQ(server.Ledger().Entries().size(), 1u);

  // The helper signs in again after the server expired its token.
  server.ExpireTokens();
  EXPECT_TRUE(user.Find("P/y2.txt"));

  // A folder shared read-only reads as not writeable, with the owner's content.
  server.Owner().Upload("RO/r.txt", "r");
  server.ShareWithUser("RO", false);
  const auto shared = user.Find("RO/r.txt");
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->writeable);
}

TEST(ScenarioHelpersTest, LedgerKeepsWhatTheWriterDidNotSee) {
  ContentLedger ledger;
  ledger.Wrote("d.txt", std::nullopt, "base");
  ledger.Wrote("d.txt", std::string("base"), "a");  // a overwrote what it saw
  ledger.Wrote("d.txt", std::string("base"), "b");  // b saw the same, concurrently
  ledger.Removed("d.txt", "base");                  // a delete of what is long gone
  ledger.Renamed("d.txt", "F/e.txt");
  ASSERT_EQ(ledger.Entries().size(), 2u);
  EXPECT_EQ(ledger.Entries()[0].md5, "a");
  EXPECT_EQ(ledger.Entries()[1].md5, "b");
  EXPECT_EQ(ledger.Entries()[1].path, "F/e.txt");
}

TEST(ScenarioHelpersTest, DiskTreeLeavesHiddenNamesOutAndFindsTemporaryFiles) {
  ZEVTest::TempDir dir;
  std::filesystem::create_directories(dir.Sub("A/.hidden"));
  ZEVTest::WriteFile(dir.Sub("A/f"), "f");
  ZEVTest::WriteFile(dir.Sub("A/.hidden/g"), "g");
  ZEVTest::WriteFile(dir.Sub("A/.tarnwick-download-1"), "partial");
  EXPECT_EQ(Describe(ReadDiskTree(dir.Path())),
            Describe(WorkspaceTree{{"A", {true, ""}}, {"A/f", {false, Md5Hex("f")}}}));
  EXPECT_EQ(FindNamesStartingWith(dir.Path(), ".tarnwick-download-"),
            std::vector<std::string>{"A/.tarnwick-download-1"});
}

TEST(ScenarioHelpersTest, ChildProcessReportsItsExitAndCanBeKilled) {
  ZEVTest::TempDir dir;
  ChildProcess child;
  child.Start({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, dir.Sub("o"), dir.Sub("e"));
  EXPECT_EQ(child.Wait(std::chrono::minutes(1)), 3);
  EXPECT_EQ(ZEVTest::ReadFile(dir.Sub("o")), "out\n");
  EXPECT_EQ(ZEVTest::ReadFile(dir.Sub("e")), "err\n");

  child.Start({"/bin/sleep", "600"}, dir.Sub("o"), dir.Sub("e"));
  EXPECT_TRUE(child.Running());
  child.Kill();
  EXPECT_FALSE(child.Running());
}

}  // namespace
