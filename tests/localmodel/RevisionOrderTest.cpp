// The order of the server's revisions: decimal counters, and nothing else counts as older.

#include <gtest/gtest.h>

#include <string>

#include "localmodel/records/RevisionOrder.h"

namespace {

struct RevisionCase {
  const wchar_t* revision;
  const wchar_t* than;
  bool older;
};

const RevisionCase kRevisionCases[] = {
    {L"4", L"10", true},  // by number, not by text
    {L"9", L"10", true},
    {L"10", L"10", false},
    {L"11", L"10", false},
    {L"0", L"1", true},
    {L"", L"10", false},  // none stored yet
    {L"4", L"", false},
    {L"abc", L"10", false},
    {L"4", L"1x", false},
    {L"-1", L"10", false},
    {L"99999999999999999999", L"1", false},  // beyond any counter: not a revision
};

TEST(RevisionOrderTest, ComparesDecimalCountersOnly) {
  for (const RevisionCase& c : kRevisionCases) {
    EXPECT_EQ(ZEV::IsOlderRevision(c.revision, c.than), c.older)
        << std::wstring(c.revision).size() << " / " << std::wstring(c.than).size();
  }
}

}  // namespace
