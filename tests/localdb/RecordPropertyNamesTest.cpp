/*
 * Pins the text returned for the numeric values of three folder enums, and the constants that name
 * the folder size and local content columns. The enum tests walk tables of number and expected
 * text and cast each number before the call, so values without an enumerator can be tried too. The
 * tests share no state and open no database. The header under test is included first, so it has to
 * compile without help from other includes.
 */
#include "localdb/RecordPropertyNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Serves all three enum tests. The value is a plain int so that it can hold numbers outside the
// enum, such as -1.
struct FolderTypeCase {
  int value;
  const wchar_t* text;
};

TEST(RecordPropertyNamesTest, FolderTypeTexts) {
  // 6 and -1 lie just outside the known range of 0 to 5, where an off-by-one in a lookup would
  // show.
  const FolderTypeCase cases[] = {
      {0, L"ZEVFolderType::ZEVPrivateFolder"},
      {1, L"ZEVFolderType::ZEVPublicFolder"},
      {2, L"ZEVFolderType::ZEVSharedRootFolder"},
      {3, L"ZEVFolderType::ZEVSharedSubFolder"},
      {4, L"ZEVFolderType::ZEVReadOnlyReceivedFolder"},
      {5, L"ZEVFolderType::ZEVLocalContent"},
      {6, L"ZEVFolderType::unknown"},
      {-1, L"ZEVFolderType::unknown"},
      {1000, L"ZEVFolderType::unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(c.text), ZEVFolderTypeStr(static_cast<ZEVFolderType>(c.value)))
        << "value " << c.value;
  }
}

TEST(RecordPropertyNamesTest, FolderShareTypeTexts) {
  const FolderTypeCase cases[] = {
      {0, L"ZEVFolderShareType::ZEVParentFolderShared"},
      {1, L"ZEVFolderShareType::ZEVTopLevelFolderShared"},
      {2, L"ZEVFolderShareType::ZEVChildFolderShared"},
      {3, L"ZEVFolderShareType::ZEVNoFolderShared"},
      {4, L"ZEVFolderShareType::unknown"},
      {-1, L"ZEVFolderShareType::unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(c.text), ZEVFolderShareTypeStr(static_cast<ZEVFolderShareType>(c.value)))
        << "value " << c.value;
  }
}

TEST(RecordPropertyNamesTest, FolderOwnerTypeTexts) {
  const FolderTypeCase cases[] = {
      {0, L"ZEVFolderOwnerType::ZEVFolderOwner"},
      {1, L"ZEVFolderOwnerType::ZEVFolderNotOwner"},
      {2, L"ZEVFolderOwnerType::unknown"},
      {-1, L"ZEVFolderOwnerType::unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(c.text), ZEVFolderOwnerTypeStr(static_cast<ZEVFolderOwnerType>(c.value)))
        << "value " << c.value;
  }
}

// The databases build their column lists from these texts and existing
// database files depend on them, so a changed text is a format break.
TEST(RecordPropertyNamesTest, ColumnNamesOfFolderSizesAreTheStoredOnes) {
  // The constant's name and its text differ: the folder size is kept in the column called
  // SHAREDTYPE.
  EXPECT_EQ(std::wstring(L"SHAREDTYPE"), ZEV::COLUMN_FOLDER_SIZE);
  EXPECT_EQ(std::wstring(L"CHILDSHARED"), ZEV::COLUMN_FOLDER_TOTALSIZE);
  EXPECT_EQ(std::wstring(ZEV::FILE_LOCAL_CONTENT), ZEV::FOLDER_LOCAL_CONTENT);
}

}  // namespace
