// ctest-label: component
// The analysis of a pass over real parts: which records each folder's Files
// receives and with which bits, the join of moved files across folders, the
// ContainsChanges marks, the walk order and its failures.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestUploads.h"
#include "filesync/FileAnalysisFixture.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/IAbortOperationCheck.h"
#include "localmodel/records/FolderSynchronizationAction.h"

namespace ZEVTest {
namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::FolderPath;

using FileAnalysisTest = FileAnalysisFixture;

// A file with a server-side record that only this agent knows: what a
// local-content file is paired with in sync.db.
FileInformation PrivateServerRecord(const FolderInformation& folder, const std::wstring& name) {
  FileInformation file;
  file.SetFileID(L"local-content-" + name);
  file.SetFolderID(folder.GetFolderID());
  file.SetFileName(name);
  file.SetContentVersion(L"1");
  return file;
}

std::string Substitute(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& value : values) {
    const std::string token = "{" + value.first + "}";
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) {
      text.replace(at, token.size(), value.second);
    }
  }
  return text;
}

// One folder on both sides, "<dir>" locally and its server folder.
struct Place {
  std::string dir;
  FolderInformation server;
  FolderPtr folder;
  std::map<std::string, std::string> values;  // substituted into the expected lines
};

struct ContentsCase {
  const char* name;
  std::function<void(Place&)> create;  // before both sides are read
  std::function<void(Place&)> record;  // sync.db as the last pass left it
  std::function<void(Place&)> change;  // after that pass; both sides are read again
  std::vector<std::string> expected;   // FilesOf the folder
};

TEST_F(FileAnalysisTest, FolderContentsBecomeRecordsWithTheirBits) {
  MakeDelegate();
  const ContentsCase cases[] = {
      {"new on both sides, names differing in case: one record",
       [&](Place& p) {
         WriteLocal(p.dir + "/Report.txt", "local");
         Upload(p.server, "report.TXT", "server");
       },
       nullptr,
       nullptr,
       {"local ->Report.txt server ->report.TXT 0x10"}},
      {"a new local file that sync.db knows goes to the move analysis, not the name merge",
       [&](Place& p) {
         WriteLocal(p.dir + "/a.txt", "moved in");
         Upload(p.server, "a.txt", "server");
       },
       [&](Place& p) {
         // Correlated while it stood in another folder.
         FileInformation before = LocalFile(p.dir + "/a.txt");
         before.SetFolderID(L"another-local-folder");
         FolderInformation elsewhere;
         elsewhere.SetFolderID(L"another-server-folder");
         Correlate(before, PrivateServerRecord(elsewhere, L"a.txt"));
       },
       nullptr,
       {"local ->a.txt server ->- 0x4", "local ->- server ->a.txt 0x1"}},
      {"two new local names differing in case stay two; the server file joins the second",
       [&](Place& p) {
         WriteLocal(p.dir + "/Notes.txt", "one");
         WriteLocal(p.dir + "/NOTES.txt", "two");
         Upload(p.server, "notes.txt", "server");
       },
       [&](Place& p) {
         std::vector<FileInformation> listed;
         local_->GetFiles(LocalFolder(p.dir), listed);
         ASSERT_EQ(2u, listed.size());
         p.values["first"] = Narrow(listed[0].GetFileName());
         p.values["second"] = Narrow(listed[1].GetFileName());
       },
       nullptr,
       {"local ->{first} server ->- 0x4", "local ->{second} server ->notes.txt 0x10"}},
      // In a read-only server folder, where local content stays as it is.
      {"a local-content record without actions is kept, a plain one is not",
       [&](Place& p) {
         WriteLocal(p.dir + "/kept.txt", "local only");
         WriteLocal(p.dir + "/plain.txt", "plain");
         Upload(p.server, "plain.txt", "plain");
       },
       [&](Place& p) {
         const FileInformation kept =
             local_->SetFileLocalContent(LocalFile(p.dir + "/kept.txt"), true);
         p.values["kept"] = Narrow(kept.GetFileName());
         FolderInformation readOnly = *p.folder->RemoteCheckpoint.GetCurrentFolder();
         readOnly.SetReadOnly(true);
         p.folder->RemoteCheckpoint.SetLastFolder(&readOnly);
         p.folder->RemoteCheckpoint.SetCurrentFolder(&readOnly);
         Correlate(kept, PrivateServerRecord(p.server, L"kept.txt"));
         Correlate(LocalFile(p.dir + "/plain.txt"), ServerFile(p.server, "plain.txt"));
       },
       nullptr,
       {"local {kept}>{kept} server kept.txt>kept.txt 0x0"}},
      {"deleted on both sides: kept with both delete bits",
       [&](Place& p) {
         WriteLocal(p.dir + "/gone.txt", "gone");
         Upload(p.server, "gone.txt", "gone");
       },
       [&](Place& p) {
         Correlate(LocalFile(p.dir + "/gone.txt"), ServerFile(p.server, "gone.txt"));
       },
       [&](Place& p) {
         RemoveLocal(p.dir + "/gone.txt");
         api_->DeleteServerFile(ServerFile(p.server, "gone.txt"));
       },
       {"local gone.txt>- server gone.txt>- 0xc0"}},
  };
  int index = 0;
  for (const ContentsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Place place{"case" + std::to_string(++index), {}, nullptr, {}};
    MakeLocalFolder(place.dir);
    place.server = MakeServerFolder(ServerRoot(), place.dir);
    c.create(place);
    Refresh();
    const FolderPtr folder = SyncedFolder(place.dir, place.server);
    place.folder = folder;
    if (c.record) {
      c.record(place);
    }
    if (c.change) {
      c.change(place);
      Refresh();
    }
    FolderPath path{folder};
    delegate_->AnalyzeFiles(path);
    std::vector<std::string> expected;
    for (const std::string& line : c.expected) {
      expected.push_back(Substitute(line, place.values));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FilesOf(folder));
    EXPECT_EQ(FolderPath{folder}, path);
  }
}

