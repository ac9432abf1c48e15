// ctest-label: component
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/FileDelegateFixture.h"
#include "foundation/Logger.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/FolderSynchronizationAction.h"
#include "support/LogLines.h"

namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::SynchronizedFile;
using ZEV::SynchronizedFolder;
using FilePtr = boost::shared_ptr<SynchronizedFile>;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;

// One state of a file; absent fields keep the base: folder "F", name
// "a.txt", version "v1", no capabilities, not local content, with content.
struct St {
  std::wstring folder = L"F";
  std::wstring name = L"a.txt";
  std::wstring version = L"v1";
  unsigned capabilities = 0;
  bool localContent = false;
  bool contentMissing = false;
  std::wstring id = L"X";
};

St Base() { return St{}; }
St Modified() {
  St s;
  s.version = L"v2";
  return s;
}
St MovedTo(const wchar_t* folder) {
  St s;
  s.folder = folder;
  return s;
}
St Renamed() {
  St s;
  s.name = L"b.txt";
  return s;
}
St Capable() {
  St s;
  s.capabilities = 1;
  return s;
}
// The record of a file whose content the workspace does not hold (a file of a
// deselected folder).
St ContentLess() {
  St s;
  s.version = L"0";
  s.contentMissing = true;
  return s;
}
St LocalContentState() {
  St s;
  s.localContent = true;
  return s;
}

FileInformation Info(const St& s) {
  FileInformation f;
  f.SetFileID(s.id);
  f.SetFolderID(s.folder);
  f.SetFileName(s.name);
  f.SetContentVersion(s.version);
  f.SetCapabilities(s.capabilities);
  f.SetLocalContent(s.localContent);
  f.SetCreationTime(s.contentMissing ? 0 : 1700000000);
  f.SetLastModified(s.contentMissing ? 0 : 1700000001);
  return f;
}

using Opt = std::optional<St>;
const Opt kNone;

FilePtr Record(const Opt& ll, const Opt& lc, const Opt& rl, const Opt& rc) {
  auto file = boost::make_shared<SynchronizedFile>();
  if (ll) {
    const FileInformation f = Info(*ll);
    file->Local.SetLastFile(&f);
  }
  if (lc) {
    const FileInformation f = Info(*lc);
    file->Local.SetCurrentFile(&f);
  }
  if (rl) {
    const FileInformation f = Info(*rl);
    file->Remote.SetLastFile(&f);
  }
  if (rc) {
    const FileInformation f = Info(*rc);
    file->Remote.SetCurrentFile(&f);
  }
  return file;
}

// The folder a file is looked at in: local ID "F", server ID "F", both
// present, selected, no bits.
struct FolderFacts {
  bool readOnly = false;
  std::uint64_t actions = 0;
  bool localContent = false;
  std::wstring selected = L"1";
  std::wstring toggle = L"0";
  std::wstring localID = L"F";
};

FolderPtr FolderWith(const FolderFacts& facts) {
  auto folder = boost::make_shared<SynchronizedFolder>();
  FolderInformation local;
  local.SetFolderID(facts.localID);
  local.SetLocalContent(facts.localContent);
  local.SetExtendedProperty(L"SELECTED", facts.selected);
  local.SetExtendedProperty(L"TOGGLESELECTED", facts.toggle);
  folder->LocalCheckpoint.SetLastFolder(&local);
  folder->LocalCheckpoint.SetCurrentFolder(&local);
  FolderInformation remote;
  remote.SetFolderID(L"F");
  remote.SetReadOnly(facts.readOnly);
  folder->RemoteCheckpoint.SetLastFolder(&remote);
  folder->RemoteCheckpoint.SetCurrentFolder(&remote);
  folder->SyncActions = facts.actions;
  return folder;
}

using FileDecisionTest = ZEVTest::FileDelegateFixture;

struct StandardCase {
  const char* name;
  Opt ll, lc, rl, rc;
  std::uint64_t expected;
};

