// ctest-label: component
//
// The folder action decision over a real local hierarchy and a real sync.db
// on a temporary workspace. Each row builds one record (two states per side)
// under a parent record and asks the whole chain, or the layer named.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/FileDelegateFixture.h"
#include "foldersync/TopLevelShare.h"
#include "foundation/Logger.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "support/LogLines.h"

namespace {

using ZEV::FolderInformation;
using ZEV::FolderPath;
using ZEV::SynchronizedFile;
using ZEV::SynchronizedFolder;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;
using Bits = std::uint64_t;

// One state of a folder; the setters chain.
struct St {
 public:
  std::wstring id;
  std::wstring parent;
  std::wstring name = L"Docs";
  bool readOnly = false;
  FolderInformation::SharedFlags shared = FolderInformation::NotShared;
  bool localContent = false;
  bool selected = true;
  bool toggle = false;
  std::wstring size = L"0";

  // Copies with one field changed.
  St Parent(const std::wstring& v) const { return With(&St::parent, v); }
  St Name(const std::wstring& v) const { return With(&St::name, v); }
  St ReadOnly() const { return With(&St::readOnly, true); }
  St Shared(FolderInformation::SharedFlags v) const { return With(&St::shared, v); }
  St LocalContent() const { return With(&St::localContent, true); }
  St Selected(bool v) const { return With(&St::selected, v); }
  St Toggle(bool v) const { return With(&St::toggle, v); }
  St Size(const std::wstring& v) const { return With(&St::size, v); }

 private:
  template <class T>
  St With(T St::*field, const T& value) const {
    St copy = *this;
    copy.*field = value;
    return copy;
  }
};

// The folder as this disk and as the server know it: local "F" in "P",
// server "sF" in "sP".
St L() {
  St s;
  s.id = L"F";
  s.parent = L"P";
  return s;
}
St S() {
  St s;
  s.id = L"sF";
  s.parent = L"sP";
  return s;
}

FolderInformation Info(const St& s) {
  FolderInformation f;
  f.SetFolderID(s.id);
  f.SetParentFolderID(s.parent);
  f.SetFolderName(s.name);
  f.SetReadOnly(s.readOnly);
  f.SetSharedFlag(s.shared);
  f.SetLocalContent(s.localContent);
  f.SetSelectedForSync(s.selected);
  f.SetExtendedProperty(L"TOGGLESELECTED", s.toggle ? L"1" : L"0");
  f.SetFolderSize(s.size);
  return f;
}

using Opt = std::optional<St>;
const Opt kNone;

void SetStates(ZEV::FolderCheckpoint& side, const Opt& last, const Opt& current) {
  if (last) {
    const FolderInformation f = Info(*last);
    side.SetLastFolder(&f);
  }
  if (current) {
    const FolderInformation f = Info(*current);
    side.SetCurrentFolder(&f);
  }
}

FolderPtr Record(const Opt& ll, const Opt& lc, const Opt& rl, const Opt& rc) {
  auto folder = boost::make_shared<SynchronizedFolder>();
  SetStates(folder->LocalCheckpoint, ll, lc);
  SetStates(folder->RemoteCheckpoint, rl, rc);
  return folder;
}

// The parent record, unchanged on both sides: local "P", server "sP".
struct ParentFacts {
  bool readOnly = false;
  bool localContent = false;
  Bits actions = 0;
  bool selected = true;
  bool toggle = false;
  bool createFailed = false;
  FolderInformation::SharedFlags serverShared = FolderInformation::NotShared;
  std::wstring localParent = L"R";
};

FolderPtr ParentRecord(const ParentFacts& facts) {
  St local;
  local.id = L"P";
  local.parent = facts.localParent;
  local.localContent = facts.localContent;
  local.selected = facts.selected;
  local.toggle = facts.toggle;
  St server;
  server.id = L"sP";
  server.parent = L"sR";
  server.readOnly = facts.readOnly;
  server.shared = facts.serverShared;
  FolderPtr parent = Record(local, local, server, server);
  parent->SyncActions = facts.actions;
  parent->CreateFailed = facts.createFailed;
  return parent;
}

// What stands below the folder decided.
enum class Below {
  kNothing,
  kNewLocalChild,         // an empty folder made here
  kMovedInLocalChild,     // a folder moved into it here
  kMovedOutLocalChild,    // a folder moved out of it here
  kNewLocalGrandchild,    // an empty folder made in an unchanged child
  kDownloadNewFile,       // a file new on the server
  kDownloadModifiedFile,  // a file changed on the server
  kDeleteRemoteFileOnly,  // only files deleted here
  kMovedInServerFile,     // a file moved into it on the server, still where it was here
  kMovedOutServerFile,    // a file moved out of it on the server (listed here too)
  kNewServerChild,        // a folder new on the server
  kMovedInServerChild,    // a folder moved into it on the server
  kMovedOutServerChild,   // a folder moved out of it on the server
  kGrandchildDownload,    // a file new on the server in an unchanged child
  kLocalContentChild,     // a folder kept only on this disk
};

St Child(St s, const wchar_t* id, const wchar_t* parent) {
  s.id = id;
  s.parent = parent;
  s.name = id;
  return s;
}

boost::shared_ptr<SynchronizedFile> FileWith(Bits actions) {
  auto file = boost::make_shared<SynchronizedFile>();
  file->SyncActions = actions;
  return file;
}

// A file the server moved from the server folder `from` into `to`.
boost::shared_ptr<SynchronizedFile> ServerMovedFile(const wchar_t* from, const wchar_t* to) {
  auto file = FileWith(ZEV::FSA_MoveLocalFile);
  ZEV::FileInformation last;
  last.SetFileID(L"sFile");
  last.SetFileName(L"f.txt");
  last.SetFolderID(from);
  ZEV::FileInformation current = last;
  current.SetFolderID(to);
  file->Remote.SetLastFile(&last);
  file->Remote.SetCurrentFile(&current);
  return file;
}

void AddBelow(const FolderPtr& folder, Below below) {
  const St lc = Child(St(), L"C", L"F");
  const St sc = Child(St(), L"sC", L"sF");
  FolderPtr child;
  switch (below) {
    case Below::kNothing:
      return;
    case Below::kNewLocalChild:
      child = Record(kNone, lc, kNone, kNone);
      break;
    case Below::kMovedInLocalChild:
      child = Record(Child(St(), L"C", L"Elsewhere"), lc, sc, sc);
      break;
    case Below::kMovedOutLocalChild:
      child = Record(lc, Child(St(), L"C", L"Elsewhere"), sc, sc);
      break;
    case Below::kNewLocalGrandchild:
      child = Record(lc, lc, sc, sc);
      child->Subfolders.push_back(Record(kNone, Child(St(), L"G", L"C"), kNone, kNone));
      break;
    case Below::kDownloadNewFile:
      folder->Files.push_back(FileWith(ZEV::FSA_DeleteRemoteFile));
      folder->Files.push_back(FileWith(ZEV::FSA_DownloadNewFile));
      return;
    case Below::kDownloadModifiedFile:
      folder->Files.push_back(FileWith(ZEV::FSA_DownloadModifiedFile));
      return;
    case Below::kDeleteRemoteFileOnly:
      folder->Files.push_back(FileWith(ZEV::FSA_DeleteRemoteFile));
      folder->Files.push_back(FileWith(ZEV::FSA_DeleteRemoteFile));
      return;
    case Below::kMovedInServerFile:
      folder->Files.push_back(FileWith(ZEV::FSA_DeleteRemoteFile));
      folder->Files.push_back(ServerMovedFile(L"sElsewhere", L"sF"));
      return;
    case Below::kMovedOutServerFile:
      folder->Files.push_back(ServerMovedFile(L"sF", L"sElsewhere"));
      return;
    case Below::kNewServerChild:
      child = Record(kNone, kNone, kNone, sc);
      break;
    case Below::kMovedInServerChild:
      child = Record(lc, lc, Child(St(), L"sC", L"sElsewhere"), sc);
      break;
    case Below::kMovedOutServerChild:
      child = Record(lc, lc, sc, Child(St(), L"sC", L"sElsewhere"));
      break;
    case Below::kGrandchildDownload:
      child = Record(kNone, kNone, sc, sc);
      child->Files.push_back(FileWith(ZEV::FSA_DownloadNewFile));
      break;
    case Below::kLocalContentChild: {
      const St local = lc.LocalContent();
      child = Record(local, local, sc, sc);
      break;
    }
  }
  folder->Subfolders.push_back(child);
}

struct Case {
  const char* name;
  Opt ll, lc, rl, rc;
  Bits expected;
  ParentFacts parent = {};
  bool containsChanges = false;
  Below below = Below::kNothing;
  Bits stored = 0;
};

class FolderDecisionTest : public ZEVTest::FileDelegateFixture {
 protected:
  FolderPtr Folder(const Case& c) {
    FolderPtr folder = Record(c.ll, c.lc, c.rl, c.rc);
    folder->ContainsChanges = c.containsChanges;
    folder->SyncActions = c.stored;
    AddBelow(folder, c.below);
    return folder;
  }