struct MoveCase {
  const char* name;
  bool onServer;
  bool oldFolderFirst;
  bool onBothSides = false;  // the same move on disk and on the server (onServer unused)
};

// A file moved from P to Q is one record in both folders' Files, whichever
// folder the walk meets first.
TEST_F(FileAnalysisTest, AMovedFileIsOneRecordInBothFolders) {
  MakeDelegate();
  const MoveCase cases[] = {
      {"moved locally, P walked first", false, true},
      {"moved locally, Q walked first", false, false},
      {"moved on the server, P walked first", true, true},
      {"moved on the server, Q walked first", true, false},
      // Each side's half meets a record of its own in Q; both must end in one record, or
      // the half without the server's state reads as deleted there.
      {"moved the same way on both sides, P walked first", false, true, true},
      {"moved the same way on both sides, Q walked first", false, false, true},
  };
  int index = 0;
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "move" + std::to_string(++index);
    const FolderPair folders = MakeFolderPair(dir, "P", "Q");
    const FolderInformation& server = folders.server;
    const FolderInformation& serverP = folders.first;
    const FolderInformation& serverQ = folders.second;
    WriteLocal(dir + "/P/f.txt", "moving");
    Upload(serverP, "f.txt", "moving");
    Refresh();
    Correlate(LocalFile(dir + "/P/f.txt"), ServerFile(serverP, "f.txt"));
    const FolderPtr top = SyncedFolder(dir, server);
    const FolderPtr p = SyncedFolder(dir + "/P", serverP);
    const FolderPtr q = SyncedFolder(dir + "/Q", serverQ);
    top->Subfolders =
        c.oldFolderFirst ? std::vector<FolderPtr>{p, q} : std::vector<FolderPtr>{q, p};
    if (c.onServer || c.onBothSides) {
      api_->MoveServerFile(ServerFile(serverP, "f.txt"), serverQ);
    }
    if (!c.onServer || c.onBothSides) {
      MoveLocal(dir + "/P/f.txt", dir + "/Q/f.txt");
    }
    Refresh();

    FolderPath path{top};
    delegate_->AnalyzeFiles(path);
    ASSERT_EQ(1u, p->Files.size()) << ::testing::PrintToString(FilesOf(p));
    ASSERT_EQ(1u, q->Files.size()) << ::testing::PrintToString(FilesOf(q));
    const FilePtr file = p->Files[0];
    EXPECT_EQ(file, q->Files[0]);
    if (c.onBothSides) {
      for (const ZEV::FileCheckpoint* side : {&file->Local, &file->Remote}) {
        ASSERT_TRUE(side->GetLastFile() && side->GetCurrentFile());
        EXPECT_NE(side->GetLastFile()->GetFolderID(), side->GetCurrentFile()->GetFolderID());
      }
      FolderPath toQ{top, q};
      EXPECT_EQ(0u, delegate_->GetFileSynchronizationActions(toQ, file) &
                        (ZEV::FSA_DeleteLocalFile | ZEV::FSA_DeleteRemoteFile));
      continue;
    }
    const ZEV::FileCheckpoint& moved = c.onServer ? file->Remote : file->Local;
    const ZEV::FileCheckpoint& still = c.onServer ? file->Local : file->Remote;
    const std::wstring pID =
        c.onServer ? serverP.GetFolderID() : LocalFolder(dir + "/P").GetFolderID();
    const std::wstring qID =
        c.onServer ? serverQ.GetFolderID() : LocalFolder(dir + "/Q").GetFolderID();
    ASSERT_TRUE(moved.GetLastFile() && moved.GetCurrentFile());
    EXPECT_EQ(pID, moved.GetLastFile()->GetFolderID());
    EXPECT_EQ(qID, moved.GetCurrentFile()->GetFolderID());
    ASSERT_TRUE(still.GetLastFile() && still.GetCurrentFile());
    EXPECT_EQ(still.GetLastFile()->GetFolderID(), still.GetCurrentFile()->GetFolderID());
    // Seen from Q the record asks for the move on the other side.
    FolderPath toQ{top, q};
    EXPECT_EQ(c.onServer ? ZEV::FSA_MoveLocalFile : ZEV::FSA_MoveRemoteFile,
              delegate_->GetFileSynchronizationActions(toQ, file));
  }
}

