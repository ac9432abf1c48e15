// ctest-label: e2e
// Two installations and the server: everyday changes made on either side reach every side.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

using ModificationTimes = std::map<std::string, std::filesystem::file_time_type>;

// The paths are relative to the client's workspace and may name folders as well as files. Each
// must exist already, because this overload of last_write_time throws on a missing path.
ModificationTimes ModificationTimesOf(const Client& client, const std::vector<std::string>& paths) {
  ModificationTimes times;
  for (const std::string& path : paths) {
    times[path] = std::filesystem::last_write_time(client.Abs(path));
  }
  return times;
}

// As a copy or restore tool leaves them: nothing in the times tells of the change.
void PutModificationTimesBack(const Client& client, const ModificationTimes& times) {
  // Order does not matter here: setting the time of U/sub or U/two.txt leaves the time of the
  // folder U alone.
  for (const auto& [path, time] : times) {
    std::filesystem::last_write_time(client.Abs(path), time);
  }
}

// Each row gives a name, the starting state, the changes under test and the row's own checks;
// nullptr stands where a row has no such step.
const TwoClientCase kEveryday[] = {
    {"NestedCreateOnEachSide", nullptr,
     [](Client& a, Client& b, ScenarioServer& server) {
       // The three sides write under separate top-level names, so no two of these creations
       // compete for a path.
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
       // Each file is changed by one side only, so no edits conflict. M/c.txt shrinks from 18
       // bytes to 6, while the other two grow.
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
       // D/keep.txt stays behind, so this deletes one file from a folder that lives on, unlike the
       // whole trees T and V.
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
       // T went from b's disk, so its absence here shows that the delete travelled up to the
       // service.
       EXPECT_FALSE(server.User().Find("T"));
     }},
    // Made while no watch ran, with the modification times of the folders (and of the
    // rewritten file) put back: only a walk of the disk finds them, and the next pass walks.
    {"UnwatchedChangesWithTimesPutBack",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("U/one.txt", "stays as it is");
       a.Write("U/two.txt", "first version");
       a.Write("U/sub/three.txt", "renamed unseen");
     },
     [](Client& a, Client&, ScenarioServer&) {
       // Taken before the changes: adding new.txt alters the time of U, and the rename alters that
       // of U/sub. U/new.txt has no earlier time to keep.
       const ModificationTimes times = ModificationTimesOf(a, {"U", "U/sub", "U/two.txt"});
       a.Write("U/new.txt", "added unseen");
       // The size goes from 13 bytes to 37, so it still differs once the time is put back.
       a.Write("U/two.txt", "second, longer version written unseen");
       a.Rename("U/sub/three.txt", "U/sub/renamed.txt");
       // This has to come last, since a later write or rename would set fresh times again.
       PutModificationTimesBack(a, times);
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       // Checking a too shows that its own unseen changes were not undone by the older state on
       // the server.
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("U/new.txt"), "added unseen");
         EXPECT_EQ(client->Read("U/two.txt"), "second, longer version written unseen");
         EXPECT_FALSE(client->Exists("U/sub/three.txt"));
         EXPECT_EQ(client->Read("U/sub/renamed.txt"), "renamed unseen");
       }
       EXPECT_FALSE(server.User().Find("U/sub/three.txt"));
     }},
};

class TwoClientScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(TwoClientScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

// Combine runs every row under every fault mode, so a row added to kEveryday needs no further
// registration.
INSTANTIATE_TEST_SUITE_P(Everyday, TwoClientScenarioTest,
                         testing::Combine(testing::ValuesIn(kEveryday), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
