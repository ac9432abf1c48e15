// ctest-label: e2e
// Names that are easy to get wrong: letter case and Unicode normalisation.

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
    // Twins by letter case made on one disk, which holds both while the server holds one name:
    // the later one takes a free name, so both reach every side and passes stay clean.
    {"CaseTwinsMadeLocally",
     [](Client& a, Client&, ScenarioServer&) { a.Write("T/report.txt", "the first report"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("T/REPORT.txt", "its twin by case");
       a.Write("T/Photos/p.txt", "in Photos");
       a.Write("T/photos/q.txt", "in photos");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("T/report.txt"), "the first report");
         EXPECT_EQ(client->Read("T/REPORT (1).txt"), "its twin by case");
       }
     }},
    {"RenameBetweenNormalisationForms",
     [](Client& a, Client&, ScenarioServer&) { a.Write(kNfc, "renamed to its other form"); },
     [](Client& a, Client&, ScenarioServer&) { a.Rename(kNfc, kNfd); }, nullptr},
};

class NameScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(NameScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Names, NameScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
