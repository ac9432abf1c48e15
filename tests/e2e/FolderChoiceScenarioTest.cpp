// ctest-label: e2e
// Which folders a client holds: selective sync, a folder shared read-only with the account, and
// a workspace root that vanishes under the agent.

#include <gtest/gtest.h>

#include <filesystem>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kCases[] = {
    // A deselected folder leaves the disk of that client only; the server and the other client
    // keep it, and selecting it again brings it back with what was added meanwhile.
    {"DeselectAndReselect",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Sel/s.txt", "in a folder b deselects");
       a.Write("Sel/deep/d.txt", "deeper in it");
       a.Write("Other/o.txt", "in a folder that stays");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Deselect("Sel");
       a.Write("Sel/added-while-away.txt", "added while b does not hold Sel");
       a.Write("Other/o2.txt", "still reaches b");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("Sel"));
       EXPECT_TRUE(server.User().Find("Sel/s.txt"));
       b.Select("Sel");
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(b.Read("Sel/added-while-away.txt"), "added while b does not hold Sel");
       ExpectQuiet(b, server);
     }},
    // A folder another account shares read-only: what the owner puts there reaches both
    // clients; a file written into it on a client cannot go up and stays on that client.
    {"ReadOnlySharedFolder",
     [](Client&, Client&, ScenarioServer& server) {
       server.Owner().Upload("RO/r.txt", "the owner's file");
       server.ShareWithUser("RO", false);
     },
     [](Client& a, Client&, ScenarioServer& server) {
       server.Owner().Upload("RO/later.txt", "added by the owner afterwards");
       a.Write("RO/local.txt", "written on a into a read-only folder");
       a.ExpectLocalOnly("RO/local.txt");
     },
     [](Client&, Client&, ScenarioServer& server) {
       EXPECT_FALSE(server.Owner().Find("RO/local.txt"));
     }},
};

class FolderChoiceScenarioTest
    : public testing::TestWithParam<std::tuple<TwoClientCase, FaultMode>> {};

TEST_P(FolderChoiceScenarioTest, ConvergesWithNothingLost) {
  RunTwoClientCase(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderChoiceScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(FaultMode::kNone,
                                                          FaultMode::kDroppedConnection,
                                                          FaultMode::kServerErrors,
                                                          FaultMode::kExpiredToken)),
                         [](const auto& info) { return CaseAndFaultName(info.param); });

// The workspace root vanishes under a client that has synchronised: the client must not take
// that for the user deleting every file. Nothing is deleted on the server or on the other client.
struct RootLoss {
  const char* name;
  bool replacedByEmptyFolder;
};

class WorkspaceRootLossTest : public testing::TestWithParam<RootLoss> {};

TEST_P(WorkspaceRootLossTest, NothingIsDeletedOnTheServer) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("P/x.txt", "in a folder");
  a.Write("top.txt", "at the top");
  a.MakeFolder("Empty");
  a.Sync();
  b.Sync();
  const WorkspaceTree before = server.Tree();
  ASSERT_EQ(Describe(b.Tree()), Describe(before));

  std::filesystem::remove_all(a.Root());
  if (GetParam().replacedByEmptyFolder) {
    std::filesystem::create_directories(a.Root());
  }
  a.TrySync();
  a.TrySync();
  EXPECT_EQ(Describe(server.Tree()), Describe(before));
  b.Sync();
  EXPECT_EQ(Describe(b.Tree()), Describe(before));
}

INSTANTIATE_TEST_SUITE_P(Roots, WorkspaceRootLossTest,
                         testing::Values(RootLoss{"Disappears", false},
                                         RootLoss{"ReplacedByEmptyFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