  // Every row through the whole chain, under its parent.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      FolderPath path{ParentRecord(c.parent)};
      const FolderPtr folder = Folder(c);
      EXPECT_EQ(c.expected, folderDelegate_->GetFolderSynchronizationActions(path, folder))
          << ZEV::WideToUTF8(SynchronizedFolder::GetSyncActionsStr(
                 folderDelegate_->GetFolderSynchronizationActions(path, folder)));
      EXPECT_EQ(1u, path.size());
    }
  }

  // A folder of the real local view, by path below the workspace root.
  FolderInformation MakeLocalFolder(const std::string& relative) {
    MakeFolder(relative);
    local_->Update(nullptr, false);
    return LocalFolder(relative);
  }
};

const Bits kCreateLocal = ZEV::FSA_CreateLocalFolder;
const Bits kCreateRemote = ZEV::FSA_CreateRemoteFolder;
const Bits kDeleteLocal = ZEV::FSA_DeleteLocalFolder;
const Bits kDeleteRemote = ZEV::FSA_DeleteRemoteFolder;
const Bits kMeta = ZEV::FSA_LocalFolderMetaChange;
const Bits kLocalContent = ZEV::FSA_SetFolderLocalContent;
const Bits kSyncable = ZEV::FSA_SetFolderSyncable;
const Bits kMoveBack = ZEV::FSA_MoveReadOnlyFolderBack;

