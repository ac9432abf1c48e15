// ctest-label: e2e
// Empty files and folders, and a file and a folder trading places under one name or made under
// one name on two sides.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const TwoClientCase kCases[] = {
    {"EmptyFilesAndFolders", nullptr,
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Write("E/empty.txt", "");
       a.MakeFolder("E/void");
       b.MakeFolder("E2/deeper/deepest");
       b.Write("E2/zero", "");
       server.User().MakeFolder("E3/from-server");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_TRUE(client->Exists("E/void"));
         EXPECT_TRUE(client->Exists("E2/deeper/deepest"));
         EXPECT_TRUE(client->Exists("E3/from-server"));
         EXPECT_TRUE(client->Exists("E2/zero"));
       }
     }},
    {"FileReplacedByFolder",
     [](Client& a, Client&, ScenarioServer&) { a.Write("FR/thing", "a file, then a folder"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Remove("FR/thing");
       a.Write("FR/thing/inside.txt", "in the folder that took the file's name");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("FR/thing/inside.txt"), "in the folder that took the file's name");
     }},
    {"FolderReplacedByFile",
     [](Client& a, Client&, ScenarioServer&) { a.Write("RF/stuff/s.txt", "in a folder"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.RemoveTree("RF/stuff");
       a.Write("RF/stuff", "a file that took the folder's name");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("RF/stuff"), "a file that took the folder's name");
     }},
    // A file and a folder made under one name on two sides: both survive, one of them under a
    // numbered name.
    {"FileThenFolderMadeUnderOneName",
     [](Client& a, Client&, ScenarioServer&) { a.Write("NC/seen.txt", "seen by both"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("NC/same", "a file made by a");
       b.Write("NC/same/inside.txt", "in a folder made by b");
     },
     [](Client& a, Client&, ScenarioServer&) {
       EXPECT_EQ(a.Read("NC/same"), "a file made by a");
       EXPECT_EQ(a.Read("NC/same (1)/inside.txt"), "in a folder made by b");
     }},
    {"FolderThenFileMadeUnderOneName",
     [](Client& a, Client&, ScenarioServer&) { a.Write("CN/seen.txt", "seen by both"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("CN/same/inside.txt", "in a folder made by a");
       b.Write("CN/same", "a file made by b");
     },
     nullptr},
    // A file made under the name of a folder this client does not hold: it goes up under a
    // numbered name beside the folder.
    {"FileMadeUnderNameOfFolderNotHeld",
     [](Client& a, Client&, ScenarioServer&) { a.Write("NH/held/h.txt", "in a folder a drops"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Deselect("NH/held");
       a.Sync();
       a.Write("NH/held", "a file a made where the folder it dropped stands");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       EXPECT_EQ(a.Read("NH/held (1)"), "a file a made where the folder it dropped stands");
       EXPECT_EQ(b.Read("NH/held (1)"), "a file a made where the folder it dropped stands");
       EXPECT_EQ(b.Read("NH/held/h.txt"), "in a folder a drops");
     }},
};

class EmptyAndReplacedScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(EmptyAndReplacedScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EmptyAndReplaced, EmptyAndReplacedScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
