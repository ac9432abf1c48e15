// The version rule: dotted decimal numbers compared piece by piece, missing pieces as zero, and
// nothing but whole int numbers accepted.

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <string>
#include <vector>

#include "agent/update/IAutoUpdateAgent.h"

namespace {

using ZEV::IAutoUpdateAgent;

TEST(VersionRulesTest, ComparesPieceByPieceWithMissingPiecesAsZero) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  };
  // Pieces compare as numbers, so 1.10 beats 1.9 because 10 > 9, where comparing text would say
  // the reverse. A minus sign is accepted: -1 sorts below empty text, which counts as zero.
  const Case cases[] = {
      {L"1.2", L"1.2.0.0", 0},  {L"1.10", L"1.9", 1},      {L"2", L"1.99.99", 1},
      {L"", L"0.0", 0},         {L"1.9", L"1.10", -1},     {L"2.1.0.45", L"2.1.0.45", 0},
      {L"1.0.0.1", L"1", 1},    {L"-1", L"", -1},          {L"2147483647", L"1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.a) + L" vs " + c.b);
    EXPECT_EQ(c.expected, IAutoUpdateAgent::CompareVersionStrings(c.a, c.b));
    // Swapping the arguments must flip the sign, so results are exactly -1, 0 or 1.
    EXPECT_EQ(-c.expected, IAutoUpdateAgent::CompareVersionStrings(c.b, c.a));
  }
}

TEST(VersionRulesTest, EmptyTextIsFourZeros) {
  // The leftover 7 shows that parsing replaces the vector's contents; the second call reuses it
  // and gets three pieces, unpadded, with 02 read as 2.
  std::vector<int> parts{7};
  IAutoUpdateAgent::ParseVersionString(L"", parts);
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), parts);
  IAutoUpdateAgent::ParseVersionString(L"3.02.1", parts);
  EXPECT_EQ((std::vector<int>{3, 2, 1}), parts);
}

TEST(VersionRulesTest, AnythingButWholeIntPiecesIsRefused) {
  // An empty piece is refused even though wholly empty text is not; 2147483648 is one past the
  // largest 32-bit int.
  const wchar_t* const refused[] = {L"1.2b", L"1..2", L"1.2.", L".1",  L"2147483648",
                                    L"1. 2", L" 1",   L"1/2",  L"1,2", L"0x10"};
  for (const wchar_t* version : refused) {
    SCOPED_TRACE(version);
    std::vector<int> parts;
    EXPECT_THROW(IAutoUpdateAgent::ParseVersionString(version, parts), boost::bad_lexical_cast);
    EXPECT_THROW(IAutoUpdateAgent::CompareVersionStrings(L"1", version), boost::bad_lexical_cast);
  }
}

}  // namespace
