// ctest-label: e2e
// A file modified on one side and deleted on the other before either has seen the other's
// change: the modification survives.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"
#include "support/Convergence.h"
#include "support/WaitFor.h"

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

// Another client sends a new revision of the file while b's pass, which read the server's
// changes before it, is held on its way to deleting the file there: the server deletes whatever
// revision it holds, so the delete must look again right before it goes.
TEST(DeleteRaceTest, ARevisionSentDuringTheDeletingPassSurvives) {
  const std::string kRevised = "sent by another client during b's pass";
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("f.txt", "before both changes");
  a.Sync();
  b.Sync();
  b.Remove("f.txt");
  // b's pass makes a folder before it deletes the file; it is held there.
  b.MakeFolder("N");
  server.Delay("/folders", "POST", 1, 10000);
  b.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !b.Running(); },
                               std::chrono::minutes(2)));
  ASSERT_TRUE(b.Running()) << "b's pass ended before it made the folder";
  server.User().Upload("f.txt", kRevised);
  b.FinishSync();
  server.ClearFaults();
  ASSERT_EQ(server.User().Read("f.txt"), kRevised) << "b's delete took the new revision";
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(b.Read("f.txt"), kRevised);
}

}  // namespace
