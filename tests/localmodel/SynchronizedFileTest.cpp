/*
 * Drives a record of one file through its completion operations and checks what is left in its
 * four states: last and current, on the local and on the remote side. The record comes from
 * FullRecord, an optional setup removes or changes a state, and one operation runs. StatesOf then
 * flattens the record through Describe into texts that are compared as a whole, so a change to a
 * state the operation should leave alone shows up too. The later tests use the same starting
 * record for action names, name lookup, copying and log text, while identity is tested on small
 * records built on the spot.
 */
#include "localmodel/records/SynchronizedFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "foundation/Exceptions.h"

namespace {

using ZEV::FileInformation;
using ZEV::SynchronizedFile;

// Sets only the three fields the tests tell files apart by. ESIGN stays at its default, which the
// expected texts show as "0", and the local-content flag is left alone, so a test that needs it
// must set it itself.
FileInformation File(const wchar_t* id, const wchar_t* folder, const wchar_t* name) {
  FileInformation file;
  file.SetFileID(id);
  file.SetFolderID(folder);
  file.SetFileName(name);
  return file;
}

// "id|folder|name|esign", or "-" for an absent state.
std::wstring Describe(const FileInformation* file) {
  // An absent state reads as "-". A present one has three bars in its text, so the two cannot be
  // mistaken for each other.
  if (file == nullptr) {
    return L"-";
  }
  // ESIGN is part of the text so that the capabilities rows can see it change from 0 to 1. The
  // local-content flag is not, so tests that care about it have to ask IsLocalContent as well.
  return file->GetFileID() + L"|" + file->GetFolderID() + L"|" + file->GetFileName() + L"|" +
         file->GetExtendedProperty(L"ESIGN");
}

// Filled by position in StatesOf and in every expected value, so the order local last, local
// current, remote last, remote current must stay the same in all of them. With two members swapped
// here, the code would still compile.
struct States {
  std::wstring localLast, localCurrent, remoteLast, remoteCurrent;
  bool operator==(const States& o) const {
    return localLast == o.localLast && localCurrent == o.localCurrent &&
           remoteLast == o.remoteLast && remoteCurrent == o.remoteCurrent;
  }
};

// Lets gtest print the four texts when a comparison fails. The members are wide strings and the
// stream is narrow, so each goes through PrintToString first.
std::ostream& operator<<(std::ostream& out, const States& s) {
  return out << ::testing::PrintToString(s.localLast) << " "
             << ::testing::PrintToString(s.localCurrent) << " "
             << ::testing::PrintToString(s.remoteLast) << " "
             << ::testing::PrintToString(s.remoteCurrent);
}

// The result is text and holds no pointers into the record, so it can be taken before an operation
// and compared after the record has replaced its states.
States StatesOf(const SynchronizedFile& file) {
  return {Describe(file.Local.GetLastFile()), Describe(file.Local.GetCurrentFile()),
          Describe(file.Remote.GetLastFile()), Describe(file.Remote.GetCurrentFile())};
}

// All four states present and told apart by folder and name.
SynchronizedFile FullRecord() {
  // Both states of a side share the ID, as one file does over time, while folder and name differ
  // between last and current. The name "old.txt" stands in both last states, so there only the ID
  // and folder tell which side a value came from.
  SynchronizedFile record;
  const FileInformation localLast = File(L"L1", L"fL", L"old.txt");
  const FileInformation localCurrent = File(L"L1", L"fL2", L"new.txt");
  const FileInformation remoteLast = File(L"R1", L"fR", L"old.txt");
  const FileInformation remoteCurrent = File(L"R1", L"fR2", L"srv.txt");
  // The setters get addresses of locals that end with this function, yet the record is read after
  // it returns. The helper therefore depends on the record keeping its own copies.
  record.Local.SetLastFile(&localLast);
  record.Local.SetCurrentFile(&localCurrent);
  record.Remote.SetLastFile(&remoteLast);
  record.Remote.SetCurrentFile(&remoteCurrent);
  // A value other than zero, so that a test can tell actions that were kept from actions that were
  // cleared.
  record.SyncActions = ZEV::FSA_UploadModifiedFile;
  return record;
}

// FullRecord as StatesOf describes it, for rows where the operation must change none of the four
// texts. The two have to be edited together.
const States kFull{L"L1|fL|old.txt|0", L"L1|fL2|new.txt|0", L"R1|fR|old.txt|0",
                   L"R1|fR2|srv.txt|0"};

using Prepare = std::function<void(SynchronizedFile&)>;
using Operation = std::function<void(SynchronizedFile&)>;

// Takes away the remote last state alone: the remote current state R1|fR2|srv.txt stays, as for a
// file that has no earlier remote checkpoint.
const Prepare kNoRemoteLast = [](SynchronizedFile& f) { f.Remote.SetLastFile(nullptr); };
// Takes away both remote states, so an operation finds nothing on that side to carry over.
const Prepare kNoRemote = [](SynchronizedFile& f) { f.Remote.Clear(); };
// Copies the current state, sets the flag on the copy and stores it back. The text from Describe
// stays the same, so only the flag can make an operation behave differently afterwards.
const Prepare kLocalContent = [](SynchronizedFile& f) {
  FileInformation local = *f.Local.GetCurrentFile();
  local.SetLocalContent(true);
  f.Local.SetCurrentFile(&local);
};

// One row of the completion table. A setup given as nullptr becomes an empty function and means
// that the full record is used as it is.
struct CompletionCase {
  const char* name;
  Prepare setup;
  Operation operation;
  States expected;
};

// In general the last state takes what was asked for and the current state what was reported back.
// In the upload row "local.txt" goes into the remote last state and "server.txt" into the remote
// current one, so a name the server changed remains visible as a difference. The last state keeps
// its earlier folder fR; without remote states it takes fS from the server's answer.
TEST(SynchronizedFileTest, CompletionOperationsMoveTheCheckpoints) {
  // The IDs and folders of these two occur nowhere in FullRecord, so each part of an expected text
  // shows whether it came from the argument or from the record.
  const FileInformation server = File(L"R9", L"fS", L"server.txt");
  const FileInformation downloaded = File(L"L9", L"fD", L"disk.txt");
  // Some lambdas capture by reference, which is sound because the files they use are declared
  // before the table and outlive it.
  const CompletionCase cases[] = {
      {"remove", nullptr, [](SynchronizedFile& f) { f.OnRemoveFileComplete(); }, kFull},
      {"set local content syncable",
       nullptr,
       [](SynchronizedFile& f) { f.OnSetLocalContentFileSyncableComplete(); },
       {L"-", L"-", L"-", L"-"}},
      {"upload keeps earlier remote folder",
       nullptr,
       [&](SynchronizedFile& f) { f.OnUploadComplete(L"local.txt", server); },
       {L"L1|fL2|new.txt|0", L"L1|fL2|new.txt|0", L"R9|fR|local.txt|0", L"R9|fS|server.txt|0"}},
      {"upload of a new file",
       kNoRemote,
       [&](SynchronizedFile& f) { f.OnUploadComplete(L"local.txt", server); },
       {L"L1|fL2|new.txt|0", L"L1|fL2|new.txt|0", L"R9|fS|local.txt|0", L"R9|fS|server.txt|0"}},
      {"move local content",
       nullptr,
       [](SynchronizedFile& f) { f.OnMoveLocalContentComplete(L"fX"); },
       {L"L1|fL2|new.txt|0", L"L1|fL2|new.txt|0", L"R1|fX|old.txt|0", L"R1|fR2|srv.txt|0"}},
      {"download",
       nullptr,
       [&](SynchronizedFile& f) { f.OnDownloadComplete(L"server.txt", downloaded); },
       {L"L9|fD|server.txt|0", L"L9|fD|disk.txt|0", L"R1|fR2|srv.txt|0", L"R1|fR2|srv.txt|0"}},
      {"redownload",
       nullptr,
       [&](SynchronizedFile& f) { f.OnRedownloadComplete(L"server.txt", downloaded); },
       {L"L9|fD|server.txt|0", L"L9|fD|disk.txt|0", L"R1|fR2|srv.txt|0", L"R1|fR2|srv.txt|0"}},
      {"check local content: local content",
       kLocalContent,
       [](SynchronizedFile& f) { f.CheckForLocalContent(); },
       {L"L1|fL|old.txt|0", L"L1|fL2|new.txt|0", L"R1|fR|old.txt|0", L"R1|fR|old.txt|0"}},
      {"check local content: ordinary file", nullptr,
       [](SynchronizedFile& f) { f.CheckForLocalContent(); }, kFull},
      {"capabilities",
       nullptr,
       [&](SynchronizedFile& f) { f.OnLocalFileSetCapabilitiesComplete(downloaded, 1); },
       {L"L1|fL|old.txt|0", L"L1|fL2|new.txt|1", L"R1|fR|old.txt|1", L"R1|fR2|srv.txt|1"}},
      {"capabilities without remote states",
       kNoRemote,
       [&](SynchronizedFile& f) { f.OnLocalFileSetCapabilitiesComplete(downloaded, 1); },
       {L"L1|fL|old.txt|0", L"L1|fL2|new.txt|1", L"-", L"-"}},
      {"content correlated keeps the remote name and folder",
       nullptr,
       [](SynchronizedFile& f) { f.OnContentCorrelated(); },
       {L"L1|fL2|new.txt|0", L"L1|fL2|new.txt|0", L"R1|fR|old.txt|0", L"R1|fR2|srv.txt|0"}},
      {"content correlated for a new file",
       kNoRemoteLast,
       [](SynchronizedFile& f) { f.OnContentCorrelated(); },
       {L"L1|fL2|new.txt|0", L"L1|fL2|new.txt|0", L"R1|fR2|srv.txt|0", L"R1|fR2|srv.txt|0"}},
      {"local rename",
       nullptr,
       [](SynchronizedFile& f) {
         // The name asked for and the name reported differ on purpose. Local last becomes
         // fL|renamed.txt and local current fL2|renamed (1).txt, while remote last takes only the
         // name srv.txt from remote current and keeps its own folder fR.
         f.OnLocalRenameComplete(L"renamed.txt", File(L"L1", L"fL2", L"renamed (1).txt"));
       },
       {L"L1|fL|renamed.txt|0", L"L1|fL2|renamed (1).txt|0", L"R1|fR|srv.txt|0",
        L"R1|fR2|srv.txt|0"}},
      {"remote rename",
       nullptr,
       [](SynchronizedFile& f) {
         // The mirror image of the local rename: remote last gets "lname.txt", remote current
         // becomes the passed file, and local last takes the name new.txt from local current but
         // stays in fL.
         f.OnRemoteRenameComplete(L"lname.txt", File(L"R1", L"fR2", L"srv2.txt"));
       },
       {L"L1|fL|new.txt|0", L"L1|fL2|new.txt|0", L"R1|fR|lname.txt|0", L"R1|fR2|srv2.txt|0"}},
      {"local move",
       nullptr,
       [](SynchronizedFile& f) { f.OnLocalMoveComplete(File(L"L1", L"fM", L"new.txt")); },
       {L"L1|fM|old.txt|0", L"L1|fM|new.txt|0", L"R1|fR2|old.txt|0", L"R1|fR2|srv.txt|0"}},
      {"local move back",
       nullptr,
       [](SynchronizedFile& f) { f.OnLocalMoveBackComplete(File(L"L1", L"fM", L"new.txt")); },
       {L"L1|fM|old.txt|0", L"L1|fM|new.txt|0", L"R1|fR2|old.txt|0", L"R1|fR2|srv.txt|0"}},
      {"local set parent",
       nullptr,
       [](SynchronizedFile& f) { f.OnLocalSetParentComplete(File(L"L1", L"fM", L"new.txt")); },
       {L"L1|fM|old.txt|0", L"L1|fM|new.txt|0", L"R1|fR2|old.txt|0", L"R1|fR2|srv.txt|0"}},
      {"remote move",
       nullptr,
       [](SynchronizedFile& f) { f.OnRemoteMoveComplete(File(L"R1", L"fN", L"srv.txt")); },
       {L"L1|fL2|old.txt|0", L"L1|fL2|new.txt|0", L"R1|fN|old.txt|0", L"R1|fN|srv.txt|0"}},
  };
  // Every row starts from a new record, so the rows do not depend on their order.
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    SynchronizedFile record = FullRecord();
    // Calling an empty std::function throws bad_function_call, so rows without a setup must skip
    // the call.
    if (c.setup) {
      c.setup(record);
    }
    c.operation(record);
    EXPECT_EQ(c.expected, StatesOf(record));
  }
}

