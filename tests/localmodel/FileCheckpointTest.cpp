/*
 * Checks how a checkpoint, a pair of optional last and current file records, turns their
 * differences into change flags, and who owns the records it holds. A table of short literal
 * states is built into real records and handed over by pointer, with null for an absent side. The
 * other tests cover ownership: setters and copies duplicate the records, and a setter accepts a
 * pointer into its own checkpoint.
 */
#include "localmodel/records/FileCheckpoint.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ZEV::FileCheckpoint;
using ZEV::FileInformation;

struct FileState {
  const wchar_t* folderID;
  const wchar_t* name;
  const wchar_t* version;
  std::uint32_t capabilities;

  // The file ID is fixed at F1, so both sides of a row describe the same file and can differ just
  // in folder, name, version or capabilities.
  FileInformation Record() const {
    FileInformation file;
    file.SetFileID(L"F1");
    file.SetFolderID(folderID);
    file.SetFileName(name);
    file.SetContentVersion(version);
    file.SetCapabilities(capabilities);
    return file;
  }
};

// Rows fill these flags by position, and since they share one type, a reordering here would change
// the meaning of the rows without a compile error.
struct FilePredicates {
  bool isNew, isDeleted, isModified, isMoved, isRenamed, capabilitiesChanged, isChanged;
};

struct FileCase {
  const char* name;
  std::optional<FileState> last;
  std::optional<FileState> current;
  FilePredicates expected;
};

const FileState kBase{L"D1", L"a.txt", L"5", 0};

