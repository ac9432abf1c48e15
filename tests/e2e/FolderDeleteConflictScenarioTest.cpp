// ctest-label: e2e
// A folder deleted on one side while the other adds a file in it: the added file survives.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kCases[] = {
    // A folder deleted on one side while the other adds a file in it: the added file survives
    // (with the folder it needs); what the deleting side saw goes.
    {"FolderDeletedThenFileAddedElsewhere",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("FD/old.txt", "seen by both, deleted by a");
       a.Write("FD/sub/older.txt", "also seen by both");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       a.RemoveTree("FD");
       b.Write("FD/new.txt", "added by b must survive");
       b.Write("FD/sub/newer.txt", "added deeper by b must survive");
     },
     nullptr},
    {"FileAddedThenFolderDeletedElsewhere",
     [](Client& a, Client&, ScenarioServer&) { a.Write("FD/old.txt", "seen by both"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("FD/new.txt", "added by a must survive");
       b.RemoveTree("FD");
     },
     nullptr},
    {"FolderDeletedOnServerFileAddedOnClient",
     [](Client& a, Client&, ScenarioServer&) { a.Write("FD/old.txt", "seen by both"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Delete("FD");
       a.Write("FD/new.txt", "added by a must survive");
     },
     nullptr},
    // b deletes a file, and puts a file in place of a folder that the server has meanwhile
    // moved the deleted file into. The folder goes first, ahead of the file taking its name,
    // and takes the moved file with it on the server: the file's own delete then finds it done.
    {"FolderReplacedAfterTheServerMovedADeletedFileIntoIt",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Src/f.txt", "deleted by b, moved into Dst by the server");
       a.Write("Dst/t.txt", "in the folder b deletes");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Write("Src/added.txt", "added by a meanwhile");
       b.Remove("Src/f.txt");
       b.RemoveTree("Dst");
       b.Write("Dst", "a file in place of the folder");
       server.User().Move("Src/f.txt", "Dst");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Dst"), "a file in place of the folder");
         EXPECT_FALSE(client->Exists("Src/f.txt"));
       }
     }},
};

class FolderDeleteConflictScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(FolderDeleteConflictScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(FolderDeleteConflicts, FolderDeleteConflictScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