// A file kept as local content gets a remote side that is made up here: local name and flag, the
// given folder, and an ID that no argument supplied.
TEST(SynchronizedFileTest, SetLocalContentGivesBothRemoteStatesAFreshID) {
  SynchronizedFile record = FullRecord();
  FileInformation local = File(L"L1", L"fL2", L"report (Local Content 1).txt");
  local.SetLocalContent(true);
  record.OnFileSetLocalContentComplete(local, L"fZ");
  // Kept as a string of its own, because the second call below replaces the state it was read
  // from.
  const std::wstring firstID = record.Remote.GetLastFile()->GetFileID();

  // Both local states become the passed file, so last and current no longer differ in ID, folder,
  // name or ESIGN.
  EXPECT_EQ(Describe(&local), Describe(record.Local.GetLastFile()));
  EXPECT_EQ(Describe(&local), Describe(record.Local.GetCurrentFile()));
  EXPECT_EQ(36u, firstID.size());
  EXPECT_NE(L"L1", firstID);
  // The ID is made once and shared. Two separate IDs would make the remote last and current states
  // look like different files.
  EXPECT_EQ(firstID, record.Remote.GetCurrentFile()->GetFileID());
  // The folder is the second argument, not the fL2 of the local file.
  EXPECT_EQ(L"fZ", record.Remote.GetLastFile()->GetFolderID());
  EXPECT_EQ(L"fZ", record.Remote.GetCurrentFile()->GetFolderID());
  EXPECT_TRUE(record.Remote.GetCurrentFile()->IsLocalContent());
  EXPECT_TRUE(record.IsLocalContent());

  // The same arguments give another ID, so it cannot be derived from the file or the folder.
  record.OnFileSetLocalContentComplete(local, L"fZ");
  EXPECT_NE(firstID, record.Remote.GetLastFile()->GetFileID());
}