TEST_F(FolderDecisionTest, ChangesOnEitherSide) {
  Check({
      {"unchanged", L(), L(), S(), S(), 0},
      {"new on the server", kNone, kNone, kNone, S(), kCreateLocal | kMeta},
      {"new on both sides: correlated, never created", kNone, L(), kNone, S(),
       ZEV::FSA_CorrelateFolders | kMeta},
      {"never synchronised local folder", kNone, L(), kNone, kNone, kCreateRemote | kDeleteLocal},
      {"never synchronised local folder with changes",
       kNone,
       L(),
       kNone,
       kNone,
       kCreateRemote,
       {},
       true},
      {"deleted on the server", L(), L(), S(), kNone, kDeleteLocal},
      {"deleted on the server, changes inside", L(), L(), S(), kNone, kCreateRemote, {}, true},
      {"deleted here", L(), kNone, S(), S(), kDeleteRemote},
      {"known only to the server", kNone, kNone, S(), S(), kDeleteRemote},
      {"deleted on both sides", L(), kNone, S(), kNone, 0},
      {"moved here", L(), L().Parent(L"Q"), S(), S(), ZEV::FSA_MoveRemoteFolder},
      {"renamed here", L(), L().Name(L"Other"), S(), S(), ZEV::FSA_RenameRemoteFolder},
      {"moved and renamed here", L(), L().Parent(L"Q").Name(L"Other"), S(), S(),
       ZEV::FSA_MoveRemoteFolder | ZEV::FSA_RenameRemoteFolder},
      {"moved on the server", L(), L(), S().Parent(L"sOld"), S(), ZEV::FSA_MoveLocalFolder},
      {"renamed on the server", L(), L(), S(), S().Name(L"Other"), ZEV::FSA_RenameLocalFolder},
      {"moved and renamed on the server", L(), L(), S().Parent(L"sOld"), S().Name(L"Other"),
       ZEV::FSA_MoveLocalFolder | ZEV::FSA_RenameLocalFolder},
      {"moved on both sides: the local move", L(), L().Parent(L"Q"), S(), S().Parent(L"sQ"),
       ZEV::FSA_MoveRemoteFolder},
      {"renamed on both sides: the local name", L(), L().Name(L"A"), S(), S().Name(L"B"),
       ZEV::FSA_RenameRemoteFolder},
      {"deleted on the server, moved here", L(), L().Parent(L"Q"), S(), kNone, kDeleteLocal},
      {"size changed on the server", L(), L(), S(), S().Size(L"10"), kMeta},
      {"share changed on the server", L(), L(), S(), S().Shared(FolderInformation::ParentShared),
       kMeta},
      {"made read-only on the server", L(), L(), S(), S().ReadOnly(), kMeta},
  });
}

TEST_F(FolderDecisionTest, ReadOnlyServerFolders) {
  ParentFacts shareGoing;
  shareGoing.serverShared = FolderInformation::TopLevelShared;
  shareGoing.actions = kDeleteRemote;
  ParentFacts shareStaying;
  shareStaying.serverShared = FolderInformation::TopLevelShared;
  ParentFacts readOnlyParent;
  readOnlyParent.readOnly = true;
  ParentFacts localContentParent;
  localContentParent.localContent = true;
  const St tls = L().Shared(FolderInformation::TopLevelShared);
  Check({
      {"deleted here: restored", L(), kNone, S().ReadOnly(), S().ReadOnly(), kCreateLocal},
      {"deleted here, a top-level share itself: deleted", L(), kNone,
       S().ReadOnly().Shared(FolderInformation::TopLevelShared),
       S().ReadOnly().Shared(FolderInformation::TopLevelShared), kDeleteRemote},
      {"deleted here inside a share that goes: deleted", L(), kNone, S().ReadOnly(), S().ReadOnly(),
       kDeleteRemote, shareGoing},
      {"deleted here inside a share that stays: restored", L(), kNone, S().ReadOnly(),
       S().ReadOnly(), kCreateLocal, shareStaying},
      {"renamed here: renamed back", L(), L().Name(L"Other"), S().ReadOnly(), S().ReadOnly(),
       ZEV::FSA_RenameLocalFolder},
      {"top-level share moved into a read-only folder: back", tls.Parent(L"Q"), tls, S().ReadOnly(),
       S().ReadOnly(), kMoveBack, readOnlyParent},
      {"top-level share moved into local content: back", tls.Parent(L"Q"), tls, S().ReadOnly(),
       S().ReadOnly(), kMoveBack, localContentParent},
      {"top-level share moved into a writable folder: moved", tls.Parent(L"Q"), tls, S().ReadOnly(),
       S().ReadOnly(), ZEV::FSA_MoveRemoteFolder},
  });
}

TEST_F(FolderDecisionTest, LocalContentFolders) {
  const St lc = L().LocalContent();
  ParentFacts readOnlyParent;
  readOnlyParent.readOnly = true;
  ParentFacts localContentParent;
  localContentParent.localContent = true;
  ParentFacts goingLocalContent;
  goingLocalContent.actions = kLocalContent;
  ParentFacts goingSyncable;
  goingSyncable.actions = kSyncable;
  ParentFacts localContentGoingSyncable = localContentParent;
  localContentGoingSyncable.actions = kSyncable;
  ParentFacts deleting;
  deleting.actions = kDeleteRemote;
  const St shared1 = L().ReadOnly().Shared(FolderInformation::ParentShared);
  const St shared3 = L().ReadOnly().Shared(FolderInformation::TopLevelShared);
  Check({
      {"in a writable folder: syncable", lc, lc, S(), S(), kSyncable},
      {"in a local-content folder: stays", lc, lc, S(), S(), 0, localContentParent},
      {"in a read-only folder: stays", lc, lc, S(), S(), 0, readOnlyParent},
      {"in a folder going local content: stays", lc, lc, S(), S(), 0, goingLocalContent},
      {"in a local-content folder going syncable", lc, lc, S(), S(), kSyncable,
       localContentGoingSyncable},
      {"moved into local content", lc.Parent(L"Q"), lc, S(), S(), ZEV::FSA_MoveLocalContentFolder,
       localContentParent},
      {"moved into a folder going local content", lc.Parent(L"Q"), lc, S(), S(),
       ZEV::FSA_MoveLocalContentFolder, goingLocalContent},
      {"moved into a read-only folder", lc.Parent(L"Q"), lc, S(), S(), kMoveBack, readOnlyParent},
      {"moved into a writable folder", lc.Parent(L"Q"), lc, S(), S(), kSyncable},
      {"vanished", lc, kNone, S(), S(), ZEV::FSA_RemoveLocalContentFolder},
      {"vanished while the parent goes on the server", lc, kNone, S(), S(), kDeleteRemote,
       deleting},
      {"made here in a read-only folder", kNone, L(), kNone, kNone, kLocalContent | kDeleteLocal,
       readOnlyParent},
      {"made here with changes in a read-only folder", kNone, L(), kNone, kNone, kLocalContent,
       readOnlyParent, true},
      {"made here in a folder going local content", kNone, L(), kNone, kNone,
       kLocalContent | kDeleteLocal, goingLocalContent},
      {"made here in local content", kNone, L(), kNone, kNone, kLocalContent | kDeleteLocal,
       localContentParent},
      {"made here in local content going syncable", kNone, L(), kNone, kNone,
       kCreateRemote | kDeleteLocal, localContentGoingSyncable},
      {"shared folder gone from the server, holding local content",
       shared1,
       shared1,
       S(),
       kNone,
       kLocalContent,
       {},
       false,
       Below::kLocalContentChild},
      {"the same under a parent going syncable", shared1, shared1, S(), kNone, kSyncable,
       goingSyncable, false, Below::kLocalContentChild},
      {"top-level share gone from the server, holding local content",
       shared3,
       shared3,
       S(),
       kNone,
       kSyncable,
       {},
       false,
       Below::kLocalContentChild},
      {"shared folder gone from the server, nothing local inside", shared1, shared1, S(), kNone,
       kDeleteLocal},
      {"an unchanged folder under a parent going syncable", L(), L(), S(), S(), kSyncable,
       goingSyncable},
      {"a folder going under a parent going syncable", L(), L(), S(), kNone, kDeleteLocal,
       goingSyncable},
  });
}

