// ctest-label: e2e
// Two installations and the server: everyday changes made on either side reach every side.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kEveryday[] = {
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
};

class TwoClientScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(TwoClientScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Everyday, TwoClientScenarioTest,
                         testing::Combine(testing::ValuesIn(kEveryday), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