// The state taken out before the call, and the operation that cannot do without it.
struct MissingStateCase {
  const char* name;
  Prepare remove;
  Operation operation;
};

// A completion that must copy an absent state reports it and changes nothing.
TEST(SynchronizedFileTest, CompletionWithoutARequiredStateThrowsAndChangesNothing) {
  const Prepare noLocalLast = [](SynchronizedFile& f) { f.Local.SetLastFile(nullptr); };
  const Prepare noLocalCurrent = [](SynchronizedFile& f) { f.Local.SetCurrentFile(nullptr); };
  const Prepare noRemoteCurrent = [](SynchronizedFile& f) { f.Remote.SetCurrentFile(nullptr); };
  // X1, fX and x.txt are foreign to FullRecord, so anything written before the exception would
  // show in the comparison afterwards.
  const FileInformation record = File(L"X1", L"fX", L"x.txt");
  // The operations are named once here because most of them appear in several rows, each time with
  // another state missing.
  const Operation moveLocalContent = [](SynchronizedFile& f) {
    f.OnMoveLocalContentComplete(L"fX");
  };
  const Operation localRename = [&](SynchronizedFile& f) { f.OnLocalRenameComplete(L"n", record); };
  const Operation remoteRename = [&](SynchronizedFile& f) {
    f.OnRemoteRenameComplete(L"n", record);
  };
  const Operation localMove = [&](SynchronizedFile& f) { f.OnLocalMoveComplete(record); };
  const Operation localMoveBack = [&](SynchronizedFile& f) { f.OnLocalMoveBackComplete(record); };
  const Operation localSetParent = [&](SynchronizedFile& f) { f.OnLocalSetParentComplete(record); };
  const Operation remoteMove = [&](SynchronizedFile& f) { f.OnRemoteMoveComplete(record); };
  const Operation contentCorrelated = [](SynchronizedFile& f) { f.OnContentCorrelated(); };

  // Each row removes one state that its operation reads or edits. A local rename, for example,
  // edits both last states and reads the name of remote current, so it has three rows.
  const MissingStateCase cases[] = {
      {"move local content, no local current", noLocalCurrent, moveLocalContent},
      {"move local content, no remote last", kNoRemoteLast, moveLocalContent},
      {"local rename, no local last", noLocalLast, localRename},
      {"local rename, no remote last", kNoRemoteLast, localRename},
      {"local rename, no remote current", noRemoteCurrent, localRename},
      {"remote rename, no remote last", kNoRemoteLast, remoteRename},
      {"remote rename, no local last", noLocalLast, remoteRename},
      {"remote rename, no local current", noLocalCurrent, remoteRename},
      {"local move, no local last", noLocalLast, localMove},
      {"local move, no remote last", kNoRemoteLast, localMove},
      {"local move, no remote current", noRemoteCurrent, localMove},
      {"local move back, no remote current", noRemoteCurrent, localMoveBack},
      {"local set parent, no local last", noLocalLast, localSetParent},
      {"remote move, no remote last", kNoRemoteLast, remoteMove},
      {"remote move, no local last", noLocalLast, remoteMove},
      {"remote move, no local current", noLocalCurrent, remoteMove},
      {"content correlated, no local current", noLocalCurrent, contentCorrelated},
      {"content correlated, no remote current", noRemoteCurrent, contentCorrelated},
  };
  for (const MissingStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    SynchronizedFile file = FullRecord();
    c.remove(file);
    // Taken after the removal, so the missing state counts as "-" both before and after.
    const States before = StatesOf(file);
    // The operation has to find the gap before its first write. If it updated one side and then
    // threw, the next check would fail.
    EXPECT_THROW(c.operation(file), ZEV::ApplicationException);
    EXPECT_EQ(before, StatesOf(file));
    EXPECT_EQ(static_cast<std::uint64_t>(ZEV::FSA_UploadModifiedFile), file.SyncActions);
  }
}