// A file in S moved to the top on the server and into P on disk lies in three
// folders: the record that ends up holding both halves must stand in P, which
// holds its local current state and so runs the server move, whichever of P
// and S the walk meets first.
TEST_F(FileAnalysisTest, AFileMovedToDifferentPlacesOnBothSidesStandsWhereItsMoveRuns) {
  MakeDelegate();
  for (const bool newFolderFirst : {true, false}) {
    SCOPED_TRACE(newFolderFirst ? "P walked first" : "S walked first");
    const std::string dir = newFolderFirst ? "apart1" : "apart2";
    const FolderPair folders = MakeFolderPair(dir, "P", "S");
    const FolderInformation& server = folders.server;
    const FolderInformation& serverP = folders.first;
    const FolderInformation& serverS = folders.second;
    WriteLocal(dir + "/S/f.txt", "moving");
    Upload(serverS, "f.txt", "moving");
    Refresh();
    Correlate(LocalFile(dir + "/S/f.txt"), ServerFile(serverS, "f.txt"));
    const FolderPtr top = SyncedFolder(dir, server);
    const FolderPtr p = SyncedFolder(dir + "/P", serverP);
    const FolderPtr s = SyncedFolder(dir + "/S", serverS);
    top->Subfolders = newFolderFirst ? std::vector<FolderPtr>{p, s} : std::vector<FolderPtr>{s, p};
    api_->MoveServerFile(ServerFile(serverS, "f.txt"), server);
    MoveLocal(dir + "/S/f.txt", dir + "/P/f.txt");
    Refresh();

    FolderPath path{top};
    delegate_->AnalyzeFiles(path);
    for (const FolderPtr& folder : {top, p, s}) {
      ASSERT_EQ(1u, folder->Files.size()) << ::testing::PrintToString(FilesOf(folder));
    }
    const FilePtr file = p->Files[0];
    EXPECT_EQ(file, top->Files[0]);
    EXPECT_EQ(file, s->Files[0]);
    for (const ZEV::FileCheckpoint* side : {&file->Local, &file->Remote}) {
      ASSERT_TRUE(side->GetLastFile() && side->GetCurrentFile());
    }
    EXPECT_EQ(LocalFolder(dir + "/P").GetFolderID(), file->Local.GetCurrentFile()->GetFolderID());
    FolderPath toP{top, p};
    EXPECT_NE(0u, delegate_->GetFileSynchronizationActions(toP, file) & ZEV::FSA_MoveRemoteFile);
  }
}

// The server file a pass made from a local file's upload, the process ending before it
// recorded the pair: made with the local file's universal ID, as the upload sends it.
struct LostUploadCase {
  const char* name;
  const char* to;                 // the local file's place at the next pass
  const char* edit;               // written there after the kill; null: none
  bool pairedWithGoneServerFile;  // a re-upload of a file the server deleted since its pass
  bool pairs;
  std::uint64_t bits;  // of the record seen from the folder that holds the local file
};

