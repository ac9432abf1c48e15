// ctest-label: e2e
// Names and kinds of items that are easy to get wrong: letter case, Unicode normalisation,
// empty files and folders, a file and a folder trading places.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const char* const kNfc = "U/caf\xc3\xa9.txt";   // "é" as one code point
const char* const kNfd = "U/cafe\xcc\x81.txt";  // "e" and a combining acute accent

const TwoClientCase kCases[] = {
    {"CaseOnlyRenames",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Case/readme.txt", "a file whose name changes case");
       a.Write("folder/inside.txt", "in a folder whose name changes case");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Rename("Case/readme.txt", "Case/README.txt");
       b.Rename("folder", "Folder");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       for (Client* client : {&a, &b}) {
         EXPECT_TRUE(client->Exists("Case/README.txt"));
         EXPECT_TRUE(client->Exists("Folder/inside.txt"));
       }
       EXPECT_TRUE(server.User().Find("Case/README.txt"));
       EXPECT_TRUE(server.User().Find("Folder"));
     }},
    // The same word in its two Unicode forms, one made on each side. Linux keeps both as
    // different names; whatever the agent makes of them, both contents survive on every side.
    {"NfcAndNfdNames", nullptr,
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write(kNfc, "composed name from a");
       b.Write(kNfd, "decomposed name from b");
     },
     nullptr},
    {"RenameBetweenNormalisationForms",
     [](Client& a, Client&, ScenarioServer&) { a.Write(kNfc, "renamed to its other form"); },
     [](Client& a, Client&, ScenarioServer&) { a.Rename(kNfc, kNfd); }, nullptr},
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
};

class NameScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(NameScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Names, NameScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
