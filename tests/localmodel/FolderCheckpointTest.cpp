/*
 * Checks how a folder checkpoint, a pair of optional last and current records, derives change
 * flags, the selection state and whether the copy is held on disk. Small change functions are
 * applied to a common base folder to build the two sides of a table row, and the rows are then
 * compared with the predicates. An absent side does not simply mean no change, and the table fixes
 * what it counts as. Separate tests cover the folder ID lookup and the ownership of the stored
 * records.
 */
#include "localmodel/records/FolderCheckpoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "foundation/Exceptions.h"

namespace {

using ZEV::FolderCheckpoint;
using ZEV::FolderInformation;

using Change = std::function<void(FolderInformation&)>;

// A record independent of the "WSID" preference.
FolderInformation BaseFolder() {
  FolderInformation folder;
  folder.SetFolderID(L"D1");
  folder.SetParentFolderID(L"P1");
  folder.SetFolderName(L"Docs");
  // Overwrites the value the constructor takes from the preference, so a setting left by another
  // test cannot make two records differ.
  folder.SetOwningWorkspace(L"ws-1");
  return folder;
}

// Returns an optional so that a row can hold either a folder or nullopt. The default nullptr
// becomes an empty function, which must be skipped because calling it would throw
// std::bad_function_call.
std::optional<FolderInformation> Folder(const Change& change = nullptr) {
  FolderInformation folder = BaseFolder();
  if (change) {
    change(folder);
  }
  return folder;
}

Change Property(const wchar_t* key, const wchar_t* value) {
  // The lambda keeps the bare pointers, so key and value must outlive it; the string literals
  // passed here do.
  return [key, value](FolderInformation& f) { f.SetExtendedProperty(key, value); };
}

// Applies the changes in argument order, so for the same key the second one wins.
Change Both(Change first, Change second) {
  return [first, second](FolderInformation& f) {
    first(f);
    second(f);
  };
}

const Change kNotSelected = Property(L"SELECTED", L"0");
// Marks a pending switch of the selection. Its direction depends on SELECTED: with 1 the folder is
// scheduled for deselection, with 0 for selection.
const Change kToggled = Property(L"TOGGLESELECTED", L"1");
const Change kReadOnly = [](FolderInformation& f) { f.SetReadOnly(true); };

// Filled by position from rows of 0 and 1; the order must match the column comment in the table.
struct Expected {
  bool isNew, isDeleted, isMoved, isRenamed, sizeChanged, readOnlyChanged, shareChanged,
      typeChanged, selected, scheduledNot, scheduled, selectionChanged, isChanged;
};

struct Case {
  const char* name;
  std::optional<FolderInformation> last;
  std::optional<FolderInformation> current;
  Expected expected;
};

TEST(FolderCheckpointTest, Predicates) {
  const auto none = std::nullopt;
  // Columns: new, deleted, moved, renamed, size, readOnly, share, type, selected,
  // scheduledNot, scheduled, selectionChanged, changed.
  const Case cases[] = {
      {"empty", none, none, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}},
      {"new selected", none, Folder(), {1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1}},
      {"new read-only", none, Folder(kReadOnly), {1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1}},
      {"new not selected", none, Folder(kNotSelected), {1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1}},
      {"new not selected, toggled",
       none,
       Folder(Both(kNotSelected, kToggled)),
       {1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1}},
      {"unchanged", Folder(), Folder(), {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"moved",
       Folder(),
       Folder([](FolderInformation& f) { f.SetParentFolderID(L"P2"); }),
       {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"case-only rename",
       Folder(),
       Folder([](FolderInformation& f) { f.SetFolderName(L"docs"); }),
       {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"size text 10 vs 010",
       Folder(Property(L"FOLDERSIZE", L"10")),
       Folder(Property(L"FOLDERSIZE", L"010")),
       {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"total size",
       Folder(),
       Folder(Property(L"FOLDERTOTALSIZE", L"5")),
       {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"became read-only", Folder(), Folder(kReadOnly), {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1}},
      {"shared flag",
       Folder(),
       Folder(Property(L"SHAREDFLAGS", L"childshared")),
       {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}},
      {"type",
       Folder(),
       Folder(Property(L"FOLDERTYPE", L"shared")),
       {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}},
      {"type text with unknown case",
       Folder(),
       Folder(Property(L"FOLDERTYPE", L"Private")),
       {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}},
      {"only WSID differs",
       Folder(),
       Folder(Property(L"WSID", L"ws-2")),
       {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1}},
      {"both selected, toggled off pending",
       Folder(),
       Folder(kToggled),
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1}},
      {"toggle text other than 1",
       Folder(),
       Folder(Property(L"TOGGLESELECTED", L"true")),
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"not selected, toggled on pending",
       Folder(kNotSelected),
       Folder(Both(kNotSelected, kToggled)),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
      {"both not selected",
       Folder(kNotSelected),
       Folder(kNotSelected),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"deselected", Folder(), Folder(kNotSelected), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"selected", Folder(kNotSelected), Folder(), {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}},
      {"deleted while selected", Folder(), none, {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"deleted while not selected",
       Folder(kNotSelected),
       none,
       {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table owns the records and outlives the checkpoint; a row without a value passes null
    // for that side.
    const FolderCheckpoint checkpoint(c.last ? &*c.last : nullptr,
                                      c.current ? &*c.current : nullptr);
    const Expected& e = c.expected;
    EXPECT_EQ(e.isNew, checkpoint.IsNew());
    EXPECT_EQ(e.isDeleted, checkpoint.IsDeleted());
    EXPECT_EQ(e.isMoved, checkpoint.IsMoved());
    EXPECT_EQ(e.isRenamed, checkpoint.IsRenamed());
    EXPECT_EQ(e.sizeChanged, checkpoint.HasSizeChanged());
    EXPECT_EQ(e.readOnlyChanged, checkpoint.HasReadOnlyChanged());
    EXPECT_EQ(e.shareChanged, checkpoint.HasShareFlagChanged());
    EXPECT_EQ(e.typeChanged, checkpoint.HasTypeChanged());
    EXPECT_EQ(e.selected, checkpoint.IsSelectedForSync());
    EXPECT_EQ(e.scheduledNot, checkpoint.IsScheduledForNotSelectiveSync());
    EXPECT_EQ(e.scheduled, checkpoint.IsScheduledForSelectiveSync());
    EXPECT_EQ(e.selectionChanged, checkpoint.HasSelectiveSyncChanged());
    EXPECT_EQ(e.isChanged, checkpoint.IsChanged());
    EXPECT_EQ(c.current.has_value(), checkpoint.FolderExists());
  }
}

TEST(FolderCheckpointTest, FolderIDComesFromCurrentElseLast) {
  const FolderInformation last = *Folder();
  // Gives the current side an ID of its own, so the result shows which side was used: D2 whenever
  // there is a current record, D1 when just the last one is left.
  const FolderInformation current = *Folder([](FolderInformation& f) { f.SetFolderID(L"D2"); });
  EXPECT_EQ(L"D2", FolderCheckpoint(&last, &current).GetFolderID());
  EXPECT_EQ(L"D1", FolderCheckpoint(&last, nullptr).GetFolderID());
  EXPECT_EQ(L"D2", FolderCheckpoint(nullptr, &current).GetFolderID());
}

TEST(FolderCheckpointTest, FolderIDOfAnEmptyCheckpointThrows) {
  const FolderCheckpoint empty;
  // The exception is caught by hand because its message is checked too: it must be empty. FAIL
  // covers the case where nothing is thrown.
  try {
    empty.GetFolderID();
    FAIL() << "expected ZEV::ApplicationException";
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_STREQ("", e.what());
  }
}

TEST(FolderCheckpointTest, CopyAndAssignmentAreDeep) {
  const FolderInformation last = *Folder();
  const FolderInformation current = *Folder(kReadOnly);
  FolderCheckpoint source(&last, &current);

  FolderCheckpoint copy(source);
  FolderInformation changed = *copy.GetCurrentFolder();
  changed.SetFolderName(L"Other");
  copy.SetCurrentFolder(&changed);
  // The argument points into the same checkpoint, so copy now has Other on both sides while source
  // must keep Docs on both.
  copy.SetLastFolder(copy.GetCurrentFolder());
  EXPECT_EQ(L"Docs", source.GetCurrentFolder()->GetFolderName());
  EXPECT_EQ(L"Docs", source.GetLastFolder()->GetFolderName());
  EXPECT_EQ(L"Other", copy.GetLastFolder()->GetFolderName());

  FolderCheckpoint assigned;
  assigned = source;
  EXPECT_NE(source.GetLastFolder(), assigned.GetLastFolder());
  EXPECT_TRUE(assigned.HasReadOnlyChanged());

  const FolderInformation* before = source.GetCurrentFolder();
  // The reference makes this a self-assignment without a compiler warning; the unchanged address
  // shows that the current record was not rebuilt.
  FolderCheckpoint& alias = source;
  source = alias;
  EXPECT_EQ(before, source.GetCurrentFolder());

  // The assigned checkpoint has records of its own and must keep them when source is cleared.
  source.Clear();
  EXPECT_EQ(nullptr, source.GetLastFolder());
  EXPECT_EQ(nullptr, source.GetCurrentFolder());
  EXPECT_NE(nullptr, assigned.GetCurrentFolder());
}

}  // namespace

// Where the synchronised copy of a folder stands on the disk: a deselection taken back before a
// pass carried it out leaves SELECTED off with a switch on pending, the copy still in place.
TEST(FolderCheckpointTest, HeldOnDisk) {
  const auto none = std::nullopt;
  // A folder is held when the last record was selected and the current one is either selected or
  // has a switch pending. With SELECTED off and the switch on, the last side decides: selected
  // before gives true, not selected or absent before gives false.
  const struct {
    const char* name;
    std::optional<FolderInformation> last;
    std::optional<FolderInformation> current;
    bool held;
  } cases[] = {
      {"selected", Folder(), Folder(), true},
      {"deselection pending", Folder(), Folder(kToggled), true},
      {"deselection taken back", Folder(), Folder(Both(kNotSelected, kToggled)), true},
      {"deselected, chosen again", Folder(kNotSelected), Folder(Both(kNotSelected, kToggled)),
       false},
      {"new, chosen", none, Folder(Both(kNotSelected, kToggled)), false},
      {"deselected", Folder(), Folder(kNotSelected), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderCheckpoint checkpoint(c.last ? &*c.last : nullptr,
                                      c.current ? &*c.current : nullptr);
    EXPECT_EQ(c.held, checkpoint.IsHeldOnDisk());
  }
}