// Whichever folder the analysis walks first, a server file new to it that carries the universal
// ID of a local file going up as new, with the same bytes, is that file's own upload whose record
// was lost: the two are paired at the server's place, and the local file's move or rename since
// decides as a change of its own. Other bytes may be another computer's that carries the ID too:
// those stay apart.
TEST_F(FileAnalysisTest, AServerFileMadeFromALostUploadPairsWithItsLocalFileByUniversalID) {
  MakeDelegate();
  using namespace ZEV;
  const LostUploadCase cases[] = {
      {"moved to another folder", "Q/f.txt", nullptr, false, true, FSA_MoveRemoteFile},
      {"renamed in place", "P/g.txt", nullptr, false, true, FSA_RenameRemoteFile},
      {"moved and renamed", "Q/g.txt", nullptr, false, true,
       FSA_MoveRemoteFile | FSA_RenameRemoteFile},
      {"moved after its server copy was deleted", "Q/f.txt", nullptr, true, true,
       FSA_MoveRemoteFile},
      {"moved and edited", "Q/f.txt", "edited", false, false, FSA_UploadNewFile},
      {"edited after its server copy was deleted", "Q/f.txt", "edited", true, false,
       FSA_UploadNewFile | FSA_UploadModifiedFile},
  };
  int index = 0;
  for (const LostUploadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "lost" + std::to_string(++index);
    const FolderPair folders = MakeFolderPair(dir, "P", "Q");
    const FolderInformation& server = folders.server;
    const FolderInformation& serverP = folders.first;
    const FolderInformation& serverQ = folders.second;
    WriteLocal(dir + "/P/f.txt", "sent");
    if (c.pairedWithGoneServerFile) {
      Upload(serverP, "f.txt", "sent");
    }
    Refresh();
    const FileInformation local = LocalFile(dir + "/P/f.txt");
    ASSERT_FALSE(local.GetFileUnivID().empty());
    if (c.pairedWithGoneServerFile) {
      const FileInformation gone = ServerFile(serverP, "f.txt");
      Correlate(local, gone);
      api_->DeleteServerFile(gone);
    }
    const ZEVRefTest::UploadSlot slot =
        ZEVRefTest::StartUpload(*client_, Narrow(serverP.GetFolderID()), "f.txt", 4);
    ASSERT_EQ("successful", ZEVRefTest::PostBytes(*client_, slot, 0, "sent", "f.txt"));
    const std::string birth = std::to_string(local.GetCreationTime() * 1000);
    client_->SendXml("POST", "/files/",
                     ZEVRefTest::Form({{"parentid", Narrow(serverP.GetFolderID())},
                                       {"name", "f.txt"},
                                       {"size", "4"},
                                       {"clientCreateDate", birth},
                                       {"clientUpdateDate", birth},
                                       {"md5", ZEVRefTest::Md5Of("sent")},
                                       {"externalId", slot.batchId},
                                       {"universalId", Narrow(local.GetFileUnivID())}}));
    const FolderPtr top = SyncedFolder(dir, server);
    const FolderPtr p = SyncedFolder(dir + "/P", serverP);
    const FolderPtr q = SyncedFolder(dir + "/Q", serverQ);
    top->Subfolders = index % 2 == 0 ? std::vector<FolderPtr>{p, q} : std::vector<FolderPtr>{q, p};
    MoveLocal(dir + "/P/f.txt", dir + "/" + c.to);
    if (c.edit != nullptr) {
      WriteLocal(dir + "/" + c.to, c.edit);
    }
    Refresh();

    FolderPath path{top};
    delegate_->AnalyzeFiles(path);
    const FileInformation moved = LocalFile(dir + "/" + c.to);
    const FileInformation made = ServerFile(serverP, "f.txt");
    std::wstring pairedWith;
    EXPECT_EQ(c.pairs,
              database_->GetCorrelatedFileID(moved, pairedWith) && pairedWith == made.GetFileID());
    const FolderPtr holder = c.to[0] == 'Q' ? q : p;
    FilePtr record;
    for (const FilePtr& file : holder->Files) {
      const FileInformation* current = file->Local.GetCurrentFile();
      if (current != nullptr && current->GetFileID() == moved.GetFileID()) {
        record = file;
      }
    }
    ASSERT_TRUE(record) << ::testing::PrintToString(FilesOf(holder));
    FolderPath toHolder{top, holder};
    EXPECT_EQ(c.bits, delegate_->GetFileSynchronizationActions(toHolder, record))
        << ::testing::PrintToString(FilesOf(p)) << ::testing::PrintToString(FilesOf(q));
    if (c.pairs) {
      EXPECT_TRUE(record->Remote.GetCurrentFile() &&
                  record->Remote.GetCurrentFile()->GetFileID() == made.GetFileID());
    } else {
      const bool comesDown =
          std::any_of(p->Files.begin(), p->Files.end(), [&](const FilePtr& file) {
            return file->Local.GetCurrentFile() == nullptr &&
                   file->Remote.GetCurrentFile() != nullptr &&
                   file->Remote.GetCurrentFile()->GetFileID() == made.GetFileID();
          });
      EXPECT_TRUE(comesDown) << "the server's file comes down beside it";
    }
  }
}

