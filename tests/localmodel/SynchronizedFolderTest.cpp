/*
 * Checks how a folder record rolls its four states forward when an operation completes, and how it
 * answers questions about itself and the tree below it. Fixed folder values with distinct contents
 * are placed into a record by Record, an operation runs, and StatesOf turns the result into texts
 * for comparison. Bit flags choose which states exist, which lets the same helper serve the
 * complete, partial and failing cases. The later tests build small trees of folders and files to
 * check the search for local content, including one where two records hold each other.
 */
#include "localmodel/records/SynchronizedFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"

namespace {

using ZEV::FolderInformation;
using ZEV::SynchronizedFolder;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;

// The values besides ID, parent and name, filled by position. Sizes and selection flags are text
// here, as they are in the record.
struct Meta {
  bool readOnly;
  const wchar_t* size;
  const wchar_t* totalSize;
  const wchar_t* type;
  const wchar_t* shared;
  const wchar_t* workspace;
  const wchar_t* selected;
  const wchar_t* toggle;
};

// Some values go in through setters and four as extended properties. Describe reads each back by
// the matching route, so a new field has to be added in both places.
FolderInformation Folder(const wchar_t* id, const wchar_t* parent, const wchar_t* name,
                         const Meta& meta) {
  FolderInformation folder;
  folder.SetFolderID(id);
  folder.SetParentFolderID(parent);
  folder.SetFolderName(name);
  folder.SetReadOnly(meta.readOnly);
  folder.SetFolderSize(meta.size);
  folder.SetFolderTotalSize(meta.totalSize);
  folder.SetExtendedProperty(L"FOLDERTYPE", meta.type);
  folder.SetExtendedProperty(L"SHAREDFLAGS", meta.shared);
  folder.SetOwningWorkspace(meta.workspace);
  folder.SetExtendedProperty(L"SELECTED", meta.selected);
  folder.SetExtendedProperty(L"TOGGLESELECTED", meta.toggle);
  return folder;
}

// For tests in which only the ID or one property matters. Everything from read-only to workspace
// equals the reset values of the completion table, and the folder is selected with its toggle off.
FolderInformation Plain(const wchar_t* id, const wchar_t* parent = L"P",
                        const wchar_t* name = L"n") {
  return Folder(id, parent, name, {false, L"0", L"0", L"private", L"notshared", L"0", L"1", L"0"});
}

// "id|parent|name|readonly|size|total|type|shared|workspace|selected|toggle",
// or "-" for an absent state.
std::wstring Describe(const FolderInformation* f) {
  if (f == nullptr) {
    return L"-";
  }
  // Eleven fields in a fixed order, which the expected texts below spell out by hand. The
  // local-content flag is not among them, so a test about it must call IsLocalContent.
  return f->GetFolderID() + L"|" + f->GetParentFolderID() + L"|" + f->GetFolderName() + L"|" +
         (f->IsReadOnly() ? L"1" : L"0") + L"|" + f->GetFolderSize() + L"|" +
         f->GetFolderTotalSize() + L"|" + f->GetExtendedProperty(L"FOLDERTYPE") + L"|" +
         f->GetExtendedProperty(L"SHAREDFLAGS") + L"|" + f->GetOwningWorkspace() + L"|" +
         f->GetExtendedProperty(L"SELECTED") + L"|" + f->GetExtendedProperty(L"TOGGLESELECTED");
}

// Filled by position, like its counterpart for files: local last, local current, remote last,
// remote current.
struct FolderStates {
  std::wstring localLast, localCurrent, remoteLast, remoteCurrent;
  bool operator==(const FolderStates& o) const {
    return localLast == o.localLast && localCurrent == o.localCurrent &&
           remoteLast == o.remoteLast && remoteCurrent == o.remoteCurrent;
  }
};

// Puts each state on a line with a short label, since eleven fields times four would be hard to
// compare on one line.
std::ostream& operator<<(std::ostream& out, const FolderStates& s) {
  return out << "\n  LL " << ::testing::PrintToString(s.localLast) << "\n  LC "
             << ::testing::PrintToString(s.localCurrent) << "\n  RL "
             << ::testing::PrintToString(s.remoteLast) << "\n  RC "
             << ::testing::PrintToString(s.remoteCurrent);
}

// Takes the texts at once, so a snapshot stays as it was when the record is changed later.
FolderStates StatesOf(const SynchronizedFolder& f) {
  return {Describe(f.LocalCheckpoint.GetLastFolder()),
          Describe(f.LocalCheckpoint.GetCurrentFolder()),
          Describe(f.RemoteCheckpoint.GetLastFolder()),
          Describe(f.RemoteCheckpoint.GetCurrentFolder())};
}

// Four states told apart by ID, parent, name and every metadata value.
const FolderInformation kLL = Folder(
    L"L1", L"pL", L"old", {true, L"5", L"50", L"shared", L"parentshared", L"w1", L"1", L"0"});
// Sizes, parents and workspaces run on from state to state (5, 6, 7, 8 and w1 to w4), so a value
// in an expected text tells which state it was copied from.
const FolderInformation kLC = Folder(
    L"L1", L"pL2", L"new", {false, L"6", L"60", L"public", L"toplevelshared", L"w2", L"1", L"1"});
// Shares the name "old" with the local last state, so only ID, parent and metadata tell those two
// apart.
const FolderInformation kRL =
    Folder(L"R1", L"pR", L"old", {true, L"7", L"70", L"shared", L"childshared", L"w3", L"1", L"0"});
// Read-only like both last states, while local current is not. It is also the only one of the four
// that is not selected.
const FolderInformation kRC = Folder(
    L"R1", L"pR2", L"srv", {true, L"8", L"80", L"public", L"parentshared", L"w4", L"0", L"0"});
// What a hierarchy call returned.
const FolderInformation kInfo = Folder(
    L"N1", L"pN", L"info", {false, L"9", L"90", L"shared", L"toplevelshared", L"w5", L"0", L"1"});

// These five texts are the folder constants above as Describe writes them. They are written out by
// hand, so that an error in copying a state cannot also slip into the expected value; a change to
// a constant needs the same change here.
const std::wstring LL = L"L1|pL|old|1|5|50|shared|parentshared|w1|1|0";
const std::wstring LC = L"L1|pL2|new|0|6|60|public|toplevelshared|w2|1|1";
const std::wstring RL = L"R1|pR|old|1|7|70|shared|childshared|w3|1|0";
const std::wstring RC = L"R1|pR2|srv|1|8|80|public|parentshared|w4|0|0";
const std::wstring INFO = L"N1|pN|info|0|9|90|shared|toplevelshared|w5|0|1";

// kL and kR stand for the last states, kLCur and kRCur for the current ones. The values are single
// bits, so they combine: kL | kRCur is 9, and kAll & ~kRCur is 15 less 8, which is 7.
enum Present : unsigned { kL = 1, kLCur = 2, kR = 4, kRCur = 8, kAll = 15 };

// Sets only the states whose bit is given and leaves the others absent. Record(0) is a record
// without any state, and calling it with no argument fills all four.
SynchronizedFolder Record(unsigned present = kAll) {
  SynchronizedFolder record;
  if (present & kL) record.LocalCheckpoint.SetLastFolder(&kLL);
  if (present & kLCur) record.LocalCheckpoint.SetCurrentFolder(&kLC);
  if (present & kR) record.RemoteCheckpoint.SetLastFolder(&kRL);
  if (present & kRCur) record.RemoteCheckpoint.SetCurrentFolder(&kRC);
  return record;
}

using FolderOperation = std::function<void(SynchronizedFolder&)>;

// One row: the states present at the start, the operation, and all four states expected after it.
struct UpdateCase {
  const char* name;
  unsigned present;
  FolderOperation operation;
  FolderStates expected;
};

// A rename or move replaces the current state of its own side with the result and corrects one
// field in each last state. A local move puts pN into local last and takes pR2 over from remote
// current into remote last, while both names stay "old". The operations that set a size, type or
// share flag leave local last alone and write to the three other states.
TEST(SynchronizedFolderTest, CompletionUpdatesRollTheStatesForward) {
  // The six values from read-only to workspace as they are after a reset. Selected and toggle are
  // not reset, so each row adds them itself: after a local create, remote last is a copy of kRC
  // with this in the middle and kRC's own 0|0 at the end.
  const std::wstring reset = L"0|0|0|private|notshared|0";
  // Where an operation gets both explicit values and a folder, the explicit ones count: setting
  // the size writes 11 and 111, not the 9 and 90 of kInfo. The coerce, remove and commit rows
  // change nothing but selected and toggle, and only on the local side. The rows with fewer states
  // show that these updates pass over an absent state and do not create it.
  const UpdateCase cases[] = {
      {"OnLocalCreateComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalCreateComplete(L"made", kInfo); },
       {L"N1|pN|made|0|9|90|shared|toplevelshared|w5|0|1", INFO, L"R1|pR2|srv|" + reset + L"|0|0",
        RC}},
      {"OnSetNewFolderComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnSetNewFolderComplete(L"made", kInfo); },
       {L"N1|pN|made|0|9|90|shared|toplevelshared|w5|0|1", INFO, L"R1|pR2|srv|" + reset + L"|0|0",
        RC}},
      {"OnRemoteCreateComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnRemoteCreateComplete(L"made", kInfo); },
       {LC, LC, L"N1|pN|made|0|9|90|shared|toplevelshared|w5|0|1",
        L"N1|pN|info|" + reset + L"|0|1"}},
      {"OnLocalRenameComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalRenameComplete(L"ren", kInfo); },
       {L"L1|pL|ren|1|5|50|shared|parentshared|w1|1|0", INFO,
        L"R1|pR|srv|1|7|70|shared|childshared|w3|1|0", RC}},
      {"OnRemoteRenameComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnRemoteRenameComplete(L"ren", kInfo); },
       {L"L1|pL|new|1|5|50|shared|parentshared|w1|1|0", LC,
        L"R1|pR|ren|1|7|70|shared|childshared|w3|1|0", INFO}},
      {"OnLocalMoveComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalMoveComplete(kInfo); },
       {L"L1|pN|old|1|5|50|shared|parentshared|w1|1|0", INFO,
        L"R1|pR2|old|1|7|70|shared|childshared|w3|1|0", RC}},
      {"OnLocalMoveBackComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalMoveBackComplete(kInfo); },
       {L"L1|pN|old|1|5|50|shared|parentshared|w1|1|0", INFO,
        L"R1|pR2|old|1|7|70|shared|childshared|w3|1|0", RC}},
      {"OnRemoteMoveComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnRemoteMoveComplete(kInfo); },
       {L"L1|pL2|old|1|5|50|shared|parentshared|w1|1|0", LC,
        L"R1|pN|old|1|7|70|shared|childshared|w3|1|0", INFO}},
      {"OnMoveLocalContentComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnMoveLocalContentComplete(L"pX"); },
       {LC, LC, L"R1|pX|old|1|7|70|shared|childshared|w3|1|0", RC}},
      {"OnPutLocalFolderComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnPutLocalFolderComplete(kInfo); },
       {LL, LC, L"R1|pR|old|" + reset + L"|1|0", RC}},
      {"OnLocalFolderSetSizeComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetSizeComplete(L"11", L"111", kInfo); },
       {LL, L"L1|pL2|new|0|11|111|public|toplevelshared|w2|1|1",
        L"R1|pR|old|1|11|111|shared|childshared|w3|1|0",
        L"R1|pR2|srv|1|11|111|public|parentshared|w4|0|0"}},
      {"OnLocalFolderSetReadOnlyComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetReadOnlyComplete(false, kInfo); },
       {LL, LC, L"R1|pR|old|0|7|70|shared|childshared|w3|1|0",
        L"R1|pR2|srv|0|8|80|public|parentshared|w4|0|0"}},
      {"OnLocalFolderSetTypeComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetTypeComplete(L"private", L"w9", kInfo); },
       {LL, L"L1|pL2|new|0|6|60|private|toplevelshared|w9|1|1",
        L"R1|pR|old|1|7|70|private|childshared|w9|1|0",
        L"R1|pR2|srv|1|8|80|private|parentshared|w9|0|0"}},
      {"OnLocalFolderSetShareComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetShareComplete(L"notshared", L"w9", kInfo); },
       {LL, L"L1|pL2|new|0|6|60|public|notshared|w9|1|1",
        L"R1|pR|old|1|7|70|shared|notshared|w9|1|0", L"R1|pR2|srv|1|8|80|public|notshared|w9|0|0"}},
      {"OnCoerseFolderToSelectiveSyncComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnCoerseFolderToSelectiveSyncComplete(kInfo); },
       {L"L1|pL|old|1|5|50|shared|parentshared|w1|0|1",
        L"L1|pL2|new|0|6|60|public|toplevelshared|w2|0|1", RL, RC}},
      {"OnCoerseLocalFolderComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnCoerseLocalFolderComplete(kInfo); },
       {LL, L"L1|pL2|new|0|6|60|public|toplevelshared|w2|0|1", RL, RC}},
      {"OnRemoveLocalFolderComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnRemoveLocalFolderComplete(kInfo); },
       {L"L1|pL|old|1|5|50|shared|parentshared|w1|0|0",
        L"L1|pL2|new|0|6|60|public|toplevelshared|w2|0|0", RL, RC}},
      {"OnLocalFolderCommitComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalFolderCommitComplete(kInfo); },
       {LL, L"L1|pL2|new|0|6|60|public|toplevelshared|w2|1|0", RL, RC}},
      {"OnSetLocalContentFolderSyncableComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnSetLocalContentFolderSyncableComplete(); },
       {L"-", L"-", L"-", L"-"}},
      {"OnLocalFolderRemoveComplete",
       kAll,
       [](SynchronizedFolder& f) { f.OnLocalFolderRemoveComplete(); },
       {L"-", L"-", L"-", L"-"}},
      // Selection and metadata updates skip the states that are absent.
      {"set size, local current only",
       kLCur,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetSizeComplete(L"11", L"111", kInfo); },
       {L"-", L"L1|pL2|new|0|11|111|public|toplevelshared|w2|1|1", L"-", L"-"}},
      {"set read-only, remote last only",
       kR,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetReadOnlyComplete(false, kInfo); },
       {L"-", L"-", L"R1|pR|old|0|7|70|shared|childshared|w3|1|0", L"-"}},
      {"set type, nothing present",
       0,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetTypeComplete(L"private", L"w9", kInfo); },
       {L"-", L"-", L"-", L"-"}},
      {"set share, server side only",
       kR | kRCur,
       [](SynchronizedFolder& f) { f.OnLocalFolderSetShareComplete(L"notshared", L"w9", kInfo); },
       {L"-", L"-", L"R1|pR|old|1|7|70|shared|notshared|w9|1|0",
        L"R1|pR2|srv|1|8|80|public|notshared|w9|0|0"}},
      {"coerce to selective sync, local last only",
       kL | kR | kRCur,
       [](SynchronizedFolder& f) { f.OnCoerseFolderToSelectiveSyncComplete(kInfo); },
       {L"L1|pL|old|1|5|50|shared|parentshared|w1|0|1", L"-", RL, RC}},
      {"coerce local folder, no local current",
       kL | kR,
       [](SynchronizedFolder& f) { f.OnCoerseLocalFolderComplete(kInfo); },
       {LL, L"-", RL, L"-"}},
      {"remove, server side only",
       kR | kRCur,
       [](SynchronizedFolder& f) { f.OnRemoveLocalFolderComplete(kInfo); },
       {L"-", L"-", RL, RC}},
      {"commit, local current only",
       kLCur,
       [](SynchronizedFolder& f) { f.OnLocalFolderCommitComplete(kInfo); },
       {L"-", L"L1|pL2|new|0|6|60|public|toplevelshared|w2|1|0", L"-", L"-"}},
  };
  // Each row gets its own record, so no state carries over from one operation to the next.
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SynchronizedFolder record = Record(c.present);
    c.operation(record);
    // Compares all four states, so a row also fails when its operation writes to a side it should
    // not touch.
    EXPECT_EQ(c.expected, StatesOf(record));
  }
}

