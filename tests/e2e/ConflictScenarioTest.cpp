// ctest-label: e2e
// Two installations change the same item before either has seen the other's change: no
// version that a user wrote is lost.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kConflicts[] = {
    // Both versions stay on every side: the one that reached the server first keeps the name,
    // the other becomes a conflict copy beside it.
    {"SameFileModifiedOnBothSides",
     [](Client& a, Client&, ScenarioServer&) { a.Write("C/doc.txt", "the common ancestor"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("C/doc.txt", "a's version of the document");
       b.Write("C/doc.txt", "b's version, written at the same time");
     },
     [](Client& a, Client&, ScenarioServer&) {
       EXPECT_EQ(a.FilesIn("C").size(), 2u);
       EXPECT_EQ(a.Read("C/doc.txt"), "a's version of the document");
     }},
    {"SameFileModifiedOnClientAndServer",
     [](Client& a, Client&, ScenarioServer&) { a.Write("C/doc.txt", "the common ancestor"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("C/doc.txt", "the service's version");
       a.Write("C/doc.txt", "a's version, written offline");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(a.FilesIn("C").size(), 2u); }},
    // The same words written on both sides while the service renamed or moved the file: no
    // copy is needed, and the file takes the service's name and folder everywhere.
    {"RenamedOnServerModifiedAlikeOnBothSides",
     [](Client& a, Client&, ScenarioServer&) { a.Write("C/doc.txt", "the common ancestor"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Rename("C/doc.txt", "renamed.txt");
       server.User().Upload("C/renamed.txt", "the same new words on both sides");
       server.User().Upload("news.txt", "a file to fetch, for the faults to strike");
       a.Write("C/doc.txt", "the same new words on both sides");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("C/renamed.txt"), "the same new words on both sides");
         EXPECT_FALSE(client->Exists("C/doc.txt"));
       }
     }},
    {"MovedOnServerModifiedAlikeOnBothSides",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("C/doc.txt", "the common ancestor");
       a.Write("C/Sub/stays.txt", "in the folder the file moves into");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Move("C/doc.txt", "C/Sub");
       server.User().Upload("C/Sub/doc.txt", "the same new words on both sides");
       server.User().Upload("news.txt", "a file to fetch, for the faults to strike");
       a.Write("C/doc.txt", "the same new words on both sides");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("C/Sub/doc.txt"), "the same new words on both sides");
         EXPECT_FALSE(client->Exists("C/doc.txt"));
       }
     }},
    // Both a rename and a move are still to be carried out here once the content is settled.
    {"MovedAndRenamedOnServerModifiedAlikeOnBothSides",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("C/doc.txt", "the common ancestor");
       a.Write("C/Sub/stays.txt", "in the folder the file moves into");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Move("C/doc.txt", "C/Sub");
       server.User().Rename("C/Sub/doc.txt", "renamed.txt");
       server.User().Upload("C/Sub/renamed.txt", "the same new words on both sides");
       server.User().Upload("news.txt", "a file to fetch, for the faults to strike");
       a.Write("C/doc.txt", "the same new words on both sides");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("C/Sub/renamed.txt"), "the same new words on both sides");
         EXPECT_FALSE(client->Exists("C/doc.txt"));
         EXPECT_FALSE(client->Exists("C/renamed.txt"));
       }
     }},
};

class ConflictScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(ConflictScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Conflicts, ConflictScenarioTest,
                         testing::Combine(testing::ValuesIn(kConflicts), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