// Below "t": A/B/C holds a new local file; D a file deleted locally; E an
// unchanged file; X a locally modified file while X was deleted on the
// server; Y an unchanged file while Y was deleted on the server; F nothing,
// but already flagged. The folder bits come from the real folder decision.
TEST_F(FileAnalysisTest, FoldersHoldingChangesAreFlaggedUpToTheRoot) {
  MakeDelegate();
  const auto realFolders =
      boost::make_shared<ZEV::FolderSynchronizationDelegate>(local_, serverHierarchy_, database_);
  folders_->decide = [&](FolderPath& path, FolderPtr folder) {
    return realFolders->GetFolderSynchronizationActions(path, folder);
  };
  std::map<std::string, FolderInformation> server;
  const char* const folderNames[] = {"t",   "t/A", "t/A/B", "t/A/B/C", "t/D",
                                     "t/E", "t/F", "t/X",   "t/Y"};
  for (const std::string relative : folderNames) {
    MakeLocalFolder(relative);
    const size_t slash = relative.rfind('/');
    server[relative] = MakeServerFolder(
        slash == std::string::npos ? ServerRoot() : server[relative.substr(0, slash)],
        relative.substr(slash == std::string::npos ? 0 : slash + 1));
  }
  const std::pair<const char*, const char*> synced[] = {
      {"t/D", "d.txt"}, {"t/E", "e.txt"}, {"t/X", "x.txt"}, {"t/Y", "y.txt"}};
  for (const auto& file : synced) {
    WriteLocal(std::string(file.first) + "/" + file.second, "synced");
    Upload(server[file.first], file.second, "synced");
  }
  Refresh();
  std::map<std::string, FolderPtr> records;
  for (const std::string relative : folderNames) {
    records[relative] = SyncedFolder(relative, server[relative]);
    const size_t slash = relative.rfind('/');
    if (slash != std::string::npos) {
      records[relative.substr(0, slash)]->Subfolders.push_back(records[relative]);
    }
  }
  for (const auto& file : synced) {
    Correlate(LocalFile(std::string(file.first) + "/" + file.second),
              ServerFile(server[file.first], file.second));
  }
  records["t/F"]->ContainsChanges = true;

  WriteLocal("t/A/B/C/new.txt", "new");
  RemoveLocal("t/D/d.txt");
  WriteLocal("t/X/x.txt", "modified, and longer");
  for (const char* gone : {"t/X", "t/Y"}) {
    api_->DeleteFolder(server[gone]);
    records[gone]->RemoteCheckpoint.SetCurrentFolder(nullptr);
  }
  Refresh();

  FolderPath path{records["t"]};
  delegate_->AnalyzeFiles(path);
  const std::map<std::string, bool> flagged = {{"t", true},       {"t/A", true},  {"t/A/B", true},
                                               {"t/A/B/C", true}, {"t/D", false}, {"t/E", false},
                                               {"t/F", true},     {"t/X", true},  {"t/Y", false}};
  for (const auto& expected : flagged) {
    EXPECT_EQ(expected.second, records[expected.first]->ContainsChanges) << expected.first;
  }
  EXPECT_EQ(std::vector<std::string>{"local d.txt>- server d.txt>d.txt 0x80"},
            FilesOf(records["t/D"]));
  EXPECT_EQ(std::vector<std::string>{"local x.txt>x.txt server x.txt>- 0xc"},
            FilesOf(records["t/X"]));
  // The flag keeps the folder with the local edit; the other goes.
  EXPECT_EQ(0u, records["t/X"]->SyncActions & ZEV::FSA_DeleteLocalFolder);
  EXPECT_NE(0u, records["t/Y"]->SyncActions & ZEV::FSA_DeleteLocalFolder);
}

