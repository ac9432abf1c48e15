// ctest-label: e2e
// Two installations change the same item before either has seen the other's change: no
// version that a user wrote is lost.

#include <gtest/gtest.h>

#include "ScenarioRunner.h"

namespace {

using namespace ZEVE2E;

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
       EXPECT_EQ(a.FilesIn("C").size(), 2u);
       EXPECT_EQ(a.Read("C/doc.txt"), "a's version of the document");
     }},
    {"SameFileModifiedOnClientAndServer",
     [](Client& a, Client&, ScenarioServer&) { a.Write("C/doc.txt", "the common ancestor"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("C/doc.txt", "the service's version");
       a.Write("C/doc.txt", "a's version, written offline");
     },
     [](Client& a, Client&, ScenarioServer&) { EXPECT_EQ(a.FilesIn("C").size(), 2u); }},
};

class ConflictScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(ConflictScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Conflicts, ConflictScenarioTest,
                         testing::Combine(testing::ValuesIn(kCases), EveryFaultMode()),
                         CaseAndFaultName);

}  // namespace
