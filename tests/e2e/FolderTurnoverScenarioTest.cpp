// ctest-label: e2e
// Two installations and the server: folders that give up their name to another in one pass
// (deleted after a file left them, swapped by name, deleted and made again) end with the names
// the user gave, on every side, and nothing comes back that the user removed.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

// No side may hold a numbered twin of the folders of the case.
void ExpectNoNumberedNames(Client& a, Client& b, ScenarioServer& server) {
  for (const char* numbered : {"P (1)", "Q (1)", "tmp"}) {
    EXPECT_FALSE(server.User().Find(numbered).has_value()) << numbered;
    for (Client* client : {&a, &b}) {
      EXPECT_FALSE(client->Exists(numbered)) << numbered;
    }
  }
}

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
    // a swaps two folders by name through a third: each ends with the other's old name.
    {"FoldersSwappedByName",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/p.txt", "in P, named Q after the swap");
       a.Write("Q/q.txt", "in Q, named P after the swap");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Rename("P", "tmp");
       a.Rename("Q", "P");
       a.Rename("tmp", "Q");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       ExpectNoNumberedNames(a, b, server);
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Q/p.txt"), "in P, named Q after the swap");
         EXPECT_EQ(client->Read("P/q.txt"), "in Q, named P after the swap");
       }
     }},
    // Three folders turned round by name in one pass, inside a parent.
    {"ThreeFoldersRotatedByName",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/P/x.txt", "first in P, then in Q");
       a.Write("D/Q/y.txt", "first in Q, then in R");
       a.Write("D/R/z.txt", "first in R, then in P");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Rename("D/R", "D/tmp");
       a.Rename("D/Q", "D/R");
       a.Rename("D/P", "D/Q");
       a.Rename("D/tmp", "D/P");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("D/Q/x.txt"), "first in P, then in Q");
         EXPECT_EQ(client->Read("D/R/y.txt"), "first in Q, then in R");
         EXPECT_EQ(client->Read("D/P/z.txt"), "first in R, then in P");
         EXPECT_FALSE(client->Exists("D/tmp"));
       }
     }},
    // b removes Q, and then makes a new Q with other content, each in a pass of its own
    // before a passes: a takes the old Q away before it puts the new one in its place.
    {"FolderDeletedAndMadeAgainByTheOtherSide",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Q/old.txt", "in the old Q, removed by b");
       a.Write("R/r.txt", "in R");
     },
     [](Client&, Client& b, ScenarioServer&) {
       b.RemoveTree("Q");
       b.Sync();
       b.Write("Q/new.txt", "in the new Q that b made");
       b.Sync();
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       ExpectNoNumberedNames(a, b, server);
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Q/new.txt"), "in the new Q that b made");
         EXPECT_FALSE(client->Exists("Q/old.txt"));
       }
     }},
    // The same made by the server: the old Q deleted and a new one made in its place.
    {"FolderDeletedAndMadeAgainOnTheServer",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Q/old.txt", "in the old Q, deleted by the server");
       a.Write("Q/Sub/s.txt", "below the old Q");
     },
     [](Client&, Client&, ScenarioServer& server) {
       server.User().Delete("Q");
       server.User().Upload("Q/new.txt", "in the new Q that the server made");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       ExpectNoNumberedNames(a, b, server);
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Q/new.txt"), "in the new Q that the server made");
         EXPECT_FALSE(client->Exists("Q/old.txt"));
         EXPECT_FALSE(client->Exists("Q/Sub"));
       }
     }},
};

class FolderTurnoverScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(FolderTurnoverScenarioTest, ConvergesWithTheUsersNames) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Turnovers, FolderTurnoverScenarioTest,
                         testing::Combine(testing::ValuesIn(kTurnovers), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