// Handlers pass states of the record itself back in; they must stay valid
// while the record replaces them.
TEST(SynchronizedFileTest, CompletionArgumentsMayBeStatesOfTheRecord) {
  // The argument refers to the very state that is renamed to srv.txt. Local current must still
  // receive old.txt, so the operation has to secure the argument before it touches local last.
  SynchronizedFile download = FullRecord();
  download.OnDownloadComplete(L"srv.txt", *download.Local.GetLastFile());
  EXPECT_EQ(L"L1|fL|srv.txt|0", Describe(download.Local.GetLastFile()));
  EXPECT_EQ(L"L1|fL|old.txt|0", Describe(download.Local.GetCurrentFile()));

  // Here local current is replaced by the old local last state, and both its name and its folder
  // fL must arrive intact.
  SynchronizedFile move = FullRecord();
  move.OnLocalMoveComplete(*move.Local.GetLastFile());
  EXPECT_EQ(L"L1|fL|old.txt|0", Describe(move.Local.GetCurrentFile()));

  // Remote last is both the argument and the source of the folder that is kept. The result has
  // folder fR in both states, with x.txt in last and old.txt in current.
  SynchronizedFile upload = FullRecord();
  upload.OnUploadComplete(L"x.txt", *upload.Remote.GetLastFile());
  EXPECT_EQ(L"R1|fR|x.txt|0", Describe(upload.Remote.GetLastFile()));
  EXPECT_EQ(L"R1|fR|old.txt|0", Describe(upload.Remote.GetCurrentFile()));

  SynchronizedFile rename = FullRecord();
  rename.OnRemoteRenameComplete(L"n.txt", *rename.Remote.GetLastFile());
  EXPECT_EQ(L"R1|fR|old.txt|0", Describe(rename.Remote.GetCurrentFile()));
}