// The remote side of a folder kept as local content is a placeholder that
// only this disk knows: a fresh ID every time, under the given parent.
TEST(SynchronizedFolderTest, SettingLocalContentGivesTheRemoteSideAFreshID) {
  // Keeps the IDs of both rounds, so they can be compared after their records are gone.
  std::vector<std::wstring> ids;
  // Two rounds with equal input, to show that the ID is new each time and does not depend on the
  // folder or the parent.
  for (int i = 0; i < 2; ++i) {
    SynchronizedFolder record = Record();
    record.OnFolderSetLocalContentComplete(kInfo, L"pX");
    const FolderInformation* remoteLast = record.RemoteCheckpoint.GetLastFolder();
    const FolderInformation* remoteCurrent = record.RemoteCheckpoint.GetCurrentFolder();
    // ASSERT leaves the test at once when a state is missing, so the reads below never go through
    // a null pointer, and both IDs exist when the loop is done.
    ASSERT_NE(nullptr, remoteLast);
    ASSERT_NE(nullptr, remoteCurrent);
    const std::wstring id = remoteLast->GetFolderID();
    EXPECT_EQ(36u, id.size());
    // The new ID must not be that of the folder passed in, which still names the local side.
    EXPECT_NE(L"N1", id);
    ids.push_back(id);
    // What follows the ID in both remote states: the parent from the second argument, pX and not
    // pN, and all other values from kInfo.
    const std::wstring rest = L"|pX|info|0|9|90|shared|toplevelshared|w5|0|1";
    // One ID is expected in both remote states. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ((FolderStates{INFO, INFO, id + rest, id + rest}), StatesOf(record));
  }
  EXPECT_NE(ids[0], ids[1]);
}

