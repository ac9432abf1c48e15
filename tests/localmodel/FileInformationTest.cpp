/*
 * Checks a file record that keeps its flags as text properties: typed setters write the text,
 * typed getters interpret it, and access by property name sees the same values. Further tests
 * cover the defaults, the independence of copies and the two log forms, which are checked on a
 * shared sample record and on a default one.
 */
#include "localdb/records/FileInformation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ZEV::FileInformation;

TEST(FileInformationTest, DefaultRecordHoldsExactlyTheThreeFileProperties) {
  const FileInformation file;
  // The vector comparison covers order as well as content, so the names must come back in this
  // alphabetical order.
  EXPECT_EQ((std::vector<std::wstring>{L"ESIGN", L"LOCALCONTENT", L"UNIV_ID"}),
            file.GetExtendedPropertyNames());
  EXPECT_EQ(L"0", file.GetExtendedProperty(L"ESIGN"));
  EXPECT_EQ(L"0", file.GetExtendedProperty(L"LOCALCONTENT"));
  EXPECT_EQ(L"", file.GetExtendedProperty(L"UNIV_ID"));
  EXPECT_EQ(L"", file.GetFileID());
  EXPECT_EQ(L"", file.GetFolderID());
  EXPECT_EQ(L"", file.GetFileName());
  EXPECT_EQ(L"", file.GetContentVersion());
  EXPECT_EQ(0u, file.GetFileSize());
  EXPECT_EQ(0u, file.GetCreationTime());
  EXPECT_EQ(0u, file.GetLastModified());
  EXPECT_EQ(0u, file.GetCapabilities());
  EXPECT_FALSE(file.IsLocalContent());
}

TEST(FileInformationTest, SetExtendedPropertyTurnsOnlyEmptyLocalContentIntoFalse) {
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
    const wchar_t* stored;
  };
  // An empty LOCALCONTENT is stored as 0, but other text is not validated: yes stays yes. Empty
  // values under the other keys listed here stay empty.
  const Case cases[] = {
      {L"LOCALCONTENT", L"", L"0"},
      {L"LOCALCONTENT", L"1", L"1"},
      {L"LOCALCONTENT", L"yes", L"yes"},
      {L"UNIV_ID", L"", L""},
      {L"ESIGN", L"", L""},
      {L"MD5HASH", L"", L""},
      {L"STORAGE_ID", L"s-1", L"s-1"},
      {L"SELECTED", L"", L""},
  };
  for (const Case& c : cases) {
    FileInformation file;
    file.SetExtendedProperty(c.key, c.value);
    EXPECT_EQ(c.stored, file.GetExtendedProperty(c.key)) << c.key << L"=" << c.value;
  }
}

TEST(FileInformationTest, CapabilitiesKeepOnlyBitZero) {
  struct Case {
    std::uint32_t bits;
    const wchar_t* esign;
    std::uint32_t read;
  };
  // Bit 0 alone decides. 0xFFFFFFFE has it clear and gives 0; 0xFFFFFFFF has it set and reads back
  // as 1, not as the full mask.
  const Case cases[] = {
      {0u, L"0", 0u},          {1u, L"1", 1u}, {0xFFFFFFFEu, L"0", 0u},
      {0xFFFFFFFFu, L"1", 1u}, {2u, L"0", 0u},
  };
  for (const Case& c : cases) {
    FileInformation file;
    file.SetCapabilities(c.bits);
    EXPECT_EQ(c.esign, file.GetExtendedProperty(L"ESIGN")) << c.bits;
    EXPECT_EQ(c.read, file.GetCapabilities()) << c.bits;
  }
  FileInformation file;
  // The number is derived from the text, and text such as true does not count as 1, so the result
  // is 0.
  file.SetExtendedProperty(L"ESIGN", L"true");
  EXPECT_EQ(0u, file.GetCapabilities());
}

