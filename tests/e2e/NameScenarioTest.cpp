// ctest-label: e2e
// Names that are easy to get wrong: letter case and Unicode normalisation.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

const char* const kNfc = "U/caf\xc3\xa9.txt";   // "é" as one code point
const char* const kNfd = "U/cafe\xcc\x81.txt";  // "e" and a combining acute accent

const TwoClientCase kNames[] = {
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
    // Files renamed or moved onto a twin by case of a file already there: the server refuses
    // the name, so the one that comes second takes a free name on the disk and goes up under it.
    {"FilesRenamedAndMovedOntoCaseTwins",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("T/report.txt", "the first report");
       a.Write("T/draft.txt", "renamed onto its twin");
       a.Write("U/REPORT.txt", "moved beside its twin");
       a.Write("V/notes.txt", "moved and renamed onto its twin");
       a.Write("W/old.md", "renamed onto a twin that b made");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Rename("T/draft.txt", "T/Report.txt");
       a.Rename("U/REPORT.txt", "T/REPORT.txt");
       a.Rename("V/notes.txt", "T/RePort.txt");
       b.Write("W/Plan.md", "b's plan, on the server first");
       b.Sync();
       a.Rename("W/old.md", "W/plan.md");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("T/report.txt"), "the first report");
         EXPECT_EQ(client->FilesIn("T").size(), 4u);
         EXPECT_EQ(client->Read("W/Plan.md"), "b's plan, on the server first");
         EXPECT_EQ(client->FilesIn("W").size(), 2u);
       }
     }},
    // The same for folders, with their content.
    {"FoldersRenamedAndMovedOntoCaseTwins",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/photos/p.txt", "in photos");
       a.Write("P/other/o.txt", "in other, renamed onto its twin");
       a.Write("Q/Photos/q.txt", "in Photos, moved beside its twin");
       a.Write("Q/pics/r.txt", "in pics, moved and renamed onto its twin");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Rename("P/other", "P/Photos");
       a.Rename("Q/Photos", "P/PHOTOS");
       a.Rename("Q/pics", "P/PhOtOs");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("P/photos/p.txt"), "in photos");
       }
       int foldersInP = 0;
       for (const auto& [path, entry] : server.Tree()) {
         foldersInP +=
             entry.folder && path.rfind("P/", 0) == 0 && path.find('/', 2) == std::string::npos;
       }
       EXPECT_EQ(foldersInP, 4);
       EXPECT_FALSE(server.User().Find("Q/Photos"));
       EXPECT_FALSE(server.User().Find("Q/pics"));
     }},
    {"RenameBetweenNormalisationForms",
     [](Client& a, Client&, ScenarioServer&) { a.Write(kNfc, "renamed to its other form"); },
     [](Client& a, Client&, ScenarioServer&) { a.Rename(kNfc, kNfd); }, nullptr},
};

class NameScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(NameScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Names, NameScenarioTest,
                         testing::Combine(testing::ValuesIn(kNames), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