// c holds s1 and s3, s1 holds s2, and s2 holds c again. Each folder is
// analysed and finalised once, its subfolders inside its own Before and
// After, and the folder delegate decides a folder with the folder itself off
// the path.
TEST_F(FileAnalysisTest, TheWalkNestsSubfoldersAndSkipsFoldersOnThePath) {
  MakeDelegate();
  const FolderInformation serverC = MakeServerFolder(ServerRoot(), "c");
  FolderInformation serverOf[4];
  MakeLocalFolder("c");
  for (const std::string sub : {"c/s1", "c/s1/s2", "c/s3"}) {
    MakeLocalFolder(sub);
  }
  serverOf[1] = MakeServerFolder(serverC, "s1");
  serverOf[2] = MakeServerFolder(serverOf[1], "s2");
  serverOf[3] = MakeServerFolder(serverC, "s3");
  WriteLocal("c/s1/s2/new.txt", "new");
  Refresh();
  const FolderPtr c = SyncedFolder("c", serverC);
  const FolderPtr s1 = SyncedFolder("c/s1", serverOf[1]);
  const FolderPtr s2 = SyncedFolder("c/s1/s2", serverOf[2]);
  const FolderPtr s3 = SyncedFolder("c/s3", serverOf[3]);
  c->Subfolders = {s1, s3};
  s1->Subfolders = {s2};
  s2->Subfolders = {c};

  FolderPath path{c};
  delegate_->AnalyzeFiles(path);
  s2->Subfolders.clear();  // the cycle would keep the records alive

  EXPECT_EQ(FolderPath{c}, path);
  EXPECT_EQ(1u, s2->Files.size());
  const std::vector<std::string> events = {
      "analyze( c",   "analyze( s1",  "analyze( s2",  ")analyze s2",
      ")analyze s1",  "analyze( s3",  ")analyze s3",  ")analyze c",
      "finalize( c",  "finalize( s1", "finalize( s2", ")finalize s2",
      ")finalize s1", "finalize( s3", ")finalize s3", ")finalize c"};
  EXPECT_EQ(events, events_->events);
  // "<folder>:<path>:<ContainsChanges>"; finalisation asks before and after
  // the folder's files and subfolders.
  const std::vector<std::string> questions = {"s2:c/s1:0", "s1:c:0", "s3:c:0",    "c::0",
                                              "c::0",      "s1:c:0", "s2:c/s1:0", "s2:c/s1:1",
                                              "s1:c:1",    "s3:c:0", "s3:c:0",    "c::1"};
  EXPECT_EQ(questions, folders_->questions);
}

// Every sync.db read of the analysis, and the hierarchies' reads, with
// whether a transaction was open; armed, the correlation look-up writes a row
// and then fails.
std::vector<std::string> gReads;
ZEV::ITransactionalDatabase* gDatabase = nullptr;
bool gFailCorrelation = false;

std::string OpenOrNot() { return gDatabase->IsInTransaction() ? " in transaction" : " outside"; }

class ProbingDatabase : public SyncDatabase {
 public:
  explicit ProbingDatabase(const std::wstring& path) : SyncDatabase(path) { gDatabase = this; }
  void GetFilesInFolder(const std::wstring& folderID, std::vector<FileInformation>& out) override {
    gReads.push_back("last states" + OpenOrNot());
    SyncDatabase::GetFilesInFolder(folderID, out);
  }
  void GetFilesInFolders(const std::wstring& localID, const std::wstring& remoteID,
                         std::vector<FileInformation>& local,
                         std::vector<FileInformation>& remote) override {
    gReads.push_back("both last states" + OpenOrNot());
    SyncDatabase::GetFilesInFolders(localID, remoteID, local, remote);
  }
  bool GetCorrelatedFileID(const FileInformation& file, std::wstring& id) override {
    gReads.push_back("correlation" + OpenOrNot());
    if (gFailCorrelation) {
      FileInformation written;
      written.SetFileID(L"written-before-the-failure");
      written.SetFolderID(L"nowhere");
      UpdateFile(written);
      throw ZEV::SQLiteDatabaseException(SQLITE_IOERR, "SQLITE_IOERR");
    }
    return SyncDatabase::GetCorrelatedFileID(file, id);
  }
};

