// ctest-label: e2e
// A file modified on one side and deleted on the other before either has seen the other's
// change: the modification survives.

#include <gtest/gtest.h>

#include <functional>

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

// Another client changes the server while b's pass, which read the server's changes before, is
// held on its way to deleting there: the server deletes whatever it holds then, so each delete
// looks at the changes since the read right before it goes. b's pass makes a folder before it
// deletes; the hold is there.
class DeleteRaceTest : public testing::Test {
 protected:
  // Runs b's pass with `change` made by another client while the pass is held.
  void HoldBsPassWhile(const std::function<void()>& change) {
    b.MakeFolder("N");
    server.Delay("/folders", "POST", 1, 5000);
    b.StartSync();
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !b.Running(); },
                                 std::chrono::minutes(2)));
    ASSERT_TRUE(b.Running()) << "b's pass ended before it made the folder";
    change();
    ASSERT_GT(server.RequestsHeld(), 0u) << "the hold ended before the change was made";
    b.FinishSync();
    server.ClearFaults();
  }

  ScenarioServer server;
  Client a{server}, b{server};
};

TEST_F(DeleteRaceTest, ARevisionSentDuringTheDeletingPassSurvives) {
  const std::string kRevised = "sent by another client during b's pass";
  a.Write("f.txt", "before both changes");
  a.Sync();
  b.Sync();
  b.Remove("f.txt");
  HoldBsPassWhile([&] { server.User().Upload("f.txt", kRevised); });
  ASSERT_EQ(server.User().Read("f.txt"), kRevised) << "b's delete took the new revision";
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(b.Read("f.txt"), kRevised);
}

// The folder's delete would take the whole subtree as the server holds it then.
TEST_F(DeleteRaceTest, AFileSentIntoAFolderDuringTheDeletingPassSurvives) {
  const std::string kSent = "sent into the folder by another client during b's pass";
  a.Write("D/inner/old.txt", "before both changes");
  a.Sync();
  b.Sync();
  b.RemoveTree("D");
  HoldBsPassWhile([&] { server.User().Upload("D/inner/new.txt", kSent); });
  ASSERT_EQ(server.User().Read("D/inner/new.txt"), kSent) << "b's delete took the new file";
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(b.Read("D/inner/new.txt"), kSent);
}

}  // namespace