TEST(FileInformationTest, LocalContentIsExactlyTheTextOne) {
  // The match is exact, without trimming or parsing: a space before or after the 1 already makes
  // the flag false.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"1", true}, {L"0", false}, {L"true", false}, {L" 1", false}, {L"1 ", false}, {L"", false},
  };
  for (const auto& c : cases) {
    FileInformation file;
    file.SetExtendedProperty(L"LOCALCONTENT", c.first);
    EXPECT_EQ(c.second, file.IsLocalContent()) << L"'" << c.first << L"'";
  }
  FileInformation file;
  file.SetLocalContent(true);
  EXPECT_EQ(L"1", file.GetExtendedProperty(L"LOCALCONTENT"));
  file.SetLocalContent(false);
  EXPECT_EQ(L"0", file.GetExtendedProperty(L"LOCALCONTENT"));
}

TEST(FileInformationTest, ReadingAnAbsentPropertyDoesNotAddIt) {
  const FileInformation file;
  // A lookup that inserted a default entry would raise the count below from 3 to 4.
  EXPECT_EQ(L"", file.GetExtendedProperty(L"MD5HASH"));
  EXPECT_EQ(3u, file.GetExtendedPropertyNames().size());
}

TEST(FileInformationTest, CopiesShareNothing) {
  FileInformation source;
  source.SetFileID(L"F1");
  source.SetFileSize(12);
  source.SetExtendedProperty(L"MD5HASH", L"abc");
  FileInformation copy(source);
  copy.SetFileID(L"F2");
  copy.SetExtendedProperty(L"MD5HASH", L"def");
  EXPECT_EQ(L"F1", source.GetFileID());
  EXPECT_EQ(L"abc", source.GetExtendedProperty(L"MD5HASH"));
  EXPECT_EQ(12u, copy.GetFileSize());

  // Self-assignment has to keep both the plain fields and the properties; an assignment that
  // cleared its target first would lose them.
  FileInformation& alias = source;
  source = alias;
  EXPECT_EQ(L"F1", source.GetFileID());
  EXPECT_EQ(L"abc", source.GetExtendedProperty(L"MD5HASH"));
}

// Sets neither STORAGE_ID nor LOCALCONTENT, so the full log form also shows an unset property as
// an empty value and a default one as 0.
FileInformation SampleFile() {
  FileInformation file;
  file.SetFileName(L"a b.txt");
  file.SetFileID(L"F1");
  file.SetFolderID(L"D1");
  file.SetFileUnivID(L"U1");
  file.SetFileSize(1234567);
  file.SetContentVersion(L"17000000001234567");
  file.SetExtendedProperty(L"MD5HASH", L"0123abcd");
  file.SetCapabilities(1);
  return file;
}

TEST(FileInformationTest, ShortLogForm) {
  EXPECT_EQ(L" [FileInfo:  {Name::a b.txt} {FileID::F1} {ParentFolderID::D1} {UnivID::U1}] ",
            SampleFile().LogInfo());
  EXPECT_EQ(L" [FileInfo:  {Name::} {FileID::} {ParentFolderID::} {UnivID::}] ",
            FileInformation().LogInfo());
}

// The full form adds size, version and properties to the short one, and labels U1 as FileUnivID
// where the short form has UnivID. The text is compared whole, so spacing and field order are part
// of the expectation.
TEST(FileInformationTest, PrinterWritesTheFullLogFormOrNull) {
  const FileInformation file = SampleFile();
  std::wostringstream out;
  out << &file;
  EXPECT_EQ(
      L" [FileInfo:  {Name::a b.txt} {FileID::F1} {ParentFolderID::D1} {FileUnivID::U1}"
      L" {Size::1234567} {Version::17000000001234567} {MD5HASH::0123abcd} {STORAGE_ID::}"
      L" {ESIGN::1} {LOCALCONTENT::0}] ",
      out.str());

  const FileInformation plain;
  std::wostringstream defaults;
  defaults << &plain;
  EXPECT_EQ(
      L" [FileInfo:  {Name::} {FileID::} {ParentFolderID::} {FileUnivID::} {Size::0} {Version::}"
      L" {MD5HASH::} {STORAGE_ID::} {ESIGN::0} {LOCALCONTENT::0}] ",
      defaults.str());

  std::wostringstream null;
  const FileInformation* none = nullptr;
  // A null record pointer prints NULL and a space instead of being dereferenced. The bar makes
  // that space visible and shows that the stream still accepts output.
  null << none << L"|";
  EXPECT_EQ(L"NULL |", null.str());
}

}  // namespace
