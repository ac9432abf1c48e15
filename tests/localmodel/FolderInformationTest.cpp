/*
 * Checks a folder record that keeps its type and shared flag both as text properties and as
 * enumerations, and that takes its default workspace from a stored preference. The tests set
 * values through one form and read them through the other, which shows where the two stay in step
 * and where unknown input lets them drift apart. Others cover defaults, the metadata reset, copies
 * and the log forms. The preference outlives a single record, so tests that depend on it set it
 * before constructing one.
 */
#include "localdb/records/FolderInformation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/IPreferences.h"

namespace {

using ZEV::FolderInformation;

// Each test sets the workspace preference it relies on, so the order in which
// tests run does not matter.
void SetSignedInWorkspace(const wchar_t* workspaceID) {
  auto preferences = ZEV::IPreferences::Instance();
  // Null stands for no signed-in workspace: the setting is removed rather than stored empty, and
  // new records then fall back to WSID 0.
  if (workspaceID == nullptr) {
    preferences->DeleteSetting(L"WSID");
  } else {
    // A failed ASSERT returns from this helper alone; the calling test goes on, but is reported as
    // failed.
    ASSERT_TRUE(preferences->SetSetting(L"WSID", std::wstring(workspaceID)));
  }
}

TEST(FolderInformationTest, DefaultRecordHoldsTheEightFolderProperties) {
  SetSignedInWorkspace(nullptr);
  const FolderInformation folder;
  // The comparison includes the order, so the names are expected alphabetically.
  EXPECT_EQ(
      (std::vector<std::wstring>{L"FOLDERSIZE", L"FOLDERTOTALSIZE", L"FOLDERTYPE", L"LOCALCONTENT",
                                 L"SELECTED", L"SHAREDFLAGS", L"TOGGLESELECTED", L"WSID"}),
      folder.GetExtendedPropertyNames());
  // A new folder is selected for sync without having local content, and the enumerations checked
  // below must agree with the private and notshared texts.
  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"FOLDERSIZE", L"0"},       {L"FOLDERTOTALSIZE", L"0"},
      {L"FOLDERTYPE", L"private"}, {L"LOCALCONTENT", L"0"},
      {L"SELECTED", L"1"},         {L"SHAREDFLAGS", L"notshared"},
      {L"TOGGLESELECTED", L"0"},   {L"WSID", L"0"},
  };
  for (const auto& v : values) {
    EXPECT_EQ(v.second, folder.GetExtendedProperty(v.first)) << v.first;
  }
  EXPECT_EQ(FolderInformation::Private, folder.GetFolderType());
  EXPECT_EQ(FolderInformation::NotShared, folder.GetSharedFlag());
  EXPECT_FALSE(folder.IsReadOnly());
  EXPECT_TRUE(folder.IsSelectedForSync());
  EXPECT_FALSE(folder.IsLocalContent());
  EXPECT_EQ(L"", folder.GetFolderID());
  EXPECT_EQ(L"", folder.GetParentFolderID());
  EXPECT_EQ(L"", folder.GetFolderName());
  EXPECT_EQ(L"", folder.GetFolderVersionID());
}

TEST(FolderInformationTest, DefaultOwningWorkspaceIsReadAtConstruction) {
  // The preference changes between the two constructions and is removed before the checks. The
  // first record must still say ws-42, so the value is copied when the record is built and not
  // looked up on reading.
  SetSignedInWorkspace(L"ws-42");
  const FolderInformation afterSignIn;
  SetSignedInWorkspace(L"ws-43");
  const FolderInformation afterSwitch;
  SetSignedInWorkspace(nullptr);
  EXPECT_EQ(L"ws-42", afterSignIn.GetOwningWorkspace());
  EXPECT_EQ(L"ws-43", afterSwitch.GetOwningWorkspace());
  EXPECT_EQ(L"0", FolderInformation().GetOwningWorkspace());
}