TEST_F(FileDecisionTest, StandardLayer) {
  const StandardCase cases[] = {
      {"nothing changed", Base(), Base(), Base(), Base(), 0},
      {"nothing changed, local side only", Base(), Base(), kNone, kNone, 0},
      {"nothing changed, server side only", kNone, kNone, Base(), Base(), 0},
      {"new local", kNone, Base(), kNone, kNone, 0x4},
      {"new on the server", kNone, kNone, kNone, Base(), 0x1},
      {"new on both", kNone, Base(), kNone, Base(), 0x10},
      {"modified on both", Base(), Modified(), Base(), Modified(), 0x20},
      {"modified locally", Base(), Modified(), Base(), Base(), 0x8},
      {"modified on the server", Base(), Base(), Base(), Modified(), 0x2},
      {"server modified, local deleted", Base(), kNone, Base(), Modified(), 0x1},
      {"local modified, server deleted", Base(), Modified(), Base(), kNone, 0xC},
      {"local deleted, server renamed", Base(), kNone, Base(), Renamed(), 0x80},
      // A file moved to another folder here is no longer where the server's delete (often its
      // old folder's) found it: it goes up again as new, wherever its name may be.
      {"server deleted, local moved", Base(), MovedTo(L"G"), Base(), kNone, 0x4},
      {"server deleted, local moved and renamed", Base(),
       [] {
         St s = Renamed();
         s.folder = L"G";
         return s;
       }(),
       Base(), kNone, 0x4},
      {"renamed and capabilities changed on the server", Base(), Base(), Base(),
       [] {
         St s = Renamed();
         s.capabilities = 1;
         return s;
       }(),
       0x1400},
      {"local deleted, server reads as new", Base(), kNone, kNone, Base(), 0x80},
      {"deleted on both", Base(), kNone, Base(), kNone, 0xC0},
      {"moved locally", Base(), MovedTo(L"G"), Base(), Base(), 0x200},
      {"moved on the server", Base(), Base(), Base(), MovedTo(L"G"), 0x100},
      {"moved on both: the local move is taken", Base(), MovedTo(L"G"), Base(), MovedTo(L"H"),
       0x200},
      {"renamed locally", Base(), Renamed(), Base(), Base(), 0x800},
      {"renamed on the server", Base(), Base(), Base(), Renamed(), 0x400},
      {"moved and renamed locally", Base(),
       [] {
         St s = Renamed();
         s.folder = L"G";
         return s;
       }(),
       Base(), Base(), 0xA00},
      // A deletion wins over a pure move or rename on the other side.
      {"server deleted, local renamed", Base(), Renamed(), Base(), kNone, 0x40},
      {"local deleted, server moved", Base(), kNone, Base(), MovedTo(L"G"), 0x80},
      // Capabilities are tested after the delete rule.
      {"local deleted, server capabilities changed", Base(), kNone, Base(), Capable(), 0x80},
      {"server modified and capabilities changed", Base(), Base(), Base(),
       [] {
         St s = Modified();
         s.capabilities = 1;
         return s;
       }(),
       0x1002},
      {"server record without content", Base(), Base(), Base(),
       [] {
         St s;
         s.version = L"0";
         return s;
       }(),
       0},
  };
  ZEV::FolderPath path{FolderWith(FolderFacts())};
  for (const StandardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FilePtr file = Record(c.ll, c.lc, c.rl, c.rc);
    EXPECT_EQ(c.expected, delegate_->GetStandardFileSynchronizationActions(path, file));
    // In an ordinary, selected folder the other layers keep the set.
    EXPECT_EQ(c.expected, delegate_->GetFileSynchronizationActions(path, file));
  }
}