TEST(SynchronizedFileTest, SyncActionsText) {
  struct Case {
    std::uint64_t bits;
    const wchar_t* text;
  };
  // Zero has a text of its own, while bits without a name add nothing: 0x400000 alone gives empty
  // brackets, and with 0x4 only the upload is listed. Names follow the bit order, not the order in
  // which the bits were combined.
  const Case cases[] = {
      {0x0, L" SyncActions=[FSA_TakeNoFileAction ]"},
      {0x1, L" SyncActions=[FSA_DownloadNewFile ]"},
      {0x2, L" SyncActions=[FSA_DownloadModifiedFile ]"},
      {0x4, L" SyncActions=[FSA_UploadNewFile ]"},
      {0x8, L" SyncActions=[FSA_UploadModifiedFile ]"},
      {0x10, L" SyncActions=[FSA_UploadDownloadNewConflict ]"},
      {0x20, L" SyncActions=[FSA_UploadDownloadExistingConflict ]"},
      {0x40, L" SyncActions=[FSA_DeleteLocalFile ]"},
      {0x80, L" SyncActions=[FSA_DeleteRemoteFile ]"},
      {0x100, L" SyncActions=[FSA_MoveLocalFile ]"},
      {0x200, L" SyncActions=[FSA_MoveRemoteFile ]"},
      {0x400, L" SyncActions=[FSA_RenameLocalFile ]"},
      {0x800, L" SyncActions=[FSA_RenameRemoteFile ]"},
      {0x1000, L" SyncActions=[FSA_SetCapabilitiesLocalFile ]"},
      {0x2000, L" SyncActions=[FSA_SelectiveSyncFileDownload ]"},
      {0x4000, L" SyncActions=[FSA_SelectiveSyncFileDelete ]"},
      {0x8000, L" SyncActions=[FSA_SelectiveSyncFileSetParent ]"},
      {0x10000, L" SyncActions=[FSA_RedownloadFile ]"},
      {0x20000, L" SyncActions=[FSA_SetFileLocalContent ]"},
      {0x40000, L" SyncActions=[FSA_MoveReadOnlyFileBack ]"},
      {0x80000, L" SyncActions=[FSA_SyncDBFileRemove ]"},
      {0x100000, L" SyncActions=[FSA_MoveLocalContentFile ]"},
      {0x200000, L" SyncActions=[FSA_SetLocalFileSyncable ]"},
      {0x1 | 0x8, L" SyncActions=[FSA_DownloadNewFile FSA_UploadModifiedFile ]"},
      {0x200000 | 0x40 | 0x2,
       L" SyncActions=[FSA_DownloadModifiedFile FSA_DeleteLocalFile "
       L"FSA_SetLocalFileSyncable ]"},
      {0x400000, L" SyncActions=[]"},
      {0x8000000000000000ull, L" SyncActions=[]"},
      {0x400000 | 0x4, L" SyncActions=[FSA_UploadNewFile ]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, SynchronizedFile::GetSyncActionsStr(c.bits)) << std::hex << c.bits;
  }

  // Every bit at once lists the 22 names in ascending bit order.
  std::wstring allNames;
  int named = 0;
  // Picks the rows with exactly one named bit. For 0x8, 0x8 & 0x7 is 0 and the row counts; for
  // 0x9, 0x9 & 0x8 is 0x8 and it is skipped. Single bits without a name drop out because their
  // text is only the opening and the bracket.
  for (const Case& c : cases) {
    const std::wstring text = c.text;
    const std::wstring opening = L" SyncActions=[";
    if (c.bits != 0 && (c.bits & (c.bits - 1)) == 0 && text != opening + L"]") {
      // Cuts off the opening and the closing bracket but keeps the space after the name, so the
      // pieces join exactly as in a combined text.
      allNames += text.substr(opening.size(), text.size() - opening.size() - 1);
      ++named;
    }
  }
  // Guards the filter above: if it dropped a row, the joined text would be short for a reason
  // unrelated to the function. 0x3FFFFF sets bits 0 to 21, which are these 22.
  EXPECT_EQ(22, named);
  EXPECT_EQ(L" SyncActions=[" + allNames + L"]", SynchronizedFile::GetSyncActionsStr(0x3FFFFF));
}

// The order is local current, local last, remote current, remote last. With no state at all the
// name is empty and nothing is thrown.
TEST(SynchronizedFileTest, FileNameComesFromTheFirstPresentState) {
  struct Case {
    const char* name;
    Prepare setup;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"all states", nullptr, L"new.txt"},
      {"no local current", [](SynchronizedFile& f) { f.Local.SetCurrentFile(nullptr); },
       L"old.txt"},
      {"only remote states", [](SynchronizedFile& f) { f.Local.Clear(); }, L"srv.txt"},
      {"only remote last",
       [](SynchronizedFile& f) {
         // Leaves remote last as the only state, so the "old.txt" expected here cannot come from
         // local last, which has the same name.
         f.Local.Clear();
         f.Remote.SetCurrentFile(nullptr);
       },
       L"old.txt"},
      {"cleared", [](SynchronizedFile& f) { f.Clear(); }, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynchronizedFile record = FullRecord();
    if (c.setup) {
      c.setup(record);
    }
    EXPECT_EQ(c.expected, record.GetFileName());
  }
}

TEST(SynchronizedFileTest, ClearEmptiesStatesAndActions) {
  SynchronizedFile record = FullRecord();
  EXPECT_FALSE(record.IsClear());
  record.Clear();
  EXPECT_TRUE(record.IsClear());
  EXPECT_EQ(0u, record.SyncActions);

  // IsClear looks at the states and not at the actions: a record with a pending delete but no
  // state still counts as clear.
  SynchronizedFile actionsOnly;
  actionsOnly.SyncActions = ZEV::FSA_DeleteLocalFile;
  EXPECT_TRUE(actionsOnly.IsClear());
}

TEST(SynchronizedFileTest, SameFileIsDecidedByLocalIDsFirst) {
  struct Case {
    const char* name;
    const wchar_t* localA;
    const wchar_t* remoteA;
    const wchar_t* localB;
    const wchar_t* remoteB;
    bool same;
  };
  // If both records have a local ID, that alone decides, even against equal remote IDs. Otherwise
  // the remote IDs decide, and two absent IDs do not count as equal.
  const Case cases[] = {
      {"same local", L"F1", L"R1", L"F1", L"R2", true},
      {"different local, same remote", L"F1", L"R1", L"F2", L"R1", false},
      {"one local missing, same remote", L"F1", L"R1", nullptr, L"R1", true},
      {"one local missing, different remote", nullptr, L"R1", L"F1", L"R2", false},
      {"no local, no common remote", nullptr, L"R1", nullptr, nullptr, false},
      {"nothing", nullptr, nullptr, nullptr, nullptr, false},
  };
  // Fills current states only. Folder and name are the same everywhere, so nothing but the IDs can
  // decide the result.
  auto make = [](const wchar_t* local, const wchar_t* remote) {
    SynchronizedFile record;
    if (local != nullptr) {
      const FileInformation file = File(local, L"d", L"a");
      record.Local.SetCurrentFile(&file);
    }
    if (remote != nullptr) {
      const FileInformation file = File(remote, L"d", L"a");
      record.Remote.SetCurrentFile(&file);
    }
    return record;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SynchronizedFile a = make(c.localA, c.remoteA);
    const SynchronizedFile b = make(c.localB, c.remoteB);
    EXPECT_EQ(c.same, a.IsSameFile(b));
    // Asked both ways round, since a missing local ID may be on either side.
    EXPECT_EQ(c.same, b.IsSameFile(a));
  }
}

TEST(SynchronizedFileTest, LocalContentFollowsCurrentElseLast) {
  SynchronizedFile record = FullRecord();
  EXPECT_FALSE(record.IsLocalContent());
  kLocalContent(record);
  EXPECT_TRUE(record.IsLocalContent());

  // With the flag on the last state and no current state, the last state answers. Once both are
  // gone, the record is not local content.
  FileInformation lastLocalContent = *record.Local.GetLastFile();
  lastLocalContent.SetLocalContent(true);
  record.Local.SetLastFile(&lastLocalContent);
  record.Local.SetCurrentFile(nullptr);
  EXPECT_TRUE(record.IsLocalContent());
  record.Local.Clear();
  EXPECT_FALSE(record.IsLocalContent());
}

TEST(SynchronizedFileTest, CopiesAreDeep) {
  SynchronizedFile source = FullRecord();
  SynchronizedFile copy(source);
  // Emptying a state and the actions of the copy must not reach the source. The pointer comparison
  // below also shows that an untouched state is not shared between the two.
  copy.Local.SetCurrentFile(nullptr);
  copy.SyncActions = 0;
  EXPECT_EQ(kFull, StatesOf(source));
  EXPECT_NE(source.Remote.GetLastFile(), copy.Remote.GetLastFile());
  EXPECT_EQ(static_cast<std::uint64_t>(ZEV::FSA_UploadModifiedFile), source.SyncActions);
}

TEST(SynchronizedFileTest, LogTexts) {
  EXPECT_EQ(L" Local UNKNOWN Remote UNKNOWN ", SynchronizedFile().LogInfo());

  // Leaves local last and remote current, so one text shows both the fallback to the last state
  // and the use of the current one.
  SynchronizedFile record = FullRecord();
  record.Local.SetCurrentFile(nullptr);
  record.Remote.SetLastFile(nullptr);
  const std::wstring info =
      L" Local [FileInfo:  {Name::old.txt} {FileID::L1} {ParentFolderID::fL} {UnivID::}]  "
      L"Remote [FileInfo:  {Name::srv.txt} {FileID::R1} {ParentFolderID::fR2} {UnivID::}] ";
  EXPECT_EQ(info, record.LogInfo());
  // No separator is needed between the two parts, because the action text of a file begins with a
  // space.
  EXPECT_EQ(info + L" SyncActions=[FSA_UploadModifiedFile ]", record.LogSyncActions());

  std::wostringstream out;
  // The dump is made from a copy whose states lie at other addresses than those streamed below, so
  // the texts can match only if a state pointer prints its contents.
  out << boost::shared_ptr<SynchronizedFile>(new SynchronizedFile(record));
  std::wostringstream expected;
  expected << L"\n\t SyncFile: " << info << L"\n\t LocalCurrent: NULL \n\t LocalLast: "
           << record.Local.GetLastFile() << L"\n\t RemoteCurrent: "
           << record.Remote.GetCurrentFile()
           << L"\n\t RemoteLast: NULL \n\t SyncActions=[FSA_UploadModifiedFile ]\n";
  EXPECT_EQ(expected.str(), out.str());
}

}  // namespace