// Moves out of or into read-only places ask the real local view for the
// folder the move left.
TEST_F(FolderDecisionTest, MovesThatAskForTheFormerParent) {
  const FolderInformation readOnly = local_->SetFolderReadOnly(MakeLocalFolder("Locked"), true);
  const FolderInformation writable = MakeLocalFolder("Open");
  const std::wstring missing = L"not-in-the-local-view";
  const St shared1 = L().Shared(FolderInformation::ParentShared);
  ParentFacts readOnlyParent;
  readOnlyParent.readOnly = true;
  ParentFacts localContentParent;
  localContentParent.localContent = true;
  struct Row {
    const char* name;
    St current;
    std::wstring formerParent;
    bool serverReadOnly;
    ParentFacts parent;
    Bits expected;
    size_t errorLines;
  };
  const Row rows[] = {
      {"shared, out of a read-only folder: back",
       shared1,
       readOnly.GetFolderID(),
       true,
       {},
       kMoveBack,
       0},
      {"shared, out of a writable folder: moved",
       shared1,
       writable.GetFolderID(),
       true,
       {},
       ZEV::FSA_MoveRemoteFolder,
       0},
      {"shared, former folder gone: local content", shared1, missing, true, {}, kLocalContent, 1},
      {"into a read-only folder: back", L(), writable.GetFolderID(), false, readOnlyParent,
       kMoveBack, 0},
      {"into local content: back", L(), writable.GetFolderID(), false, localContentParent,
       kMoveBack, 0},
      {"into a read-only folder, former folder gone: local content", L(), missing, false,
       readOnlyParent, kLocalContent, 1},
      {"into a writable folder: moved, nothing asked",
       L(),
       missing,
       false,
       {},
       ZEV::FSA_MoveRemoteFolder,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const St last = row.current.Parent(row.formerParent);
    St server = S();
    server.readOnly = row.serverReadOnly;
    FolderPath path{ParentRecord(row.parent)};
    ZEVTest::LogLines log;
    EXPECT_EQ(row.expected, folderDelegate_->GetFolderSynchronizationActions(
                                path, Record(last, row.current, server, server)));
    const auto lines = log.Containing("while getting folder information for ");
    ASSERT_EQ(row.errorLines, lines.size());
    for (const std::string& line : lines) {
      EXPECT_NE(std::string::npos, line.find("[Error:SyncEng  ] Caught exception ")) << line;
      EXPECT_NE(std::string::npos, line.find(ZEV::WideToUTF8(missing))) << line;
    }
  }
  local_->SetFolderReadOnly(readOnly, false);
}

// srcSelected, SrcTransition (the folder) and destSelected, destTransition
// (its new parent) of a folder moved on the server.
TEST_F(FolderDecisionTest, ServerMovesAndSelection) {
  const Bits keep = ZEV::FSA_MoveLocalFolder;
  const Bits parent = ZEV::FSA_SelectiveSyncSetFolderParent;
  const Bits coerce = parent | ZEV::FSA_SelectiveSyncCoersion;
  const Bits kTable[16] = {
      parent, parent, parent, parent,  // 0 0 c d
      coerce, keep,   keep,   coerce,  // 0 1 0 0, 0 1 0 1, 0 1 1 0, 0 1 1 1
      coerce, keep,   keep,   keep,    // 1 0 0 0, 1 0 0 1, 1 0 1 0, 1 0 1 1
      parent, parent, parent, parent,  // 1 1 c d
  };
  const Bits kMoveOutcome = keep | coerce;
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  ASSERT_NE(nullptr, logger);
  const ZEVLOG::Level previous = logger->GetOverride();
  logger->SetOverride(ZEVLOG::kVerbose);
  for (unsigned index = 0; index < 16; ++index) {
    const bool a = (index & 8) != 0, b = (index & 4) != 0, c = (index & 2) != 0,
               d = (index & 1) != 0;
    SCOPED_TRACE(std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d));
    const St local = L().Selected(a).Toggle(b);
    ParentFacts facts;
    facts.selected = c;
    facts.toggle = d;
    FolderPath path{ParentRecord(facts)};
    ZEVTest::LogLines log;
    const Bits actions = folderDelegate_->GetFolderSynchronizationActions(
        path, Record(local, local, S().Parent(L"sOld"), S()));
    EXPECT_EQ(kTable[index], actions & kMoveOutcome);
    const std::string expectedLine = std::string("[Verby:SyncEng  ] Analyzing remote selective ") +
                                     "sync moves. srcSelected(" + (a ? "1" : "0") +
                                     "),SrcTransition(" + (b ? "1" : "0") + "),destSelected(" +
                                     (c ? "1" : "0") + "),destTransition" + (d ? "1" : "0");
    EXPECT_EQ(1u, log.Containing(expectedLine).size()) << expectedLine;
  }
  logger->SetOverride(previous);
}