TEST(FileCheckpointTest, Predicates) {
  // Versions are compared as text, so 5 against 05 or against an empty version is modified. A
  // current version of 0 is the exception: 5 to 0 is not modified, while 0 to 7 is. Names are
  // compared with case, so a.txt to A.txt is a rename.
  const FileCase cases[] = {
      // name, last, current, {new, deleted, modified, moved, renamed, caps, changed}
      {"empty", std::nullopt, std::nullopt, {false, false, false, false, false, false, false}},
      {"new", std::nullopt, kBase, {true, false, false, false, false, false, true}},
      {"deleted", kBase, std::nullopt, {false, true, false, false, false, false, true}},
      {"unchanged", kBase, kBase, {false, false, false, false, false, false, false}},
      {"modified 5 to 7",
       kBase,
       FileState{L"D1", L"a.txt", L"7", 0},
       {false, false, true, false, false, false, true}},
      {"current 0 never modified",
       kBase,
       FileState{L"D1", L"a.txt", L"0", 0},
       {false, false, false, false, false, false, false}},
      {"last 0 current 7 modified",
       FileState{L"D1", L"a.txt", L"0", 0},
       FileState{L"D1", L"a.txt", L"7", 0},
       {false, false, true, false, false, false, true}},
      {"both 0",
       FileState{L"D1", L"a.txt", L"0", 0},
       FileState{L"D1", L"a.txt", L"0", 0},
       {false, false, false, false, false, false, false}},
      {"empty current version compared as text",
       kBase,
       FileState{L"D1", L"a.txt", L"", 0},
       {false, false, true, false, false, false, true}},
      {"version text differs only by leading zero",
       kBase,
       FileState{L"D1", L"a.txt", L"05", 0},
       {false, false, true, false, false, false, true}},
      {"moved",
       kBase,
       FileState{L"D2", L"a.txt", L"5", 0},
       {false, false, false, true, false, false, true}},
      {"case-only rename",
       kBase,
       FileState{L"D1", L"A.txt", L"5", 0},
       {false, false, false, false, true, false, true}},
      {"capabilities",
       kBase,
       FileState{L"D1", L"a.txt", L"5", 1},
       {false, false, false, false, false, true, true}},
      {"moved renamed modified",
       kBase,
       FileState{L"D2", L"b.txt", L"9", 0},
       {false, false, true, true, true, false, true}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<FileInformation> last =
        c.last ? std::optional<FileInformation>(c.last->Record()) : std::nullopt;
    const std::optional<FileInformation> current =
        c.current ? std::optional<FileInformation>(c.current->Record()) : std::nullopt;
    // The checkpoint takes pointers, so the optionals above own the records and null stands for a
    // missing side.
    const FileCheckpoint checkpoint(last ? &*last : nullptr, current ? &*current : nullptr);
    EXPECT_EQ(c.expected.isNew, checkpoint.IsNew());
    EXPECT_EQ(c.expected.isDeleted, checkpoint.IsDeleted());
    EXPECT_EQ(c.expected.isModified, checkpoint.IsModified());
    EXPECT_EQ(c.expected.isMoved, checkpoint.IsMoved());
    EXPECT_EQ(c.expected.isRenamed, checkpoint.IsRenamed());
    EXPECT_EQ(c.expected.capabilitiesChanged, checkpoint.HasCapabilitiesChanged());
    EXPECT_EQ(c.expected.isChanged, checkpoint.IsChanged());
    // Existence depends on the current side alone; a deleted file still has its last record.
    EXPECT_EQ(c.current.has_value(), checkpoint.FileExists());
  }
}

// The same record goes to both sides and is then renamed. Distinct addresses and the old name
// a.txt show that each setter made its own copy.
TEST(FileCheckpointTest, StoresPrivateCopies) {
  FileInformation record = kBase.Record();
  FileCheckpoint checkpoint;
  checkpoint.SetLastFile(&record);
  checkpoint.SetCurrentFile(&record);
  record.SetFileName(L"changed.txt");
  ASSERT_NE(nullptr, checkpoint.GetLastFile());
  EXPECT_NE(&record, checkpoint.GetLastFile());
  EXPECT_NE(checkpoint.GetLastFile(), checkpoint.GetCurrentFile());
  EXPECT_EQ(L"a.txt", checkpoint.GetLastFile()->GetFileName());
  EXPECT_EQ(L"a.txt", checkpoint.GetCurrentFile()->GetFileName());
}

TEST(FileCheckpointTest, CopyAndAssignmentAreDeep) {
  const FileInformation last = kBase.Record();
  const FileInformation current = FileState{L"D2", L"b.txt", L"7", 0}.Record();
  FileCheckpoint source(&last, &current);

  FileCheckpoint copy(source);
  // The change is made on a copied-out record and set again; source would lose its name b.txt if
  // the two checkpoints shared a current record.
  FileInformation renamed = *copy.GetCurrentFile();
  renamed.SetFileName(L"c.txt");
  copy.SetCurrentFile(&renamed);
  EXPECT_EQ(L"b.txt", source.GetCurrentFile()->GetFileName());
  EXPECT_NE(source.GetLastFile(), copy.GetLastFile());

  FileCheckpoint assigned;
  assigned = source;
  EXPECT_NE(source.GetCurrentFile(), assigned.GetCurrentFile());
  EXPECT_EQ(L"D2", assigned.GetCurrentFile()->GetFolderID());
  assigned.Clear();
  EXPECT_NE(nullptr, source.GetCurrentFile());

  const FileInformation* before = source.GetLastFile();
  // Assigning through a reference avoids the compiler warning a plain self-assignment can draw.
  // The last record must keep its address, so self-assignment may not rebuild it.
  FileCheckpoint& alias = source;
  source = alias;
  EXPECT_EQ(before, source.GetLastFile());
  EXPECT_EQ(L"a.txt", source.GetLastFile()->GetFileName());
}

TEST(FileCheckpointTest, SettingAStateFromItsOwnRecordIsSafe) {
  const FileInformation last = kBase.Record();
  const FileInformation current = FileState{L"D2", L"b.txt", L"7", 0}.Record();
  FileCheckpoint checkpoint(&last, &current);
  // These arguments point into the checkpoint being changed, so a setter that freed its old record
  // before copying the argument would read freed memory. After the second call both sides hold
  // b.txt.
  checkpoint.SetLastFile(checkpoint.GetLastFile());
  checkpoint.SetLastFile(checkpoint.GetCurrentFile());
  checkpoint.SetCurrentFile(checkpoint.GetCurrentFile());
  EXPECT_EQ(L"b.txt", checkpoint.GetLastFile()->GetFileName());
  EXPECT_EQ(L"b.txt", checkpoint.GetCurrentFile()->GetFileName());

  // Null drops the current record while the last one stays, which reads as a deletion. Clear then
  // drops the last one too, and an empty file checkpoint counts as unchanged.
  checkpoint.SetCurrentFile(nullptr);
  EXPECT_FALSE(checkpoint.FileExists());
  EXPECT_TRUE(checkpoint.IsDeleted());
  checkpoint.Clear();
  EXPECT_EQ(nullptr, checkpoint.GetLastFile());
  EXPECT_FALSE(checkpoint.IsChanged());
}

}  // namespace