// A file deleted on one side and modified on the other is never deleted, in
// any folder.
TEST_F(FileDecisionTest, ADeletionAgainstAnEditGetsNoDeleteBit) {
  const FilePtr files[] = {Record(Base(), kNone, Base(), Modified()),
                           Record(Base(), Modified(), Base(), kNone)};
  FolderFacts readOnly;
  readOnly.readOnly = true;
  FolderFacts deselected;
  deselected.toggle = L"1";
  FolderFacts selecting;
  selecting.selected = L"0";
  selecting.toggle = L"1";
  FolderFacts localContent;
  localContent.localContent = true;
  for (const FolderFacts& facts : {FolderFacts(), readOnly, deselected, localContent}) {
    ZEV::FolderPath path{FolderWith(facts)};
    for (const FilePtr& file : files) {
      EXPECT_EQ(0u, delegate_->GetFileSynchronizationActions(path, file) &
                        (ZEV::FSA_DeleteLocalFile | ZEV::FSA_DeleteRemoteFile |
                         ZEV::FSA_SelectiveSyncFileDelete));
    }
  }
}

struct LayerCase {
  const char* name;
  Opt ll, lc, rl, rc;
  FolderFacts folder;
  std::uint64_t expected;
};

FolderFacts ReadOnlyFolder(std::uint64_t actions = 0) {
  FolderFacts f;
  f.readOnly = true;
  f.actions = actions;
  return f;
}
FolderFacts WithActions(std::uint64_t actions) {
  FolderFacts f;
  f.actions = actions;
  return f;
}
FolderFacts LocalContentFolder(std::uint64_t actions = 0) {
  FolderFacts f;
  f.localContent = true;
  f.actions = actions;
  return f;
}

TEST_F(FileDecisionTest, ReadOnlyLayer) {
  // A folder that the file left, as sync.db last recorded it.
  FolderInformation formerLocal;
  formerLocal.SetFolderID(L"RO");
  FolderInformation formerServer;
  formerServer.SetFolderID(L"ROS");
  formerServer.SetReadOnly(true);
  formerLocal.SetReadOnly(true);
  database_->CorrelateFolders(formerLocal, formerServer);
  FolderInformation ordinaryLocal;
  ordinaryLocal.SetFolderID(L"OK");
  FolderInformation ordinaryServer;
  ordinaryServer.SetFolderID(L"OKS");
  database_->CorrelateFolders(ordinaryLocal, ordinaryServer);

  const St lc = LocalContentState();
  const LayerCase cases[] = {
      {"local move into a read-only folder", MovedTo(L"G"), Base(), Base(), Base(),
       ReadOnlyFolder(), 0x40000},
      {"local move away from a read-only folder, seen there", Base(), MovedTo(L"G"), Base(), Base(),
       ReadOnlyFolder(), 0},
      {"local move out of a read-only folder", MovedTo(L"RO"), Base(), Base(), Base(),
       FolderFacts(), 0x40000},
      {"local move out of an ordinary folder", MovedTo(L"OK"), Base(), Base(), Base(),
       FolderFacts(), 0x200},
      {"local move out of a folder sync.db does not know", MovedTo(L"??"), Base(), Base(), Base(),
       FolderFacts(), 0x200},
      {"local move into a local-content folder", MovedTo(L"G"), Base(), Base(), Base(),
       LocalContentFolder(), 0x40000},
      {"local rename in a read-only folder", Base(), Renamed(), Base(), Base(), ReadOnlyFolder(),
       0x400},
      {"local delete in a read-only folder", Base(), kNone, Base(), Base(), ReadOnlyFolder(),
       0x10000},
      {"local delete in a read-only folder being deleted", Base(), kNone, Base(), Base(),
       ReadOnlyFolder(0x8), 0x80},
      {"deleted on both in a read-only folder", Base(), kNone, Base(), kNone, ReadOnlyFolder(),
       0x10040},
      {"new file in a read-only folder", kNone, Base(), kNone, kNone, ReadOnlyFolder(), 0x20000},
      {"modified file in a read-only folder", Base(), Modified(), Base(), Base(), ReadOnlyFolder(),
       0x20000},
      {"new file in a local-content folder", kNone, Base(), kNone, kNone, LocalContentFolder(),
       0x20000},
      {"new file in a folder going local content", kNone, Base(), kNone, kNone, WithActions(0x8000),
       0x20000},
      {"modified file in a folder going local content", Base(), Modified(), Base(), Base(),
       WithActions(0x8000), 0},
      {"new file in a folder going syncable", kNone, Base(), kNone, kNone, WithActions(0x10000),
       0x200000},
      {"local-content file in a folder going syncable", lc, lc, Base(), Base(),
       LocalContentFolder(0x10000), 0x200000},
      {"local-content file in a local-content folder", lc, lc, Base(), Base(), LocalContentFolder(),
       0},
      {"local-content file in a read-only folder", lc, lc, Base(), Base(), ReadOnlyFolder(), 0},
      {"local-content file in an ordinary folder", lc, lc, Base(), Base(), FolderFacts(), 0x200000},
      {"modified local-content file never uploads", lc,
       [] {
         St s = LocalContentState();
         s.version = L"v2";
         return s;
       }(),
       Base(), Base(), LocalContentFolder(), 0},
      {"local-content file renamed in a local-content folder", lc,
       [] {
         St s = LocalContentState();
         s.name = L"b.txt";
         return s;
       }(),
       Base(), Base(), LocalContentFolder(), 0},
      {"local-content file moved within local content", MovedTo(L"G"), LocalContentState(), Base(),
       Base(), LocalContentFolder(), 0x100000},
      // A record without content that the server has lost has nothing to upload.
      {"record without content on neither server side", kNone, ContentLess(), kNone, kNone,
       FolderFacts(), 0x40},
      {"record without content on neither server side, read-only folder", kNone, ContentLess(),
       kNone, kNone, ReadOnlyFolder(), 0x40},
      {"new file with content on neither server side", kNone, Base(), kNone, kNone, FolderFacts(),
       0x4},
      {"vanished local-content file", lc, kNone, Base(), Base(), FolderFacts(), 0x80000},
      {"vanished local-content file in a folder being deleted", lc, kNone, Base(), Base(),
       WithActions(0x8), 0x80},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZEV::FolderPath path{FolderWith(c.folder)};
    const FilePtr file = Record(c.ll, c.lc, c.rl, c.rc);
    EXPECT_EQ(c.expected, delegate_->GetReadOnlyFileSynchronizationActions(path, file));
  }
}