// A server move into a parent that is switching off here: kept, unless the
// parent still stands inside the moved folder on this disk (the two were
// swapped on the server), where only the record may follow.
TEST_F(FolderDecisionTest, ServerMoveIntoARemovedParent) {
  const Bits kBits = ZEV::FSA_MoveLocalFolder | ZEV::FSA_SelectiveSyncSetFolderParent |
                     ZEV::FSA_SelectiveSyncDelete;
  const struct {
    const char* name;
    std::wstring parentHere;
    Bits expected;
  } rows[] = {
      {"parent elsewhere here", L"R", ZEV::FSA_MoveLocalFolder | ZEV::FSA_SelectiveSyncDelete},
      {"parent inside the folder here", L"F",
       ZEV::FSA_SelectiveSyncSetFolderParent | ZEV::FSA_SelectiveSyncDelete},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ParentFacts facts;
    facts.actions = ZEV::FSA_SelectiveSyncDelete;
    facts.toggle = true;
    facts.localParent = row.parentHere;
    FolderPath path{ParentRecord(facts)};
    const St local = L().Parent(L"Top");
    EXPECT_EQ(row.expected, kBits & folderDelegate_->GetFolderSynchronizationActions(
                                        path, Record(local, local, S().Parent(L"sOld"), S())));
  }
}

TEST_F(FolderDecisionTest, SelectionRules) {
  ParentFacts coercing;
  coercing.actions = ZEV::FSA_SelectiveSyncCoersion;
  ParentFacts removing;
  removing.actions = ZEV::FSA_SelectiveSyncDelete;
  ParentFacts unselected;
  unselected.selected = false;
  ParentFacts leaving;
  leaving.toggle = true;
  ParentFacts returning = unselected;
  returning.toggle = true;
  ParentFacts notBack = returning;
  notBack.createFailed = true;
  ParentFacts removedByTheUser = removing;
  removedByTheUser.toggle = true;
  const St lc = L().LocalContent();
  Check({
      // A server move decided under the folder's old parent skips every
      // selection rule, even the parent's coercion.
      {"moved on the server to another parent", L(), L(), S().Parent(L"sOld"),
       S().Parent(L"sElsewhere"), ZEV::FSA_MoveLocalFolder, coercing},
      // Gone from this parent on both sides: decided under its new parent,
      // so this parent's removal and record-only create do not reach it.
      {"removed parent, child gone here and moved away on the server", L(), kNone, S(),
       S().Parent(L"sElsewhere"), kCreateLocal, removedByTheUser, false, Below::kDownloadNewFile,
       kCreateLocal},
      {"removed parent, child moved away on both sides", L(), L().Parent(L"Q"), S(),
       S().Parent(L"sQ"), ZEV::FSA_MoveRemoteFolder, removedByTheUser},
      {"coerced parent, selected child", L(), L(), S(), S(), ZEV::FSA_SelectiveSyncCoersion,
       coercing},
      {"coerced parent, child switching on", L().Selected(false), L().Selected(false).Toggle(true),
       S(), S(),
       ZEV::FSA_SelectiveSyncCoersion | ZEV::FSA_SelectiveSyncCreate |
           ZEV::FSA_SelectiveSyncCreateCommit,
       coercing},
      {"coerced parent, unselected child", L().Selected(false), L().Selected(false), S(), S(), 0,
       coercing},
      {"removed parent", L(), L(), S(), S(), ZEV::FSA_SelectiveSyncDelete, removing},
      // Its own delete takes it: a removal as well would keep both guards shut.
      {"removed parent, child gone from the server", L(), L(), S(), kNone, kDeleteLocal, removing},
      // Gone here while it leaves the selection with its parent (deleted by the user, or by a
      // removal cut short): only forgotten by the removal; the server keeps it.
      {"removed parent, child gone here", L(), kNone, S(), S(), ZEV::FSA_SelectiveSyncDelete,
       removedByTheUser},
      {"child gone here under a parent leaving with its own parent", L(), kNone, S(), S(),
       ZEV::FSA_SelectiveSyncDelete, removing},
      {"removed parent, local-content child", lc, lc, S(), S(), 0,
       [] {
         ParentFacts p;
         p.actions = ZEV::FSA_SelectiveSyncDelete;
         p.localContent = true;
         return p;
       }()},
      {"removed parent, child turning local content", kNone, L(), kNone, kNone,
       kLocalContent | kDeleteLocal,
       [] {
         ParentFacts p;
         p.actions = ZEV::FSA_SelectiveSyncDelete;
         p.readOnly = true;
         return p;
       }()},
      {"switched off here", L(), L().Toggle(true), S(), S(), ZEV::FSA_SelectiveSyncDelete},
      {"switched off here, gone from the server", L(), L().Toggle(true), S(), kNone, kDeleteLocal},
      {"switched on here", L().Selected(false), L().Selected(false).Toggle(true), S(), S(),
       ZEV::FSA_SelectiveSyncCreate | ZEV::FSA_SelectiveSyncCreateCommit},
      {"switched on here, gone from the server", L().Selected(false),
       L().Selected(false).Toggle(true), S(), kNone, kDeleteLocal},
      // Changes below a folder gone from the server bring it back only where it
      // is on this disk: a folder not selected holds nothing here to carry up.
      {"switched off here, gone from the server, changes inside", L(), L().Toggle(true), S(),
       kNone, kCreateRemote | ZEV::FSA_SelectiveSyncDelete, {}, true},
      {"unselected, gone from the server, changes inside", L().Selected(false),
       L().Selected(false), S(), kNone, kDeleteLocal, {}, true},
      {"switched on here, gone from the server, changes inside", L().Selected(false),
       L().Selected(false).Toggle(true), S(), kNone, kDeleteLocal, {}, true},
      {"chosen again before its removal, gone from the server, changes inside", L(),
       L().Selected(false).Toggle(true), S(), kNone, kCreateRemote, {}, true},
      // New on the server under a parent that is not synchronised: a create
      // the first time, only recorded from the second decision on.
      {"new under an unselected parent, first decision", kNone, kNone, kNone, S(),
       kCreateLocal | kMeta, unselected},
      {"new under an unselected parent, second decision", kNone, kNone, kNone, S(),
       ZEV::FSA_SelectiveSyncSetNewFolder | kMeta, unselected, false, Below::kNothing,
       kCreateLocal | kMeta},
      // Decided again in the same pass (met under both places of a moved
      // ancestor): still only recorded.
      {"new under an unselected parent, third decision", kNone, kNone, kNone, S(),
       ZEV::FSA_SelectiveSyncSetNewFolder | kMeta, unselected, false, Below::kNothing,
       ZEV::FSA_SelectiveSyncSetNewFolder | kMeta},
      {"new under a parent switching off, second decision", kNone, kNone, kNone, S(),
       ZEV::FSA_SelectiveSyncSetNewFolder | kMeta, leaving, false, Below::kNothing,
       kCreateLocal | kMeta},
      // A parent chosen again in this pass brings what is new beneath it;
      // one that could not come back leaves it for a later pass.
      {"new under a parent switching on, second decision", kNone, kNone, kNone, S(),
       kCreateLocal | kMeta, returning, false, Below::kNothing, kCreateLocal | kMeta},
      {"new under a parent that failed to come back", kNone, kNone, kNone, S(), kMeta, notBack,
       false, Below::kNothing, kCreateLocal | kMeta},
      {"new under a selected parent, second decision",
       kNone,
       kNone,
       kNone,
       S(),
       kCreateLocal | kMeta,
       {},
       false,
       Below::kNothing,
       kCreateLocal | kMeta},
  });
}

