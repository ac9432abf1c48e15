// The names the engine numbers a taken name with, and telling such a name apart from others.

#include <gtest/gtest.h>

#include <string>

#include "filesync/FreeName.h"

namespace {

TEST(FreeNameTest, NumberedNamesAreTheOnesTheRuleGives) {
  struct Case {
    const wchar_t* candidate;
    const wchar_t* name;
    bool numbered;
  };
  const Case cases[] = {
      {L"edit (1).txt", L"edit.txt", true},   {L"edit (12)", L"edit", true},
      {L"a.tar (3).gz", L"a.tar.gz", true},   {L".profile (2)", L".profile", true},
      {L"edit (1)", L"edit.txt", false},      {L"edit (1).txt", L"edit", false},
      {L"edit (01).txt", L"edit.txt", false}, {L"edit ().txt", L"edit.txt", false},
      {L"edit (x).txt", L"edit.txt", false},  {L"edit.txt", L"edit.txt", false},
      {L"edits (1).txt", L"edit.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.numbered, ZEV::IsNumberedName(c.candidate, c.name)) << "case " << (&c - cases);
  }
  // Each name the free-name search gives is one of them.
  const std::wstring given = ZEV::FirstFreeName(
      L"edit.txt", true, [](const std::wstring& name) { return name == L"edit (1).txt"; });
  EXPECT_EQ(L"edit (2).txt", given);
  EXPECT_TRUE(ZEV::IsNumberedName(given, L"edit.txt"));
}

}  // namespace
