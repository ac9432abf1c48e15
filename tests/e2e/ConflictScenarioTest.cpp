// ctest-label: e2e
// Two installations change the same item before either has seen the other's change: no
// version that a user wrote is lost.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

// The names of the files in `folder` on the client's disk.
std::vector<std::string> FilesIn(Client& client, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [path, entry] : client.Tree()) {
    if (!entry.folder && path.rfind(folder + "/", 0) == 0) {
      names.push_back(path);
    }
  }
  return names;
}

const TwoClientCase kCases[] = {
    // Both versions stay on every side: the one that reached the server first keeps the name,
    // the other becomes a conflict copy beside it.
    {"SameFileModifiedOnBothSides",
     [](Client& a, Client&, ScenarioServer&) { a.Write("C/doc.txt", "the common ancestor"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("C/doc.txt", "a's version of the document");
       b.Write("C/doc.txt", "b's version, written at the same time");
     },
     [](Client& a, Client&, ScenarioServer&) {
       EXPECT_EQ(FilesIn(a, "C").size(), 2u);
       EXPECT_EQ(a.Read("C/doc.txt"), "a's version of the document");
     }},
    {"SameFileModifiedOnClientAndServer",
     [](Client& a, Client&, ScenarioServer&) { a.Write("C/doc.txt", "the common ancestor"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("C/doc.txt", "the service's version");
       a.Write("C/doc.txt", "a's version, written offline");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(FilesIn(a, "C").size(), 2u); }},
    // The side that deleted passes first: the modification then reaches a server where the
    // file is gone, and comes back as a file.
    {"DeletedThenModifiedElsewhere",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Remove("MD/f.txt");
       b.Write("MD/f.txt", "b's modification must survive");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(FilesIn(a, "MD").size(), 1u); }},
    // The side that modified passes first: the deleting side then finds new content on the
    // server, and a delete never wins over content it has not seen.
    {"ModifiedThenDeletedElsewhere",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("MD/f.txt", "a's modification must survive");
       b.Remove("MD/f.txt");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(FilesIn(a, "MD").size(), 1u); }},
    {"ModifiedOnServerDeletedOnClient",
     [](Client& a, Client&, ScenarioServer&) { a.Write("MD/f.txt", "before both changes"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("MD/f.txt", "the service's modification must survive");
       a.Remove("MD/f.txt");
     },
     nullptr},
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
};

class ConflictScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(ConflictScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Conflicts, ConflictScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