// A folder gone from one side keeps what the other side does not know yet.
Case GoneFromServer(const char* name, Below below, Bits expected) {
  Case c{name, L(), L(), S(), kNone, expected};
  c.below = below;
  return c;
}
Case GoneFromHere(const char* name, Below below, Bits expected) {
  Case c{name, L(), kNone, S(), S(), expected};
  c.below = below;
  return c;
}

TEST_F(FolderDecisionTest, ContentNotYetOnTheOtherSideKeepsTheFolder) {
  Check({
      GoneFromServer("empty folder made inside", Below::kNewLocalChild, kCreateRemote),
      GoneFromServer("folder moved inside", Below::kMovedInLocalChild, kCreateRemote),
      GoneFromServer("empty folder made deeper down", Below::kNewLocalGrandchild, kCreateRemote),
      GoneFromServer("folder moved out only", Below::kMovedOutLocalChild, kDeleteLocal),
      GoneFromServer("server content below does not count", Below::kNewServerChild, kDeleteLocal),
      GoneFromHere("new file on the server", Below::kDownloadNewFile, kCreateLocal),
      GoneFromHere("changed file on the server", Below::kDownloadModifiedFile, kCreateLocal),
      GoneFromHere("folder new on the server", Below::kNewServerChild, kCreateLocal),
      GoneFromHere("folder moved inside on the server", Below::kMovedInServerChild, kCreateLocal),
      GoneFromHere("new file on the server deeper down", Below::kGrandchildDownload, kCreateLocal),
      GoneFromHere("files deleted here only", Below::kDeleteRemoteFileOnly, kDeleteRemote),
      GoneFromHere("file moved inside on the server", Below::kMovedInServerFile, kCreateLocal),
      GoneFromHere("file moved out on the server only", Below::kMovedOutServerFile,
                   kDeleteRemote),
      GoneFromHere("folder moved out on the server only", Below::kMovedOutServerChild,
                   kDeleteRemote),
      GoneFromHere("local changes below do not count", Below::kNewLocalChild, kDeleteRemote),
  });
}

TEST_F(FolderDecisionTest, ContentFoundBelowIsLogged) {
  FolderPath path{ParentRecord({})};
  const Case localSide = GoneFromServer("", Below::kNewLocalChild, 0);
  const Case serverSide = GoneFromHere("", Below::kDownloadNewFile, 0);
  ZEVTest::LogLines log;
  folderDelegate_->GetFolderSynchronizationActions(path, Folder(localSide));
  folderDelegate_->GetFolderSynchronizationActions(path, Folder(serverSide));
  EXPECT_EQ(1u, log.Containing("[Dtail:SyncEng  ] Detected contained non delete changes. "
                               "Coersing FSA_DeleteLocalFolder to FSA_CreateRemoteFolder. ")
                    .size());
  EXPECT_EQ(1u, log.Containing("[Dtail:SyncEng  ] Detected contained server changes not yet "
                               "downloaded. Coersing FSA_DeleteRemoteFolder to "
                               "FSA_CreateLocalFolder. ")
                    .size());
}

// The walk below a folder skips the path and meets a record only once, even
// when two folders swapped places and hold each other.
TEST_F(FolderDecisionTest, TheSearchBelowEndsOnRecordsThatHoldEachOther) {
  const FolderPtr folder = Record(L(), L(), S(), kNone);
  const FolderPtr child = Record(Child(St(), L"C", L"F"), Child(St(), L"C", L"F"), kNone, kNone);
  child->Subfolders.push_back(folder);
  folder->Subfolders.push_back(child);
  const FolderPtr parent = ParentRecord({});
  folder->Subfolders.push_back(parent);
  FolderPath path{parent};
  EXPECT_EQ(kDeleteLocal, folderDelegate_->GetFolderSynchronizationActions(path, folder));
  child->Subfolders.clear();
  folder->Subfolders.clear();
}