class ProbingLocal : public ZEV::LocalFileHierarchy {
 public:
  using LocalFileHierarchy::LocalFileHierarchy;
  void GetFiles(const FolderInformation& folder, std::vector<FileInformation>& files) override {
    gReads.push_back("local files" + OpenOrNot());
    LocalFileHierarchy::GetFiles(folder, files);
  }
};

class ProbingServer : public ZEV::ServerFileHierarchy {
 public:
  using ServerFileHierarchy::ServerFileHierarchy;
  void GetFiles(const FolderInformation& folder, std::vector<FileInformation>& files) override {
    gReads.push_back("server files" + OpenOrNot());
    ServerFileHierarchy::GetFiles(folder, files);
  }
};

TEST_F(FileAnalysisTest, OnlyTheDatabaseReadsRunInATransaction) {
  MakeDelegate<ProbingLocal, ProbingServer, ProbingDatabase>();
  MakeLocalFolder("p");
  const FolderInformation server = MakeServerFolder(ServerRoot(), "p");
  WriteLocal("p/synced.txt", "synced");
  Upload(server, "synced.txt", "synced");
  WriteLocal("p/new.txt", "new");
  Refresh();
  const FolderPtr folder = SyncedFolder("p", server);
  Correlate(LocalFile("p/synced.txt"), ServerFile(server, "synced.txt"));
  gReads.clear();
  FolderPath path{folder};
  delegate_->AnalyzeFiles(path);
  const std::vector<std::string> reads = {
      "both last states in transaction", "local files outside", "server files outside",
      "correlation in transaction", "correlation in transaction"};
  EXPECT_EQ(reads, gReads);
  EXPECT_FALSE(database_->IsInTransaction());
}

class AbortOnSecondFolder : public ZEV::IAbortOperationCheck {
 public:
  bool IsAborted() override { return ++asked_ > 1; }

 private:
  int asked_ = 0;
};

// A failure leaves AnalyzeFiles at once; what the open transaction wrote is
// rolled back, and records already placed stay.
TEST_F(FileAnalysisTest, AFailureLeavesTheAnalysis) {
  struct FailureCase {
    const char* name;
    bool abort;
  };
  for (const FailureCase c : {FailureCase{"the pass is aborted", true},
                              FailureCase{"sync.db fails while records are paired", false}}) {
    SCOPED_TRACE(c.name);
    MakeDelegate<ZEV::LocalFileHierarchy, ZEV::ServerFileHierarchy, ProbingDatabase>();
    const std::string dir = c.abort ? "abort" : "fail";
    MakeLocalFolder(dir);
    MakeLocalFolder(dir + "/sub");
    const FolderInformation server = MakeServerFolder(ServerRoot(), dir);
    const FolderInformation serverSub = MakeServerFolder(server, "sub");
    WriteLocal(dir + "/new.txt", "new");
    WriteLocal(dir + "/sub/new.txt", "new");
    Refresh();
    const FolderPtr top = SyncedFolder(dir, server);
    const FolderPtr sub = SyncedFolder(dir + "/sub", serverSub);
    top->Subfolders = {sub};
    if (c.abort) {
      delegate_->SetAbortCheck(boost::make_shared<AbortOnSecondFolder>());
    }
    gFailCorrelation = !c.abort;
    events_->events.clear();
    FolderPath path{top};
    if (c.abort) {
      EXPECT_THROW(delegate_->AnalyzeFiles(path), ZEV::OperationAbortedException);
      EXPECT_EQ(1u, top->Files.size());
      EXPECT_EQ(std::vector<std::string>({"analyze( " + dir}), events_->events);
    } else {
      EXPECT_THROW(delegate_->AnalyzeFiles(path), ZEV::SQLiteDatabaseException);
      gFailCorrelation = false;
      EXPECT_TRUE(top->Files.empty());
      FileInformation written;
      EXPECT_FALSE(database_->GetFileInformation(L"written-before-the-failure", written));
    }
    EXPECT_FALSE(database_->IsInTransaction());
    EXPECT_EQ(FolderPath{top}, path);
    EXPECT_TRUE(sub->Files.empty());
    delegate_->SetAbortCheck(nullptr);
  }
}

}  // namespace
}  // namespace ZEVTest