// These operations copy a field or a whole state from somewhere, so they cannot skip an absent one
// as the metadata updates do. They throw before changing anything.
TEST(SynchronizedFolderTest, UpdatesThatCopyAMissingStateThrowAndChangeNothing) {
  struct Case {
    const char* name;
    unsigned present;
    FolderOperation operation;
  };
  // Each row takes one state out of the full set. A local create needs remote current to build
  // remote last from, and a remote create needs local current to build local last from.
  const Case cases[] = {
      {"local create without remote current", kAll & ~kRCur,
       [](SynchronizedFolder& f) { f.OnLocalCreateComplete(L"x", kInfo); }},
      {"remote create without local current", kAll & ~kLCur,
       [](SynchronizedFolder& f) { f.OnRemoteCreateComplete(L"x", kInfo); }},
      {"local rename without local last", kAll & ~kL,
       [](SynchronizedFolder& f) { f.OnLocalRenameComplete(L"x", kInfo); }},
      {"local rename without remote current", kAll & ~kRCur,
       [](SynchronizedFolder& f) { f.OnLocalRenameComplete(L"x", kInfo); }},
      {"remote rename without local current", kAll & ~kLCur,
       [](SynchronizedFolder& f) { f.OnRemoteRenameComplete(L"x", kInfo); }},
      {"remote rename without remote last", kAll & ~kR,
       [](SynchronizedFolder& f) { f.OnRemoteRenameComplete(L"x", kInfo); }},
      {"local move without remote last", kAll & ~kR,
       [](SynchronizedFolder& f) { f.OnLocalMoveComplete(kInfo); }},
      {"remote move without local last", kAll & ~kL,
       [](SynchronizedFolder& f) { f.OnRemoteMoveComplete(kInfo); }},
      {"local-content move without local current", kAll & ~kLCur,
       [](SynchronizedFolder& f) { f.OnMoveLocalContentComplete(L"pX"); }},
      {"put without remote last", kAll & ~kR,
       [](SynchronizedFolder& f) { f.OnPutLocalFolderComplete(kInfo); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynchronizedFolder record = Record(c.present);
    // The missing state is already gone here, so the comparison is about what the operation did.
    const FolderStates before = StatesOf(record);
    EXPECT_THROW(c.operation(record), ZEV::ApplicationException);
    // Shows that the gap is found before the first write. A local rename without remote current
    // must not already have put "x" into local last.
    EXPECT_EQ(before, StatesOf(record));
  }
}

// After a create the one side carries the server's metadata and the other
// the reset values, so the next decision sees a metadata change.
TEST(SynchronizedFolderTest, AfterACreateTheServerMetadataReadsAsChanged) {
  // A remote create needs only the local current state and a local create only the remote current
  // one, so these are the smallest records the two accept.
  SynchronizedFolder remoteCreated = Record(kLCur);
  remoteCreated.OnRemoteCreateComplete(L"made", kInfo);
  SynchronizedFolder localCreated = Record(kRCur);
  localCreated.OnLocalCreateComplete(L"made", kInfo);
  for (const SynchronizedFolder* record : {&remoteCreated, &localCreated}) {
    // After the remote create, remote last has size 9, type shared and flag toplevelshared from
    // kInfo, against 0, private and notshared in remote current. After the local create the reset
    // values are in remote last, against 8, public and parentshared from kRC. Either way all three
    // differ.
    EXPECT_TRUE(record->RemoteCheckpoint.HasSizeChanged());
    EXPECT_TRUE(record->RemoteCheckpoint.HasTypeChanged());
    EXPECT_TRUE(record->RemoteCheckpoint.HasShareFlagChanged());
  }
  // kRC is read-only, kInfo is not.
  EXPECT_FALSE(remoteCreated.RemoteCheckpoint.HasReadOnlyChanged());
  // The reset sets read-only to 0. Against kInfo, which is 0 too, this is no change, but against
  // kRC it is one.
  EXPECT_TRUE(localCreated.RemoteCheckpoint.HasReadOnlyChanged());
}

TEST(SynchronizedFolderTest, PrintedForms) {
  const SynchronizedFolder fresh;
  SynchronizedFolder full = Record();
  full.SyncActions = ZEV::FSA_RenameRemoteFolder;
  // The expected texts are put together from what each state prints for itself, so these rows
  // check the framing and the choice of state, not the format of a single folder.
  const std::wstring lcLog = kLC.LogInfo();
  const std::wstring rcLog = kRC.LogInfo();
  struct Case {
    const char* name;
    std::wstring actual;
    std::wstring expected;
  };
  // The action text of a folder has no space in front, unlike that of a file, so it follows the
  // last state directly in LogSyncActions. The space before it in the fresh case belongs to
  // "UNKNOWN ". Bits without a name print nothing and leave the brackets empty.
  const Case cases[] = {
      {"fresh LogInfo", fresh.LogInfo(), L" Local UNKNOWN Remote UNKNOWN "},
      {"LogInfo shows current states", full.LogInfo(), L" Local" + lcLog + L" Remote" + rcLog},
      {"LogInfo falls back to last states", Record(kL | kR).LogInfo(),
       L" Local" + kLL.LogInfo() + L" Remote" + kRL.LogInfo()},
      {"no actions", SynchronizedFolder::GetSyncActionsStr(0),
       L"SyncActions=[FSA_TakeNoFolderAction ]"},
      {"increasing bit order",
       SynchronizedFolder::GetSyncActionsStr(ZEV::FSA_CorrelateFolders | ZEV::FSA_MoveLocalFolder),
       L"SyncActions=[FSA_MoveLocalFolder FSA_CorrelateFolders ]"},
      {"unlisted bits only",
       SynchronizedFolder::GetSyncActionsStr(0x100000ull | 0x40000000ull | 0x100000000ull),
       L"SyncActions=[]"},
      {"fresh LogSyncActions", fresh.LogSyncActions(),
       L" Local UNKNOWN Remote UNKNOWN SyncActions=[FSA_TakeNoFolderAction ]"},
      {"LogSyncActions", full.LogSyncActions(),
       L" Local" + lcLog + L" Remote" + rcLog + L"SyncActions=[FSA_RenameRemoteFolder ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.actual);
  }
}

TEST(SynchronizedFolderTest, EveryActionBitPrintsItsName) {
  // Has to stay in ascending bit order, because the names are joined in the order of the table and
  // compared with one combined text. The bits run from 0 to 19 without a gap, and the last entry
  // is bit 31.
  const std::pair<std::uint64_t, const wchar_t*> names[] = {
      {0x1, L"FSA_CreateLocalFolder"},
      {0x2, L"FSA_CreateRemoteFolder"},
      {0x4, L"FSA_DeleteLocalFolder"},
      {0x8, L"FSA_DeleteRemoteFolder"},
      {0x10, L"FSA_MoveLocalFolder"},
      {0x20, L"FSA_MoveRemoteFolder"},
      {0x40, L"FSA_RenameLocalFolder"},
      {0x80, L"FSA_RenameRemoteFolder"},
      {0x100, L"FSA_LocalFolderMetaChange"},
      {0x200, L"FSA_SelectiveSyncCreate"},
      {0x400, L"FSA_SelectiveSyncDelete"},
      {0x800, L"FSA_SelectiveSyncCreateCommit"},
      {0x1000, L"FSA_SelectiveSyncSetFolderParent"},
      {0x2000, L"FSA_SelectiveSyncCoersion"},
      {0x4000, L"FSA_MoveReadOnlyFolderBack"},
      {0x8000, L"FSA_SetFolderLocalContent"},
      {0x10000, L"FSA_SetFolderSyncable"},
      {0x20000, L"FSA_RemoveLocalContentFolder"},
      {0x40000, L"FSA_MoveLocalContentFolder"},
      {0x80000, L"FSA_SelectiveSyncSetNewFolder"},
      {0x80000000, L"FSA_CorrelateFolders"},
  };
  std::uint64_t all = 0;
  std::wstring allNames;
  for (const auto& entry : names) {
    // Tests each bit alone first, so a wrong name is reported by its own entry before the combined
    // text fails.
    EXPECT_EQ(L"SyncActions=[" + std::wstring(entry.second) + L" ]",
              SynchronizedFolder::GetSyncActionsStr(entry.first));
    // Collects exactly the bits of the table, 0x800FFFFF in all, so the combined call below has no
    // unnamed bit in it.
    all |= entry.first;
    allNames += std::wstring(entry.second) + L" ";
  }
  EXPECT_EQ(L"SyncActions=[" + allNames + L"]", SynchronizedFolder::GetSyncActionsStr(all));
}

TEST(SynchronizedFolderTest, TheDumpHasSixLinesAfterALineEnd) {
  // One state on each side and the other missing, so the dump shows both a printed state and NULL
  // for local and for remote.
  auto record = boost::make_shared<SynchronizedFolder>(Record(kLCur | kR));
  record->SyncActions = ZEV::FSA_DeleteRemoteFolder;
  std::wostringstream out;
  out << record;
  // The expected lines stream the constants, while the record streams its own states. They agree
  // only if a folder pointer prints the contents and not the address.
  std::wostringstream lc;
  std::wostringstream rl;
  lc << &kLC;
  rl << &kRL;
  // The last line has a tab but no space before the action text, because that text does not bring
  // a space with it. The other five have one after the tab.
  EXPECT_EQ(L"\n\t SyncFolder: " + record->LogInfo() + L"\n\t LocalCurrent: " + lc.str() +
                L"\n\t LocalLast: NULL \n\t RemoteCurrent: NULL \n\t RemoteLast: " + rl.str() +
                L"\n\tSyncActions=[FSA_DeleteRemoteFolder ]\n",
            out.str());
}

TEST(SynchronizedFolderTest, IsSameFolder) {
  // Local and remote current IDs; "" leaves the state absent.
  auto make = [](const wchar_t* local, const wchar_t* remote) {
    SynchronizedFolder record;
    // Tests the first character, which is zero for L"". The arguments are dereferenced, so an
    // absent side must be passed as L"" and not as nullptr.
    if (*local) {
      const FolderInformation f = Plain(local);
      record.LocalCheckpoint.SetCurrentFolder(&f);
    }
    if (*remote) {
      const FolderInformation f = Plain(remote);
      record.RemoteCheckpoint.SetCurrentFolder(&f);
    }
    return record;
  };
  struct Row {
    const char* name;
    const wchar_t* aLocal;
    const wchar_t* aRemote;
    const wchar_t* bLocal;
    const wchar_t* bRemote;
    bool expected;
  };
  // Local IDs win when both records have one; otherwise the remote IDs are compared. An ID is not
  // compared across sides: L1 as a local ID and L1 as a remote ID do not make the records the
  // same.
  const Row rows[] = {
      {"same local IDs decide though the remote IDs differ", L"L1", L"R1", L"L1", L"R2", true},
      {"different local IDs decide though the remote IDs match", L"L1", L"R1", L"L2", L"R1", false},
      {"one without local side: remote IDs decide", L"", L"R1", L"L1", L"R1", true},
      {"remote IDs differ", L"", L"R1", L"L1", L"R2", false},
      {"one-sided records on opposite sides", L"L1", L"", L"", L"L1", false},
      {"both empty", L"", L"", L"", L"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.expected, make(r.aLocal, r.aRemote).IsSameFolder(make(r.bLocal, r.bRemote)));
    // The same question with the records exchanged, because the side without a local state may be
    // either of them.
    EXPECT_EQ(r.expected, make(r.bLocal, r.bRemote).IsSameFolder(make(r.aLocal, r.aRemote)));
  }
  // Last states never count.
  SynchronizedFolder lastOnly;
  const FolderInformation f = Plain(L"L1");
  // With no current state there is nothing to compare by, so such a record is not even the same
  // folder as itself.
  lastOnly.LocalCheckpoint.SetLastFolder(&f);
  EXPECT_FALSE(lastOnly.IsSameFolder(lastOnly));
}

TEST(SynchronizedFolderTest, IsSharedReadOnlyAndName) {
  struct Row {
    const char* name;
    const wchar_t* localFlag;  // nullptr: no local current
    const wchar_t* remoteFlag;
    bool expected;
  };
  // In the rows with a local flag, the remote flag would give the opposite answer, so reading the
  // wrong side fails the row. A folder marked childshared does not count as shared itself.
  const Row rows[] = {
      {"notshared", L"notshared", L"toplevelshared", false},
      {"parentshared", L"parentshared", L"notshared", true},
      {"childshared", L"childshared", L"toplevelshared", false},
      {"toplevelshared", L"toplevelshared", L"notshared", true},
      {"no local side, server shared", nullptr, L"toplevelshared", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SynchronizedFolder record;
    FolderInformation remote = Plain(L"R");
    remote.SetExtendedProperty(L"SHAREDFLAGS", r.remoteFlag);
    record.RemoteCheckpoint.SetCurrentFolder(&remote);
    FolderInformation local = Plain(L"L");
    if (r.localFlag != nullptr) {
      local.SetExtendedProperty(L"SHAREDFLAGS", r.localFlag);
      record.LocalCheckpoint.SetCurrentFolder(&local);
    } else {
      // Without local current, local last gets a flag that would count as shared. The expected
      // result is false, so neither the last state nor the server's flag may stand in for it.
      local.SetExtendedProperty(L"SHAREDFLAGS", L"parentshared");
      record.LocalCheckpoint.SetLastFolder(&local);
    }
    EXPECT_EQ(r.expected, record.IsShared());
  }

  // Read-only is the server's current state alone.
  EXPECT_TRUE(Record(kRCur).IsReadOnly());
  // Three states are present and two of them are read-only, yet the answer is false because remote
  // current is missing.
  EXPECT_FALSE(Record(kL | kLCur | kR).IsReadOnly());  // kLL and kRL are read-only
  EXPECT_FALSE(Record(kAll & ~kRCur).IsReadOnly());

  // The name of the first present state: local current, local last, remote
  // current, remote last.
  EXPECT_EQ(L"new", Record(kAll).GetFolderName());
  // Local last comes before remote current: the name is "old" from kLL although "srv" is there as
  // well.
  EXPECT_EQ(L"old", Record(kL | kRCur).GetFolderName());
  EXPECT_EQ(L"srv", Record(kR | kRCur).GetFolderName());
  // Both last states are named "old", but only the remote one exists in this record.
  EXPECT_EQ(L"old", Record(kR).GetFolderName());
  // A record without states has an empty name and does not throw.
  EXPECT_EQ(L"", Record(0).GetFolderName());
}

// A plain folder that differs from others of its kind only by ID and by this flag.
FolderInformation LocalContent(const wchar_t* id, bool localContent) {
  FolderInformation folder = Plain(id);
  folder.SetLocalContent(localContent);
  return folder;
}

TEST(SynchronizedFolderTest, IsLocalContentReadsTheLocalCurrentElseLastState) {
  struct Row {
    const char* name;
    int current;  // -1 absent, else the flag
    int last;
    bool expected;
  };
  // The last state is asked only when there is no current one: a clear flag in local current
  // outweighs a set flag in local last.
  const Row rows[] = {
      {"current set", 1, 0, true},     {"current clear, last set", 0, 1, false},
      {"last only, set", -1, 1, true}, {"last only, clear", -1, 0, false},
      {"neither", -1, -1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SynchronizedFolder record;
    // Flagged in every row, so an implementation that looked at the remote side would fail the
    // rows that expect false, above all the one with no local state.
    const FolderInformation remote = LocalContent(L"R", true);
    record.RemoteCheckpoint.SetCurrentFolder(&remote);
    if (r.current >= 0) {
      const FolderInformation f = LocalContent(L"L", r.current == 1);
      record.LocalCheckpoint.SetCurrentFolder(&f);
    }
    if (r.last >= 0) {
      const FolderInformation f = LocalContent(L"L", r.last == 1);
      record.LocalCheckpoint.SetLastFolder(&f);
    }
    EXPECT_EQ(r.expected, record.IsLocalContent());
  }
}

// Has just a local current state, which is enough for IsLocalContent, and no files or subfolders.
// Callers add these to build a tree.
FolderPtr LocalContentFolder(bool localContent) {
  auto record = boost::make_shared<SynchronizedFolder>();
  const FolderInformation f = LocalContent(L"L", localContent);
  record->LocalCheckpoint.SetCurrentFolder(&f);
  return record;
}

// The counterpart for files. The flag is on the local current state, the first place a file record
// looks for it.
boost::shared_ptr<ZEV::SynchronizedFile> LocalContentFile(bool localContent) {
  auto file = boost::make_shared<ZEV::SynchronizedFile>();
  ZEV::FileInformation info;
  info.SetFileID(L"F");
  info.SetLocalContent(localContent);
  file->Local.SetCurrentFile(&info);
  return file;
}

// A child that counts how often it is asked whether it is local content.
struct CountingFolder : SynchronizedFolder {
  // Counts the call and then answers as the base class does. The search reaches this version
  // through a pointer to the base, because the method is virtual.
  bool IsLocalContent() const override {
    ++asked;
    return SynchronizedFolder::IsLocalContent();
  }
  // Mutable because the method that counts is const.
  mutable int asked = 0;
};

TEST(SynchronizedFolderTest, ContainsLocalContent) {
  struct Row {
    const char* name;
    std::function<FolderPtr()> build;
    bool expected;
  };
  // Each tree is built by a function, so it exists only while its own row runs. The flag of the
  // folder that is asked does not count, only what lies below it, as the last row shows.
  const Row rows[] = {
      {"empty", [] { return LocalContentFolder(false); }, false},
      {"a local-content file",
       [] {
         auto f = LocalContentFolder(false);
         // The flagged file comes second, so a search that looked only at the first would miss it.
         f->Files = {LocalContentFile(false), LocalContentFile(true)};
         return f;
       },
       true},
      {"ordinary files and folders",
       [] {
         auto f = LocalContentFolder(false);
         f->Files = {LocalContentFile(false)};
         f->Subfolders = {LocalContentFolder(false), LocalContentFolder(false)};
         return f;
       },
       false},
      {"a local-content child",
       [] {
         auto f = LocalContentFolder(false);
         // Again the second entry is the flagged one, here among the subfolders.
         f->Subfolders = {LocalContentFolder(false), LocalContentFolder(true)};
         return f;
       },
       true},
      {"a local-content file two levels down",
       [] {
         auto f = LocalContentFolder(false);
         auto child = LocalContentFolder(false);
         auto grandchild = LocalContentFolder(false);
         // The folders on the way down are not flagged themselves, so the file is found only if
         // the search goes through the files of each level.
         grandchild->Files = {LocalContentFile(true)};
         child->Subfolders = {grandchild};
         f->Subfolders = {child};
         return f;
       },
       true},
      {"the record itself only", [] { return LocalContentFolder(true); }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.expected, r.build()->ContainsLocalContent());
  }

  // Files come first: a hit among them ends the search before any child is
  // asked; without one, every child is asked once.
  auto parent = LocalContentFolder(false);
  // Has no states, so it answers false and does not end the search itself. The count starts at
  // zero and is not reset between the two calls below.
  auto child = boost::make_shared<CountingFolder>();
  parent->Subfolders = {child};
  parent->Files = {LocalContentFile(true)};
  EXPECT_TRUE(parent->ContainsLocalContent());
  // The flagged file has already settled the answer, so the child is never asked.
  EXPECT_EQ(0, child->asked);
  parent->Files = {LocalContentFile(false)};
  EXPECT_FALSE(parent->ContainsLocalContent());
  // One call in total, which also shows that the child is not asked a second time when the search
  // descends into it.
  EXPECT_EQ(1, child->asked);
}

// Two folders that swapped places hold each other in a pass's tree.
TEST(SynchronizedFolderTest, ContainsLocalContentEndsOnRecordsThatHoldEachOther) {
  auto a = LocalContentFolder(false);
  auto b = LocalContentFolder(false);
  // From here on the two own each other through shared pointers, and a plain recursion would go
  // from a to b and back without end.
  a->Subfolders = {b};
  b->Subfolders = {a};
  // Asked from both ends, since the search has to stop wherever in the circle it begins.
  EXPECT_FALSE(a->ContainsLocalContent());
  EXPECT_FALSE(b->ContainsLocalContent());
  b->Files = {LocalContentFile(true)};
  // From a the file is found one level down, from b directly. Stopping at known records must not
  // stop the search too early.
  EXPECT_TRUE(a->ContainsLocalContent());
  EXPECT_TRUE(b->ContainsLocalContent());
  // The cycle is broken again so the records can be freed.
  a->Subfolders.clear();
}

TEST(SynchronizedFolderTest, CheckForLocalContent) {
  struct Row {
    const char* name;
    int localCurrent;  // -1 absent, else the local-content flag
    int localLast;
    bool remoteLast;
    bool remoteCurrentCopiesLast;
  };
  // The remote last state is copied into remote current only if it exists and the local side is
  // local content. That is read from local current, or from local last when there is no current,
  // so a clear current flag prevents the copy even if the last one is set.
  const Row rows[] = {
      {"local content, remote last", 1, -1, true, true},
      {"local content, no remote last", 1, -1, false, false},
      {"current not local content though last is", 0, 1, true, false},
      {"local side gone, last local content", -1, 1, true, true},
      {"local side gone, last not local content", -1, 0, true, false},
      {"local side gone, no remote last", -1, 1, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SynchronizedFolder record;
    if (r.localCurrent >= 0) {
      const FolderInformation f = LocalContent(L"L", r.localCurrent == 1);
      record.LocalCheckpoint.SetCurrentFolder(&f);
    }
    if (r.localLast >= 0) {
      const FolderInformation f = LocalContent(L"L", r.localLast == 1);
      record.LocalCheckpoint.SetLastFolder(&f);
    }
    if (r.remoteLast) {
      // Nothing here sets remote current, so RL found there afterwards can only be the copy made
      // by the call.
      record.RemoteCheckpoint.SetLastFolder(&kRL);
    }
    record.CheckForLocalContent();
    // Without the copy the remote side stays absent and the folder is
    // decided as deleted on the server.
    EXPECT_EQ(r.remoteCurrentCopiesLast ? RL : L"-",
              Describe(record.RemoteCheckpoint.GetCurrentFolder()));
    // Remote last is the source of the copy and has to come out unchanged, or remain absent if it
    // was.
    EXPECT_EQ(r.remoteLast ? RL : L"-", Describe(record.RemoteCheckpoint.GetLastFolder()));
  }
}

// Clear empties the four states, the actions, ContainsChanges and the subfolders. Files and the
// flags for root, success and failed creation stay, so code that uses a cleared record again must
// set these itself.
TEST(SynchronizedFolderTest, ClearKeepsFilesAndOutcomeFlags) {
  SynchronizedFolder record = Record();
  record.SyncActions = ZEV::FSA_CreateLocalFolder;
  // This and the flags below are all set to the opposite of what a fresh record has, so a value
  // that is kept can be told from one that is reset.
  record.ContainsChanges = true;
  record.IsRootFolder = true;
  record.SyncSucceeded = false;
  record.CreateFailed = true;
  record.Subfolders = {LocalContentFolder(false)};
  const auto file = LocalContentFile(false);
  record.Files = {file};
  EXPECT_FALSE(record.IsClear());

  record.Clear();
  EXPECT_TRUE(record.IsClear());
  EXPECT_EQ((FolderStates{L"-", L"-", L"-", L"-"}), StatesOf(record));
  EXPECT_EQ(0u, record.SyncActions);
  EXPECT_FALSE(record.ContainsChanges);
  EXPECT_TRUE(record.Subfolders.empty());
  ASSERT_EQ(1u, record.Files.size());
  // The very same file object is still there, not a copy of it.
  EXPECT_EQ(file, record.Files[0]);
  EXPECT_TRUE(record.IsRootFolder);
  EXPECT_FALSE(record.SyncSucceeded);
  EXPECT_TRUE(record.CreateFailed);
}

// The starting values that code may rely on without setting them.
TEST(SynchronizedFolderTest, AFreshRecord) {
  const SynchronizedFolder record;
  EXPECT_TRUE(record.IsClear());
  EXPECT_FALSE(record.IsRootFolder);
  EXPECT_EQ(0u, record.SyncActions);
  EXPECT_FALSE(record.ContainsChanges);
  // Success is assumed from the start, so a record stays successful unless something sets this to
  // false.
  EXPECT_TRUE(record.SyncSucceeded);
  EXPECT_FALSE(record.CreateFailed);
  EXPECT_TRUE(record.Subfolders.empty());
  EXPECT_TRUE(record.Files.empty());
}

}  // namespace