TEST_F(FileDecisionTest, SelectiveSyncLayer) {
  MakeFolder("Sel");
  WriteFile("Sel/f.txt", "content");
  MakeFolder("Other");
  WriteFile("Other/g.txt", "content");
  local_->Update(nullptr, false);
  const FolderInformation sel = LocalFolder("Sel");
  const FileInformation inSel = LocalFile("Sel/f.txt");
  const FileInformation inOther = LocalFile("Other/g.txt");

  FolderFacts selecting;  // not selected, becoming selected in this pass
  selecting.selected = L"0";
  selecting.toggle = L"1";
  selecting.localID = sel.GetFolderID();
  FolderFacts deselecting;  // selected, stopping in this pass
  deselecting.toggle = L"1";
  FolderFacts notHeld;  // deselected earlier
  notHeld.selected = L"0";

  auto state = [](const FileInformation& real, bool missing) {
    St s;
    s.id = real.GetFileID();
    s.folder = real.GetFolderID();
    s.contentMissing = missing;
    return s;
  };
  const St metadataOnly = state(inSel, true);
  const St withContent = state(inSel, false);
  const St elsewhere = state(inOther, true);
  St deletedInSel = Base();
  deletedInSel.folder = sel.GetFolderID();
  const LayerCase cases[] = {
      // A file whose folder stops being synchronised is never deleted on the server, only
      // forgotten: also in a subfolder that leaves with its parent.
      {"local delete in a folder being deselected", Base(), kNone, Base(), Base(), deselecting,
       0x80000},
      {"local delete in a folder leaving with its parent", Base(), kNone, Base(), Base(),
       WithActions(ZEV::FSA_SelectiveSyncDelete), 0x80000},
      {"server delete in a folder being deselected", Base(), Base(), Base(), kNone, deselecting,
       0x40},
      {"metadata-only file in a folder being selected", metadataOnly, metadataOnly, metadataOnly,
       metadataOnly, selecting, 0x2000},
      {"file with content in a folder being selected", withContent, withContent, withContent,
       withContent, selecting, 0},
      {"metadata-only file now held by another folder", elsewhere, elsewhere, elsewhere, elsewhere,
       selecting, 0},
      {"local delete in a folder being selected", deletedInSel, kNone, Base(), Base(), selecting,
       0x2000},
      // Deleted by the user where it was held while the server moved it here: the delete wins.
      {"local delete elsewhere of a file the server moved into a folder being selected", Base(),
       kNone, MovedTo(L"K"), Base(), selecting, 0x80},
      {"server delete in a folder being selected", metadataOnly, metadataOnly, metadataOnly, kNone,
       selecting, 0x40},
      // The server lost the file and the record of its last state went with its folder's: it is
      // forgotten, neither uploaded nor fetched.
      {"record without content, on neither server side, in a folder being selected", kNone,
       [&] {
         St s = metadataOnly;
         s.version = L"0";
         return s;
       }(),
       kNone, kNone, selecting, 0x40},
      {"nothing changed in an ordinary folder", Base(), Base(), Base(), Base(), FolderFacts(), 0},
      // A record without content left in a held folder (its fetch was cut after a server move
      // gave it this folder) is fetched; not where its folder's selection is changing, nor in a
      // folder the server does not let it write or one kept as local content.
      {"record without content in a held folder", ContentLess(), ContentLess(), Base(), Base(),
       FolderFacts(), 0x2000},
      {"record without content, modified on the server, in a held folder", ContentLess(),
       ContentLess(), Base(), Modified(), FolderFacts(), 0x2},
      {"record without content in a folder being deselected", ContentLess(), ContentLess(),
       Base(), Base(), deselecting, 0},
      {"record without content in a folder not held", ContentLess(), ContentLess(), Base(),
       Base(), notHeld, 0},
      {"record without content in a read-only folder", ContentLess(), ContentLess(), Base(),
       Base(), ReadOnlyFolder(), 0},
      {"record without content in a local-content folder", ContentLess(), ContentLess(), Base(),
       Base(), LocalContentFolder(), 0},
      {"record without content the server lost, in a held folder", ContentLess(), ContentLess(),
       Base(), kNone, FolderFacts(), 0x40},
      {"record without content, on neither server side, in a held folder", kNone, ContentLess(),
       kNone, kNone, FolderFacts(), 0x40},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZEV::FolderPath path{FolderWith(c.folder)};
    const FilePtr file = Record(c.ll, c.lc, c.rl, c.rc);
    EXPECT_EQ(c.expected, delegate_->GetSelectiveSyncFileSynchronizationActions(path, file));
  }
  // A record without states is returned as the lower layers left it.
  ZEV::FolderPath path{FolderWith(selecting)};
  EXPECT_EQ(0u, delegate_->GetSelectiveSyncFileSynchronizationActions(
                    path, boost::make_shared<SynchronizedFile>()));
}