TEST(FolderInformationTest, SetExtendedPropertyRules) {
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
    const wchar_t* stored;
    FolderInformation::Type type;
    FolderInformation::SharedFlags flags;
  };
  using F = FolderInformation;
  // Empty text becomes the default for the three flags, 1 for SELECTED and 0 for the other two,
  // but stays empty for WSID, FOLDERSIZE and FOLDERTYPE. The enumerations follow exact lower-case
  // text: Shared is stored as given while the type stays Private. SHAREDTYPE is a different key
  // and moves neither enumeration.
  const Case cases[] = {
      {L"SELECTED", L"", L"1", F::Private, F::NotShared},
      {L"SELECTED", L"0", L"0", F::Private, F::NotShared},
      {L"TOGGLESELECTED", L"", L"0", F::Private, F::NotShared},
      {L"LOCALCONTENT", L"", L"0", F::Private, F::NotShared},
      {L"WSID", L"", L"", F::Private, F::NotShared},
      {L"FOLDERSIZE", L"", L"", F::Private, F::NotShared},
      {L"FOLDERTYPE", L"shared", L"shared", F::Shared, F::NotShared},
      {L"FOLDERTYPE", L"public", L"public", F::Public, F::NotShared},
      {L"FOLDERTYPE", L"private", L"private", F::Private, F::NotShared},
      {L"FOLDERTYPE", L"Shared", L"Shared", F::Private, F::NotShared},
      {L"FOLDERTYPE", L"", L"", F::Private, F::NotShared},
      {L"SHAREDFLAGS", L"parentshared", L"parentshared", F::Private, F::ParentShared},
      {L"SHAREDFLAGS", L"childshared", L"childshared", F::Private, F::ChildShared},
      {L"SHAREDFLAGS", L"toplevelshared", L"toplevelshared", F::Private, F::TopLevelShared},
      {L"SHAREDFLAGS", L"TopLevelShared", L"TopLevelShared", F::Private, F::NotShared},
      {L"SHAREDTYPE", L"shared", L"shared", F::Private, F::NotShared},
  };
  for (const Case& c : cases) {
    // A new record for each row, so an enumeration that a row leaves alone shows its default and
    // not the result of the row before.
    FolderInformation folder;
    folder.SetExtendedProperty(c.key, c.value);
    EXPECT_EQ(c.stored, folder.GetExtendedProperty(c.key)) << c.key << L"=" << c.value;
    EXPECT_EQ(c.type, folder.GetFolderType()) << c.key << L"=" << c.value;
    EXPECT_EQ(c.flags, folder.GetSharedFlag()) << c.key << L"=" << c.value;
  }
}

TEST(FolderInformationTest, UnknownTextKeepsTheEarlierEnumeration) {
  FolderInformation folder;
  folder.SetExtendedProperty(L"FOLDERTYPE", L"public");
  // The text is replaced but the enumeration is not reset to Private, so the two disagree from
  // here on: weird against Public.
  folder.SetExtendedProperty(L"FOLDERTYPE", L"weird");
  EXPECT_EQ(FolderInformation::Public, folder.GetFolderType());
  EXPECT_EQ(L"weird", folder.GetExtendedProperty(L"FOLDERTYPE"));
}

TEST(FolderInformationTest, EnumerationSettersKeepTheTextInStep) {
  struct TypeCase {
    int value;
    const wchar_t* text;
  };
  // Values outside the enumeration are stored as numbers but have no text of their own, so the
  // text stays as it was. With 7, the type reads back as 7 and the text is still shared from the
  // setter call before it.
  const TypeCase types[] = {
      {0, L"private"}, {1, L"shared"}, {2, L"public"}, {7, L"shared"}, {-1, L"shared"}};
  for (const TypeCase& c : types) {
    FolderInformation folder;
    // Starts from a value other than the default, so that a text left alone can be told from one
    // reset to private.
    folder.SetFolderType(FolderInformation::Shared);
    folder.SetFolderType(static_cast<FolderInformation::Type>(c.value));
    EXPECT_EQ(c.value, folder.GetFolderType());
    EXPECT_EQ(c.text, folder.GetExtendedProperty(L"FOLDERTYPE")) << c.value;
  }
  // The same rule for the shared flag: 4 has no text, so childshared from the first setter call
  // remains.
  const TypeCase flags[] = {{0, L"notshared"},
                            {1, L"parentshared"},
                            {2, L"childshared"},
                            {3, L"toplevelshared"},
                            {4, L"childshared"}};
  for (const TypeCase& c : flags) {
    FolderInformation folder;
    folder.SetSharedFlag(FolderInformation::ChildShared);
    folder.SetSharedFlag(static_cast<FolderInformation::SharedFlags>(c.value));
    EXPECT_EQ(c.value, folder.GetSharedFlag());
    EXPECT_EQ(c.text, folder.GetExtendedProperty(L"SHAREDFLAGS")) << c.value;
  }
}

TEST(FolderInformationTest, FlagsAreExactlyTheTextOne) {
  // The flags are compared as text and not parsed as numbers, so 01 is false although its numeric
  // value is 1.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"1", true}, {L"0", false}, {L"true", false}, {L" 1", false}, {L"01", false},
  };
  for (const auto& c : cases) {
    FolderInformation folder;
    folder.SetExtendedProperty(L"SELECTED", c.first);
    folder.SetExtendedProperty(L"LOCALCONTENT", c.first);
    EXPECT_EQ(c.second, folder.IsSelectedForSync()) << c.first;
    EXPECT_EQ(c.second, folder.IsLocalContent()) << c.first;
  }
  FolderInformation folder;
  // Both setters move the flag away from its default, so the texts 0 and 1 can come just from
  // these calls.
  folder.SetSelectedForSync(false);
  folder.SetLocalContent(true);
  EXPECT_EQ(L"0", folder.GetExtendedProperty(L"SELECTED"));
  EXPECT_EQ(L"1", folder.GetExtendedProperty(L"LOCALCONTENT"));
}