// A folder the server moved into a child of the folder gone from here is held
// by both: under the folder (its old place) and under the child. Met first at
// its old place, it still counts under the child, whichever order they come in.
TEST_F(FolderDecisionTest, AFolderMovedIntoAChildCountsWhereverItIsMetFirst) {
  const FolderPtr moved = Record(Child(St(), L"X", L"F"), kNone, Child(St(), L"sX", L"sF"),
                                 Child(St(), L"sX", L"sE"));
  const St serverChild = Child(St(), L"sE", L"sF");
  const FolderPtr child = Record(Child(St(), L"E", L"F"), kNone, serverChild, serverChild);
  child->Subfolders.push_back(moved);
  for (bool movedFirst : {true, false}) {
    SCOPED_TRACE(movedFirst ? "met first at its old place" : "met first under the child");
    const FolderPtr folder = Record(L(), kNone, S(), S());
    folder->Subfolders = movedFirst ? std::vector<FolderPtr>{moved, child}
                                    : std::vector<FolderPtr>{child, moved};
    FolderPath path{ParentRecord({})};
    EXPECT_EQ(kCreateLocal, folderDelegate_->GetFolderSynchronizationActions(path, folder));
  }
}

// A folder of a loop of moves: the move made here gives way; a server move stays as it is.
TEST_F(FolderDecisionTest, InALoopOfMovesTheLocalMoveIsTakenBack) {
  const struct {
    const char* name;
    St localCurrent, serverLast;
    Bits alone, inLoop;
  } rows[] = {
      {"moved here", L().Parent(L"Q"), S(), ZEV::FSA_MoveRemoteFolder, kMoveBack},
      {"moved on the server", L(), S().Parent(L"sOld"), ZEV::FSA_MoveLocalFolder,
       ZEV::FSA_MoveLocalFolder},
      // Taken back to where it stood, it would stand under another parent here than on the
      // server: it follows the server's move instead.
      {"moved on both sides", L().Parent(L"Q"), S().Parent(L"sOld"), ZEV::FSA_MoveRemoteFolder,
       ZEV::FSA_MoveLocalFolder},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FolderPtr folder = Record(L(), row.localCurrent, row.serverLast, S());
    FolderPath path{ParentRecord({})};
    EXPECT_EQ(row.alone, folderDelegate_->GetFolderSynchronizationActions(path, folder));
    folder->InMoveLoop = true;
    EXPECT_EQ(row.inLoop, folderDelegate_->GetFolderSynchronizationActions(path, folder));
  }
}

// The root record has no parent: it counts as neither read-only nor local
// content.
TEST_F(FolderDecisionTest, TheRootRecordHasNoParent) {
  St root = L();
  root.parent.clear();
  St serverRoot = S();
  serverRoot.parent.clear();
  FolderPath empty;
  EXPECT_EQ(0u, folderDelegate_->GetFolderSynchronizationActions(
                    empty, Record(root, root, serverRoot, serverRoot)));
  // A new folder with no parent may be made on the server.
  EXPECT_EQ(kCreateRemote | kDeleteLocal, folderDelegate_->GetFolderSynchronizationActions(
                                              empty, Record(kNone, root, kNone, kNone)));
  const St lc = root.LocalContent();
  EXPECT_EQ(kSyncable, folderDelegate_->GetFolderSynchronizationActions(
                           empty, Record(lc, lc, serverRoot, serverRoot)));
  EXPECT_TRUE(empty.empty());
}

