// ctest-label: e2e
// Two installations and the server: everyday changes made on either side reach every side.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kCases[] = {
    {"NestedCreateOnEachSide", nullptr,
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Write("top.txt", "top level from a");
       a.Write("A/B/C/deep.txt", "three levels down from a");
       a.Write("A/B/beside.txt", "beside C");
       b.Write("X/Y/from-b.txt", "nested from b");
       b.Write("X/z.txt", "in X from b");
       server.User().Upload("S/T/from-server.txt", "made through the service");
     },
     nullptr},
    {"Modify",
     [](Client& a, Client&, ScenarioServer& server) {
       a.Write("M/a.txt", "first version of a");
       a.Write("M/b.txt", "first version of b");
       server.User().Upload("M/c.txt", "first version of c");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Write("M/a.txt", "second, longer version of a written by a");
       b.Append("M/b.txt", " and more from b");
       server.User().Upload("M/c.txt", "second");
     },
     nullptr},
    {"DeleteFileAndFolderTree",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/keep.txt", "stays");
       a.Write("D/gone.txt", "deleted by a");
       a.Write("T/x/y.txt", "in a tree b deletes");
       a.Write("T/z.txt", "also in that tree");
       a.Write("V/w.txt", "in a tree the server deletes");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Remove("D/gone.txt");
       b.RemoveTree("T");
       server.User().Delete("V");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       for (Client* client : {&a, &b}) {
         EXPECT_FALSE(client->Exists("T"));
         EXPECT_FALSE(client->Exists("V"));
         EXPECT_FALSE(client->Exists("D/gone.txt"));
       }
       EXPECT_FALSE(server.User().Find("T"));
     }},
    {"RenameAndMoveFiles",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("R/a.txt", "renamed in place by a");
       a.Write("R/b.txt", "moved to S by a");
       a.Write("S/c.txt", "moved to R and renamed by b");
       a.Write("S/d.txt", "renamed by the server");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Rename("R/a.txt", "R/a-renamed.txt");
       a.Rename("R/b.txt", "S/b.txt");
       b.Rename("S/c.txt", "R/c-moved.txt");
       server.User().Rename("S/d.txt", "d-renamed.txt");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("R/a-renamed.txt"), "renamed in place by a");
         EXPECT_EQ(client->Read("S/b.txt"), "moved to S by a");
         EXPECT_EQ(client->Read("R/c-moved.txt"), "moved to R and renamed by b");
         EXPECT_EQ(client->Read("S/d-renamed.txt"), "renamed by the server");
       }
     }},
    {"RenameAndMoveFolders",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("F/G/g.txt", "in G, renamed by a");
       a.Write("H/h.txt", "in H, moved into K by a");
       a.Write("K/k.txt", "in K");
       a.Write("L/M/m.txt", "in M, moved to the top by b");
       a.Write("N/n.txt", "in N, moved by the server");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Rename("F/G", "F/G2");
       a.Rename("H", "K/H");
       b.Rename("L/M", "M2");
       server.User().Move("N", "K");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("F/G2/g.txt"), "in G, renamed by a");
         EXPECT_EQ(client->Read("K/H/h.txt"), "in H, moved into K by a");
         EXPECT_EQ(client->Read("M2/m.txt"), "in M, moved to the top by b");
         EXPECT_EQ(client->Read("K/N/n.txt"), "in N, moved by the server");
       }
     }},
};

class TwoClientScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(TwoClientScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Everyday, TwoClientScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
