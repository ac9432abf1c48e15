// ctest-label: component
// The analysis of a pass over real parts: which records each folder's Files
// receives and with which bits, the join of moved files across folders, the
// ContainsChanges marks, the walk order and its failures.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "filesync/FileAnalysisFixture.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/IAbortOperationCheck.h"
#include "localmodel/FolderSynchronizationAction.h"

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
  };
  int index = 0;
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = "move" + std::to_string(++index);
    MakeLocalFolder(dir);
    MakeLocalFolder(dir + "/P");
    MakeLocalFolder(dir + "/Q");
    const FolderInformation server = MakeServerFolder(ServerRoot(), dir);
    const FolderInformation serverP = MakeServerFolder(server, "P");
    const FolderInformation serverQ = MakeServerFolder(server, "Q");
    WriteLocal(dir + "/P/f.txt", "moving");
    Upload(serverP, "f.txt", "moving");
    Refresh();
    Correlate(LocalFile(dir + "/P/f.txt"), ServerFile(serverP, "f.txt"));
    const FolderPtr top = SyncedFolder(dir, server);
    const FolderPtr p = SyncedFolder(dir + "/P", serverP);
    const FolderPtr q = SyncedFolder(dir + "/Q", serverQ);
    top->Subfolders =
        c.oldFolderFirst ? std::vector<FolderPtr>{p, q} : std::vector<FolderPtr>{q, p};
    if (c.onServer) {
      api_->MoveServerFile(ServerFile(serverP, "f.txt"), serverQ);
    } else {
      MoveLocal(dir + "/P/f.txt", dir + "/Q/f.txt");
    }
    Refresh();

    FolderPath path{top};
    delegate_->AnalyzeFiles(path);
    ASSERT_EQ(1u, p->Files.size()) << ::testing::PrintToString(FilesOf(p));
    ASSERT_EQ(1u, q->Files.size()) << ::testing::PrintToString(FilesOf(q));
    const FilePtr file = p->Files[0];
    EXPECT_EQ(file, q->Files[0]);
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

}  // namespace
}  // namespace ZEVTest