// The decision to make a folder anew for a deleted server folder leaves the
// pair with the deleted one in place: the file half of the pass still reads
// what it held (the create replaces the pair when it is carried out).
TEST_F(FolderDecisionTest, TheDeletedServerFoldersRowOutlivesTheDecisionToMakeItAnew) {
  struct Row {
    const char* name;
    bool containsChanges;
    Below below;
    Bits expected;
  };
  const Row rows[] = {
      {"changes inside", true, Below::kNothing, kCreateRemote},
      {"empty folder made inside", false, Below::kNewLocalChild, kCreateRemote},
      {"nothing inside", false, Below::kNothing, kDeleteLocal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FolderInformation local = Info(L());
    const FolderInformation server = Info(S());
    database_->CorrelateFolders(local, server);
    Case c = GoneFromServer(row.name, row.below, row.expected);
    c.containsChanges = row.containsChanges;
    FolderPath path{ParentRecord({})};
    EXPECT_EQ(row.expected, folderDelegate_->GetFolderSynchronizationActions(path, Folder(c)));
    FolderInformation stored;
    EXPECT_TRUE(database_->GetFolderInformation(L"sF", stored));
    EXPECT_TRUE(database_->GetFolderInformation(L"F", stored));
  }
}

// Moved on both sides into folders that are one pair: the two moves are one,
// so the record only takes the new places; the renames are still decided.
TEST_F(FolderDecisionTest, MovedOnBothSidesIntoTheSameFolder) {
  St q = L();
  q.id = L"Q";
  St sq = S();
  sq.id = L"sQ";
  database_->CorrelateFolders(Info(q), Info(sq));
  Check({
      {"same folder", L(), L().Parent(L"Q"), S(), S().Parent(L"sQ"), ZEV::FSA_CorrelateFolders},
      {"same folder, renamed here", L(), L().Parent(L"Q").Name(L"A"), S(), S().Parent(L"sQ"),
       ZEV::FSA_CorrelateFolders | ZEV::FSA_RenameRemoteFolder},
      {"same folder, renamed on the server", L(), L().Parent(L"Q"), S(),
       S().Parent(L"sQ").Name(L"B"), ZEV::FSA_CorrelateFolders | ZEV::FSA_RenameLocalFolder},
      {"different folders: the local move", L(), L().Parent(L"Q"), S(), S().Parent(L"sOther"),
       ZEV::FSA_MoveRemoteFolder},
  });
}

TEST(TopLevelShareForPath, FindsTheNearestShareUpThePath) {
  // n: not shared, T: top-level share now, t: top-level share when last
  // synchronised (gone from the server since), -: no server record.
  struct Row {
    const char* elements;
    int expected;  // index of the share, -1 for none
  };
  const Row rows[] = {
      {"", -1}, {"n", -1},  {"T", 0},   {"nT", 1}, {"TT", 1},   {"Tn", 0},
      {"t", 0}, {"Tnn", 0}, {"T-", -1}, {"-T", 1}, {"nnn", -1}, {"T-n", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.elements);
    FolderPath path;
    for (const char* kind = row.elements; *kind != '\0'; ++kind) {
      St server = S();
      if (*kind == 'T' || *kind == 't') {
        server = server.Shared(FolderInformation::TopLevelShared);
      }
      const Opt none = kNone;
      path.push_back(*kind == '-'   ? Record(L(), L(), none, none)
                     : *kind == 't' ? Record(L(), L(), server, none)
                                    : Record(L(), L(), S(), server));
    }
    const FolderPtr untouched = boost::make_shared<SynchronizedFolder>();
    FolderPtr share = untouched;
    EXPECT_EQ(row.expected >= 0, ZEV::GetTopLevelShareForPath(path, share));
    EXPECT_EQ(row.expected >= 0 ? path[static_cast<size_t>(row.expected)] : untouched, share);
  }
}

// A delegate may replace any one layer: the others reach it through the
// virtual table.
TEST_F(FolderDecisionTest, EachLayerAsksTheNextInnerOneThroughTheVirtualTable) {
  struct Replaced : ZEV::FolderSynchronizationDelegate {
    using ZEV::FolderSynchronizationDelegate::FolderSynchronizationDelegate;
    std::uint64_t GetBidirectionalFolderSynchronizationActions(FolderPath&, FolderPtr) override {
      return ZEV::FSA_RenameRemoteFolder;
    }
  };
  Replaced delegate(local_, boost::make_shared<ZEVTest::UnbuiltServerHierarchy>(), database_);
  FolderPath path{ParentRecord({})};
  // Unchanged, but the replaced base asks for a rename, which the read-only
  // layer turns round for a read-only server folder.
  EXPECT_EQ(ZEV::FSA_RenameRemoteFolder,
            delegate.GetFolderSynchronizationActions(path, Record(L(), L(), S(), S())));
  EXPECT_EQ(ZEV::FSA_RenameLocalFolder,
            delegate.GetFolderSynchronizationActions(
                path, Record(L(), L(), S().ReadOnly(), S().ReadOnly())));
}

// Each layer logs its enter and exit lines, innermost first; an exit with no
// action is at Debug, one that asks for work at Verby. The outer layer shows
// the bits stored in the record.
TEST_F(FolderDecisionTest, TheLayersLogTheirEnterAndExitLines) {
  struct Run {
    FolderPtr folder;
    const char* record;   // how the record starts in the lines
    const char* stored;   // the stored bits, shown by the outer layer
    const char* bits[4];  // after the base, metadata, read-only and selection layers
  };
  const char* kNoAction = "SyncActions=[FSA_TakeNoFolderAction ]";
  const char* kCreate = "SyncActions=[FSA_CreateLocalFolder ]";
  const char* kCreateMeta = "SyncActions=[FSA_CreateLocalFolder FSA_LocalFolderMetaChange ]";
  Run runs[] = {
      {Record(L(), L(), S(), S()),
       " Local [FolderInfo: ",
       "SyncActions=[FSA_DeleteLocalFolder ]",
       {kNoAction, kNoAction, kNoAction, kNoAction}},
      {Record(kNone, kNone, kNone, S()),
       " Local UNKNOWN Remote",
       kNoAction,
       {kCreate, kCreateMeta, kCreateMeta, kCreateMeta}},
  };
  runs[0].folder->SyncActions = kDeleteLocal;
  const char* kLayers[] = {"GetBidirectionalFolderSynchronizationActions",
                           "GetFolderMetaDataSynchronizationActions",
                           "GetReadOnlyFolderSynchronizationActions",
                           "GetBidirectionalSelectiveSyncFolderSynchronizationActions"};

  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  ASSERT_NE(nullptr, logger);
  const ZEVLOG::Level previous = logger->GetOverride();
  logger->SetOverride(ZEVLOG::kDebugLevel);
  for (const Run& run : runs) {
    SCOPED_TRACE(run.record);
    FolderPath path{ParentRecord({})};
    ZEVTest::LogLines log;
    folderDelegate_->GetFolderSynchronizationActions(path, run.folder);
    // level, text, the actions the message ends with (null: none shown)
    std::vector<std::tuple<std::string, std::string, const char*>> want;
    const std::string outer = "GetFolderSynchronizationActions for ";
    want.emplace_back("Debug", "Enter " + outer + run.record, run.stored);
    for (int layer = 0; layer < 4; ++layer) {
      const std::string name = std::string(kLayers[layer]) + " for " + run.record;
      want.emplace_back("Debug", "Enter " + name, layer == 0 ? nullptr : run.bits[layer - 1]);
      want.emplace_back(run.bits[layer] == kNoAction ? "Debug" : "Verby", "Exit " + name,
                        run.bits[layer]);
    }
    want.emplace_back("Debug", "Exit " + outer + run.record, run.stored);

    const std::vector<std::string> lines = log.Containing("SyncEng  ] ");
    ASSERT_EQ(want.size(), lines.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const auto& [level, text, actions] = want[i];
      SCOPED_TRACE(text);
      EXPECT_NE(std::string::npos, lines[i].find("[" + level + ":SyncEng  ] " + text)) << lines[i];
      if (actions != nullptr) {
        // The actions end the message; the source position follows.
        EXPECT_NE(std::string::npos, lines[i].find(std::string(actions) + "   {")) << lines[i];
      }
    }
  }
  logger->SetOverride(previous);
}

}  // namespace