// A move made on the server, from a source folder of the local view into the
// folder being looked at, by the selection and transition of both.
TEST_F(FileDecisionTest, SelectiveSyncMoveTable) {
  const FolderInformation top = local_->GetTopLevelFolder();
  MakeFolder("S10");
  MakeFolder("S11");
  WriteFile("S10/f.txt", "content");
  local_->Update(nullptr, false);
  const FolderInformation s10 = LocalFolder("S10");
  const FolderInformation s11 = local_->CoerseFolderToNotSelectiveSync(LocalFolder("S11"));
  const FolderInformation s00 = local_->SetNewFolder(top, L"S00");
  const FolderInformation s01 =
      local_->CoerseFolderToSelectiveSync(local_->SetNewFolder(top, L"S01"));
  ASSERT_TRUE(s11.IsSelectedForSync());
  ASSERT_EQ(L"1", s11.GetExtendedProperty(L"TOGGLESELECTED"));
  ASSERT_FALSE(s01.IsSelectedForSync());
  ASSERT_EQ(L"1", s01.GetExtendedProperty(L"TOGGLESELECTED"));
  const std::wstring fileID = LocalFile("S10/f.txt").GetFileID();

  struct Row {
    int number;
    bool s, t, d, u;
    std::uint64_t present, missing;
  };
  const Row rows[] = {
      {1, 1, 0, 1, 0, 0x100, 0x100},    {2, 1, 0, 0, 1, 0x100, 0x100},
      {3, 1, 0, 0, 0, 0xC000, 0xC000},  {4, 1, 0, 1, 1, 0x100, 0x100},
      {5, 0, 1, 1, 0, 0x8000, 0xA000},  {6, 0, 1, 0, 1, 0x8000, 0xA000},
      {7, 0, 1, 0, 0, 0x8000, 0x8000},  {8, 0, 1, 1, 1, 0x8000, 0x8000},
      {9, 0, 0, 1, 0, 0x8000, 0xA000},  {10, 0, 0, 0, 1, 0x8000, 0xA000},
      {11, 0, 0, 0, 0, 0x8000, 0x8000}, {12, 0, 0, 1, 1, 0x8000, 0x8000},
      {13, 1, 1, 1, 0, 0x100, 0x100},   {14, 1, 1, 0, 1, 0x100, 0x100},
      {15, 1, 1, 0, 0, 0xC000, 0xC000}, {16, 1, 1, 1, 1, 0xC000, 0xC000},
  };
  for (const Row& r : rows) {
    const FolderInformation& source = r.s ? (r.t ? s11 : s10) : (r.t ? s01 : s00);
    FolderFacts destination;
    destination.localID = L"D";
    destination.selected = r.d ? L"1" : L"0";
    destination.toggle = r.u ? L"1" : L"0";
    for (bool missing : {false, true}) {
      SCOPED_TRACE("row " + std::to_string(r.number) + (missing ? ", content missing" : ""));
      St local;
      local.id = fileID;
      local.folder = source.GetFolderID();
      local.contentMissing = missing;
      St serverLast = Base();
      serverLast.folder = L"SRC";
      const FilePtr file = Record(local, local, serverLast, Base());
      ZEV::FolderPath path{FolderWith(destination)};
      EXPECT_EQ(missing ? r.missing : r.present,
                delegate_->GetSelectiveSyncFileSynchronizationActions(path, file));
    }
  }

  // The source half of the move, seen in its old folder, is left alone.
  St local;
  local.id = fileID;
  local.folder = s00.GetFolderID();
  St serverLast = Base();
  serverLast.folder = L"SRC";
  St serverCurrent = Base();
  serverCurrent.folder = L"ELSEWHERE";
  ZEV::FolderPath path{FolderWith(FolderFacts())};
  EXPECT_EQ(0x100u, delegate_->GetSelectiveSyncFileSynchronizationActions(
                        path, Record(local, local, serverLast, serverCurrent)));
}

