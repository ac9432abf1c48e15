// ctest-label: e2e
// A file modified on one side and deleted on the other before either has seen the other's
// change: the modification survives.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kDeleteConflicts[] = {
    // The side that deleted passes first: the modification then reaches a server where the
    // file is gone, and comes back as a file.
    {"DeletedThenModifiedElsewhere",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Remove("MD/f.txt");
       b.Write("MD/f.txt", "b's modification must survive");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(a.FilesIn("MD").size(), 1u); }},
    // The side that modified passes first: the deleting side then finds new content on the
    // server, and a delete never wins over content it has not seen.
    {"ModifiedThenDeletedElsewhere",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("MD/f.txt", "a's modification must survive");
       b.Remove("MD/f.txt");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(a.FilesIn("MD").size(), 1u); }},
    {"ModifiedOnServerDeletedOnClient",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("MD/f.txt", "the service's modification must survive");
       a.Remove("MD/f.txt");
     },
     nullptr},
    // The service moves the file into another folder and changes it: the client that deleted
    // it takes it back where the service now holds it, not at the place it deleted it from.
    {"MovedAndModifiedOnServerDeletedOnClient",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("MD/f.txt", "before both changes");
       a.Write("MD/Sub/stays.txt", "in the folder the file moves into");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Move("MD/f.txt", "MD/Sub");
       server.User().Upload("MD/Sub/f.txt", "moved and modified by the service");
       a.Remove("MD/f.txt");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("MD/Sub/f.txt"), "moved and modified by the service");
         EXPECT_FALSE(client->Exists("MD/f.txt"));
       }
     }},
    // The client moves a file into a folder it has just made and the service deletes it at its
    // old place: the file goes up into the new folder, where the client keeps it.
    {"MovedOnClientDeletedOnServer",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client&, ScenarioServer& server) {
       a.MakeFolder("MD/New");
       a.Rename("MD/f.txt", "MD/New/f.txt");
       a.Write("MD/New/f.txt", "moved and modified by a");
       server.User().Delete("MD/f.txt");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("MD/New/f.txt"), "moved and modified by a");
         EXPECT_FALSE(client->Exists("MD/f.txt"));
       }
       EXPECT_FALSE(server.User().Find("MD/f.txt"));
     }},
};

class DeleteConflictScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(DeleteConflictScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(DeleteConflicts, DeleteConflictScenarioTest,
                         testing::Combine(testing::ValuesIn(kDeleteConflicts), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