TEST(FolderInformationTest, ResetMetadataKeepsIdentityAndSelection) {
  // Gives the fields non-default values first, so that the checks can tell a field that was reset
  // from one that was kept.
  FolderInformation folder;
  folder.SetFolderID(L"D1");
  folder.SetParentFolderID(L"P1");
  folder.SetFolderName(L"Team");
  folder.SetFolderVersionID(L"v9");
  folder.SetReadOnly(true);
  folder.SetFolderType(FolderInformation::Shared);
  folder.SetSharedFlag(FolderInformation::TopLevelShared);
  folder.SetOwningWorkspace(L"other-ws");
  folder.SetFolderSize(L"100");
  folder.SetFolderTotalSize(L"200");
  folder.SetSelectedForSync(false);
  folder.SetExtendedProperty(L"TOGGLESELECTED", L"1");
  folder.SetLocalContent(true);

  folder.ResetMetadata();

  EXPECT_FALSE(folder.IsReadOnly());
  EXPECT_EQ(FolderInformation::Private, folder.GetFolderType());
  // The reset has to bring back the text together with the enumeration, since both forms can be
  // read separately.
  EXPECT_EQ(L"private", folder.GetExtendedProperty(L"FOLDERTYPE"));
  EXPECT_EQ(FolderInformation::NotShared, folder.GetSharedFlag());
  EXPECT_EQ(L"notshared", folder.GetExtendedProperty(L"SHAREDFLAGS"));
  EXPECT_EQ(L"0", folder.GetOwningWorkspace());
  EXPECT_EQ(L"0", folder.GetFolderSize());
  EXPECT_EQ(L"0", folder.GetFolderTotalSize());
  EXPECT_EQ(L"D1", folder.GetFolderID());
  EXPECT_EQ(L"P1", folder.GetParentFolderID());
  EXPECT_EQ(L"Team", folder.GetFolderName());
  EXPECT_EQ(L"v9", folder.GetFolderVersionID());
  // Selection, the pending switch and local content survive the reset; falling back to defaults
  // here would turn the folder into a selected one without local content.
  EXPECT_FALSE(folder.IsSelectedForSync());
  EXPECT_EQ(L"1", folder.GetExtendedProperty(L"TOGGLESELECTED"));
  EXPECT_TRUE(folder.IsLocalContent());
}

TEST(FolderInformationTest, CopiesShareNothing) {
  FolderInformation source;
  source.SetFolderID(L"D1");
  source.SetFolderType(FolderInformation::Public);
  FolderInformation copy(source);
  copy.SetFolderID(L"D2");
  // Setting the type through its text changes the enumeration of copy as well, so source is
  // checked in both forms.
  copy.SetExtendedProperty(L"FOLDERTYPE", L"shared");
  EXPECT_EQ(L"D1", source.GetFolderID());
  EXPECT_EQ(FolderInformation::Public, source.GetFolderType());
  EXPECT_EQ(L"public", source.GetExtendedProperty(L"FOLDERTYPE"));

  FolderInformation assigned;
  assigned = copy;
  // Assignment must carry the enumeration along with the text: copy was set to shared by text, and
  // the assigned record reads Shared.
  EXPECT_EQ(FolderInformation::Shared, assigned.GetFolderType());
  FolderInformation& alias = assigned;
  assigned = alias;
  EXPECT_EQ(L"D2", assigned.GetFolderID());
}

TEST(FolderInformationTest, LogForms) {
  SetSignedInWorkspace(L"ws-1");
  FolderInformation folder;
  // The preference is removed once the record exists, so ws-1 in the full form below must come
  // from the record itself.
  SetSignedInWorkspace(nullptr);
  folder.SetFolderName(L"Docs");
  folder.SetFolderID(L"D1");
  folder.SetParentFolderID(L"P1");
  folder.SetFolderVersionID(L"v2");
  folder.SetReadOnly(true);
  folder.SetFolderType(FolderInformation::Shared);
  folder.SetFolderSize(L"10");

  // The short form stops at name and IDs; streaming a pointer to the record gives the full form,
  // with the read-only flag printed as 1.
  EXPECT_EQ(L" [FolderInfo:  {Name::Docs} {FolderID::D1} {ParentFolderID::P1}] ", folder.LogInfo());

  std::wostringstream out;
  out << &folder;
  EXPECT_EQ(
      L" [FolderInfo:  {Name::Docs} {FolderID::D1} {ParentFolderID::P1} {Readonly::1}"
      L" {Version::v2} {FOLDERTYPE::shared} {FOLDERSIZE::10} {FOLDERTOTALSIZE::0}"
      L" {SHAREDFLAGS::notshared} {WSID::ws-1} {SELECTED::1} {TOGGLESELECTED::0}"
      L" {LOCALCONTENT::0}] ",
      out.str());

  std::wostringstream null;
  // The pointer has the record type, so the record's own printer is chosen and writes NULL and a
  // space instead of following the null pointer.
  const FolderInformation* none = nullptr;
  null << none;
  EXPECT_EQ(L"NULL ", null.str());
}

}  // namespace