// A file on the disk whose server parent changed while it stays in the same local folder (a copy
// uploaded into a folder the server had deleted and got again) is no move out of that folder,
// even while the folder waits to leave the disk: the local copy is not removed ahead of the
// folder's own removal. A file of a folder that is not on the disk only has its parent set.
TEST_F(FileDecisionTest, AServerParentChangeWithinOneLocalFolderRemovesNothing) {
  MakeFolder("Leaving");
  WriteFile("Leaving/f.txt", "content");
  local_->Update(nullptr, false);
  const FolderInformation leaving = local_->CoerseFolderToNotSelectiveSync(LocalFolder("Leaving"));
  const FolderInformation away = local_->SetNewFolder(local_->GetTopLevelFolder(), L"Away");
  struct Row {
    const FolderInformation& folder;
    std::uint64_t expected;
  };
  for (const Row& r : {Row{leaving, 0x100}, Row{away, 0x8000}}) {
    SCOPED_TRACE(r.folder.GetFolderName());
    FolderFacts same;
    same.localID = r.folder.GetFolderID();
    same.selected = r.folder.GetExtendedProperty(L"SELECTED");
    same.toggle = r.folder.GetExtendedProperty(L"TOGGLESELECTED");
    St local;
    local.id = LocalFile("Leaving/f.txt").GetFileID();
    local.folder = r.folder.GetFolderID();
    St serverLast = Base();
    serverLast.folder = L"GONE";
    ZEV::FolderPath path{FolderWith(same)};
    EXPECT_EQ(r.expected, delegate_->GetSelectiveSyncFileSynchronizationActions(
                              path, Record(local, local, serverLast, Base())));
  }
}

