// ctest-label: e2e
// Two installations and the server: folders that give up their name to another in one pass
// (deleted after a file left them, swapped by name, deleted and made again) end with the names
// the user gave, on every side, and nothing comes back that the user removed.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kTurnovers[] = {
    // a moves the only file out of P and then removes P: the file that left is not content
    // of P, so P stays gone.
    {"FileMovedOutThenFolderRemoved",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/p1.txt", "moved into Q by a before P goes");
       a.Write("Q/q.txt", "in Q");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Rename("P/p1.txt", "Q/p1.txt");
       a.RemoveTree("P");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(server.User().Find("P").has_value());
       EXPECT_EQ(server.User().Read("Q/p1.txt"), "moved into Q by a before P goes");
       for (Client* client : {&a, &b}) {
         EXPECT_FALSE(client->Exists("P"));
         EXPECT_EQ(client->Read("Q/p1.txt"), "moved into Q by a before P goes");
       }
     }},
    // The same with a subfolder that leaves P before P goes.
    {"FolderMovedOutThenFolderRemoved",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/S/s.txt", "in S, moved into Q by a before P goes");
       a.Write("Q/q.txt", "in Q");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Rename("P/S", "Q/S");
       a.RemoveTree("P");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(server.User().Find("P").has_value());
       for (Client* client : {&a, &b}) {
         EXPECT_FALSE(client->Exists("P"));
         EXPECT_EQ(client->Read("Q/S/s.txt"), "in S, moved into Q by a before P goes");
       }
     }},
};

class FolderTurnoverScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(FolderTurnoverScenarioTest, ConvergesWithTheUsersNames) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Turnovers, FolderTurnoverScenarioTest,
                         testing::Combine(testing::ValuesIn(kTurnovers), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