TEST_F(FileDecisionTest, AMoveFromASourceFolderMissingFromTheLocalViewKeepsItsSet) {
  St local;
  local.folder = L"not-in-the-local-view";
  St serverLast = Base();
  serverLast.folder = L"SRC";
  const FilePtr file = Record(local, local, serverLast, Base());
  ZEV::FolderPath path{FolderWith(FolderFacts())};
  ZEVTest::LogLines log;
  EXPECT_EQ(0x100u, delegate_->GetFileSynchronizationActions(path, file));
  EXPECT_EQ(1u,
            log.Containing("Source folder doesn't exist for local file move operation: ").size());
}

// Each layer logs its enter and exit lines; the exit level tells an empty set
// (Debug) from one that asks for work (Verby).
TEST_F(FileDecisionTest, TheLayersLogTheirEnterAndExitLines) {
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  ASSERT_NE(nullptr, logger);
  const ZEVLOG::Level previous = logger->GetOverride();
  logger->SetOverride(ZEVLOG::kDebugLevel);
  ZEV::FolderPath path{FolderWith(FolderFacts())};
  ZEVTest::LogLines log;
  delegate_->GetFileSynchronizationActions(path, Record(kNone, Base(), kNone, kNone));
  ZEVTest::LogLines unchangedLog;
  delegate_->GetFileSynchronizationActions(path, Record(Base(), Base(), Base(), Base()));
  logger->SetOverride(previous);

  const std::string upload = " SyncActions=[FSA_UploadNewFile ]";
  const std::string none = " SyncActions=[FSA_TakeNoFileAction ]";
  struct Line {
    const char* level;
    std::string text;
  };
  const Line newFile[] = {
      {"Debug", "Enter GetStandardFileSynchronizationActions for  Local [FileInfo: "},
      // The standard layer's exit shows the set stored in the record.
      {"Verby", "Exit GetStandardFileSynchronizationActions for  Local"},
      {"Debug", "Enter GetReadOnlyFileSynchronizationActions for "},
      {"Verby",
       "File Readonly action analysis: moveAwayFromThisFolder(0),isLocalContent(0),"
       "parentIsGoingLocalContent(0),parentAlreadyLocalContent(0),parentIsGoingSyncable(0),"
       "parentIsBeingDeleted0)"},
      {"Verby", "Exit GetReadOnlyFileSynchronizationActions for "},
      {"Debug", "Enter GetSelectiveSyncFileSynchronizationActions for "},
      {"Verby", "Exit GetSelectiveSyncFileSynchronizationActions for "},
      {"Debug", "GetFileSynchronizationActionsfor  Local [FileInfo: "},
  };
  const std::vector<std::string> lines = log.Containing("[");
  size_t at = 0;
  for (const Line& expected : newFile) {
    SCOPED_TRACE(expected.text);
    const std::string tag = std::string("[") + expected.level + ":SyncEng  ] ";
    while (at < lines.size() && lines[at].find(tag + expected.text) == std::string::npos) {
      ++at;
    }
    ASSERT_LT(at, lines.size()) << "missing or out of order";
    if (std::string(expected.text).rfind("Exit GetStandard", 0) == 0) {
      EXPECT_NE(std::string::npos, lines[at].find(none)) << lines[at];
    } else if (std::string(expected.text).find("Exit") != std::string::npos ||
               std::string(expected.text).rfind("GetFileSynchronizationActionsfor", 0) == 0) {
      EXPECT_NE(std::string::npos, lines[at].find(upload)) << lines[at];
    }
    ++at;
  }
  EXPECT_EQ(1u, unchangedLog
                    .Containing("[Debug:SyncEng  ] Exit GetSelectiveSyncFileSynchronizationActions")
                    .size());
}

}  // namespace
