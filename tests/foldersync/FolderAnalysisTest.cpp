// ctest-label: component
//
// The folder analysis of one pass over a real local hierarchy on a temporary
// workspace, the real server mirror of an account on the in-process reference
// server and a real sync.db. A scenario builds one tree on disk and on the
// server, records it in sync.db as synchronised, changes either side, runs one
// analysis and compares the record tree.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "TestClient.h"
#include "events/NullFileSynchronizationStatusListener.h"
#include "foldersync/FolderAtPath.h"
#include "foldersync/FolderRecordMerge.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/Logger.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/ServerFileHierarchy.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "serverapi/WorkspaceTestSession.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/WideText.h"

namespace {

using ZEV::FolderCheckpoint;
using ZEV::FolderInformation;
using ZEV::FolderPath;
using ZEV::FolderSynchronizationDelegate;
using ZEV::SynchronizedFolder;
using ZEVTest::N;
using ZEVTest::W;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;
using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

// The coercions of the local view are built elsewhere; here they answer as
// told and are recorded by folder name.
class AnalysisDelegate : public FolderSynchronizationDelegate {
 public:
  using FolderSynchronizationDelegate::FolderSynchronizationDelegate;
  // Answering false makes the delegate throw RestartSyncException out of the analysis. The name is
  // recorded before the answer is given, so a test can see which folder was tried in either case.
  bool CoerseLocalFolder(FolderPath& /*path*/, FolderPtr folder) override {
    coerced.push_back(N(folder->GetFolderName()));
    return coerceAnswer;
  }
  std::vector<std::string> coerced;
  bool coerceAnswer = true;
};

// The analysis events in the order raised: "+name" before, "-name" after.
class EventRecorder : public ZEV::NullFileSynchronizationStatusListener {
 public:
  void BeforeAnalyzeFolderStructure(FolderPtr folder) override {
    events.push_back("+" + N(folder->GetFolderName()));
  }
  void AfterAnalyzeFolderStructure(FolderPtr folder) override {
    events.push_back("-" + N(folder->GetFolderName()));
  }
  std::vector<std::string> events;
};

// One word for how a side changed between the recorded state and the present one. Neither state
// gives "-", a present state alone "new", a recorded state alone "gone". With both, the flags are
// joined, so a folder that changed parent and name reads "moved+renamed" and one that changed
// neither reads "same".
std::string Side(const FolderCheckpoint& side) {
  if (side.GetLastFolder() == nullptr) {
    return side.GetCurrentFolder() == nullptr ? "-" : "new";
  }
  if (side.GetCurrentFolder() == nullptr) {
    return "gone";
  }
  std::string text;
  if (side.IsMoved()) text += "moved";
  if (side.IsRenamed()) text += text.empty() ? "renamed" : "+renamed";
  return text.empty() ? "same" : text;
}

// Cuts the fixed prefix by its length and keeps the bracketed rest, such as
// "[FSA_TakeNoFolderAction ]". The prefix itself is not compared, so a change of the text in
// GetSyncActionsStr shows up as differing trees, and a text shorter than the prefix throws
// std::out_of_range.
std::string ActionsText(std::uint64_t actions) {
  std::string text = N(SynchronizedFolder::GetSyncActionsStr(actions));
  const std::string prefix = "SyncActions=";
  return text.substr(prefix.size());
}

// How many parents hold each record, over the whole tree.
void CountHolders(const FolderPtr& folder, std::map<const SynchronizedFolder*, int>& holders) {
  for (const FolderPtr& child : folder->Subfolders) {
    // Descends on the first meeting alone. This ends the recursion on a cycle and keeps the
    // subtree of a shared record from being counted twice: with X below both A and B, X counts 2
    // but its child C counts 1 and is rendered without "(xN)".
    if (++holders[child.get()] == 1) {
      CountHolders(child, holders);
    }
  }
}

// One line per record, children sorted by name so that the text does not
// depend on listing orders: "name L:<local> S:<server> [bits]", and "(xN)"
// for a record held by N parents. Records on the way down are not repeated.
void RenderInto(const FolderPtr& folder, const std::string& indent,
                const std::map<const SynchronizedFolder*, int>& holders, FolderPath& path,
                std::string& out) {
  // Sorts a copy, so that rendering leaves the child order of the record under test as the
  // analysis built it.
  std::vector<FolderPtr> children = folder->Subfolders;
  // The sort is stable because siblings can share a name. In the last scenario B holds two records
  // named X, and they must keep their order in Subfolders for the expected text to match. The
  // comparison is by character code, so "Photos" comes before "photos".
  std::stable_sort(children.begin(), children.end(), [](const FolderPtr& a, const FolderPtr& b) {
    return a->GetFolderName() < b->GetFolderName();
  });
  for (const FolderPtr& child : children) {
    out += indent + N(child->GetFolderName()) + " L:" + Side(child->LocalCheckpoint) +
           " S:" + Side(child->RemoteCheckpoint) + " " + ActionsText(child->SyncActions);
    // The map was filled by CountHolders over the same tree, so each child has an entry; at()
    // would throw if the two walks ever differed.
    const int held = holders.at(child.get());
    if (held > 1) {
      out += " (x" + std::to_string(held) + ")";
    }
    out += "\n";
    // Checks the path and not a set of visited records: a record held by two parents is written
    // out in full below both, while one that is its own ancestor gets its line but is not entered
    // again.
    if (std::find(path.begin(), path.end(), child) == path.end()) {
      path.push_back(child);
      RenderInto(child, indent + "  ", holders, path, out);
      path.pop_back();
    }
  }
}

std::string Render(const FolderPtr& root) {
  std::map<const SynchronizedFolder*, int> holders;
  CountHolders(root, holders);
  // The root starts on the path, so a link back to it is not followed. The root gets no line of
  // its own, which is why the expected trees begin with its children and the tests check its bits
  // separately.
  FolderPath path{root};
  std::string out;
  RenderInto(root, "", holders, path, out);
  return out;
}

// Every row of a table, every column, read through a connection of its own.
std::vector<std::string> Rows(const std::string& databasePath, const std::string& table) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(databasePath.c_str(), &db));
  sqlite3_stmt* statement = nullptr;
  // Ordering by the first column makes two snapshots comparable without relying on the order in
  // which SQLite happens to return rows.
  const std::string sql = "SELECT * FROM " + table + " ORDER BY 1";
  // A failed prepare leaves the statement null, so the loop below is skipped and the result is the
  // single row "no table", which can be told apart from an empty table.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    rows.push_back("no table");
  }
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      // SQLite returns a null pointer for an SQL NULL, and appending that to a std::string would
      // be undefined, so it is written as the text "NULL".
      const unsigned char* text = sqlite3_column_text(statement, i);
      row += (text ? reinterpret_cast<const char*>(text) : "NULL");
      row += "|";
    }
    rows.push_back(row);
  }
  // The statement has to be finalized before the close, since sqlite3_close refuses a connection
  // with open statements. Finalizing a null statement does nothing, which covers the failed
  // prepare.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Holds one delegate over a local model, a server model and a sync.db, and the helpers that change
// either side. The usual order is MakeBoth, RecordSynchronised, a change, then Analyse. The server
// helpers refresh the models themselves; the disk helpers do not, so a local change is unknown to
// the local model until Refresh or Analyse runs.
class FolderAnalysisTest : public ZEVTest::CallFrameworkFixture {
 public:
  static constexpr const char* kBob = "bob@example.com";
  static constexpr const char* kCarol = "carol@example.com";

  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(N(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(N(config->GetWorkspaceAdminFolderspec()));
    workspace_.reset(new ZEVTest::WorkspaceTestSession(session_));
    api_.reset(new ZEV::WorkspaceServerAPI(workspace_));
    client_.reset(new ZEVRefTest::TestClient(*server_));
    // The sign-in has to succeed before the workspace ID can be fetched with this client below, so
    // a failure ends the set-up here.
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
    // The account's own workspace, as the session would record it at sign-in.
    ZEV::IPreferences::Instance()->SetSetting(
        ZEV::WS::kWsWorkspaceID,
        W(client_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.id")));

    // A folder of its own for every set-up: a test may start over.
    base_ = "w" + std::to_string(setUps_++) + "/";
    ::mkdir(dir_.Sub(base_).c_str(), 0755);
    ::mkdir(dir_.Sub(base_ + "Tarnwick").c_str(), 0755);
    local_ = boost::make_shared<ZEV::LocalFileHierarchy>(
        W(dir_.Sub(base_ + "Tarnwick")), W(dir_.Sub(base_ + "lwv.db")),
        W(dir_.Sub(base_ + "syncid.db")), L"", false);
    serverSide_ =
        boost::make_shared<ZEV::ServerFileHierarchy>(W(dir_.Sub(base_ + "server.db")), workspace_);
    database_ = boost::make_shared<SyncDatabase>(W(dir_.Sub(base_ + "sync.db")));
    // The delegate gets the same model and database objects that the fixture keeps. What a test
    // does through local_, serverSide_ or database_ is therefore what the next analysis works on.
    delegate_ = boost::make_shared<AnalysisDelegate>(local_, serverSide_, database_);
    recorder_ = boost::make_shared<EventRecorder>();
    delegate_->SetStatusListener(recorder_);
    Refresh();
  }

  void TearDown() override {
    // The preferences are reached through a shared instance that outlives the fixture, so the ID
    // is removed here to keep it from reaching the next test.
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::WS::kWsWorkspaceID);
    CallFrameworkFixture::TearDown();
  }

  // ---- Building the two sides ----------------------------------------------

  std::string Disk(const std::string& relative) const {
    // The databases lie beside Tarnwick and not in it, so they do not turn up as content of the
    // local hierarchy.
    return dir_.Sub(base_ + "Tarnwick/" + relative);
  }
  void MakeLocal(const std::string& relative) {
    // mkdir makes a single level, so the parent must exist already. A failed assertion leaves just
    // this helper; the calling test goes on.
    ASSERT_EQ(0, ::mkdir(Disk(relative).c_str(), 0755)) << relative;
  }
  void MoveLocal(const std::string& from, const std::string& to) {
    // A rename carries the directory over with its whole subtree, as a user's move does. Removing
    // and making the folder anew would not give the scenarios a folder that can be recognised as
    // the same one in its new place. The target is a full path, unlike in MoveServer.
    ASSERT_EQ(0, ::rename(Disk(from).c_str(), Disk(to).c_str())) << from << " -> " << to;
  }
  void RemoveLocal(const std::string& relative) { std::filesystem::remove_all(Disk(relative)); }

  // The server folder at a path of names below the root ("" for the root).
  FolderInformation ServerFolder(const std::string& relative) {
    return ZEVTest::FolderAtPath(*serverSide_, relative);
  }
  static std::string ParentOf(const std::string& relative) {
    // "A/X/C" gives "A/X", and a name without a slash gives "", which ServerFolder reads as the
    // root.
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash);
  }
  static std::string NameOf(const std::string& relative) {
    // Takes what follows the last slash: in "A/X/C" it stands at 3, so the name starts at 4 and is
    // "C". Without a slash the whole text is the name.
    return relative.substr(relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/') + 1);
  }
  void MakeServer(const std::string& relative) {
    // The parent is looked up in the server model, not on the server. That is why the refresh
    // follows each creation: without it, making "A" and then "A/X" would not find "A".
    api_->CreateFolder(ServerFolder(ParentOf(relative)), W(NameOf(relative)));
    Refresh();
  }
  void MoveServer(const std::string& from, const std::string& toParent) {
    // Takes the new parent and keeps the folder's name, so "A/X" moved to "B" ends up as "B/X".
    api_->MoveFolder(ServerFolder(from), ServerFolder(toParent));
    Refresh();
  }
  void RenameServer(const std::string& relative, const std::string& name) {
    api_->RenameFolder(ServerFolder(relative), W(name));
    Refresh();
  }
  void MakeBoth(const std::vector<std::string>& paths) {
    // The paths are made in the order given, so a parent has to be listed before its children.
    for (const std::string& path : paths) {
      MakeLocal(path);
      MakeServer(path);
    }
  }

  // Both models brought up to date with the disk and the server.
  void Refresh() {
    local_->Update(nullptr, false);
    serverSide_->Update(nullptr, true);
  }

  // Records every pair of folders with the same path on both sides as
  // synchronised, as a finished pass leaves sync.db.
  void RecordSynchronised() {
    // MakeLocal leaves the local model behind the disk, so it is brought up to date before the
    // pairs are read from it.
    Refresh();
    RecordPair(local_->GetTopLevelFolder(), serverSide_->GetTopLevelFolder());
  }
  void RecordPair(const FolderInformation& local, const FolderInformation& server) {
    // The pair is stored before its children are compared, so the roots are recorded too. A folder
    // found on one side alone is skipped together with its subtree and counts as new in the next
    // analysis.
    database_->CorrelateFolders(local, server);
    std::vector<FolderInformation> localChildren, serverChildren;
    local_->GetSubfolders(local, localChildren);
    serverSide_->GetSubfolders(server, serverChildren);
    for (const FolderInformation& l : localChildren) {
      for (const FolderInformation& s : serverChildren) {
        // The comparison is exact: "Photos" and "photos" are not recorded as a pair here, unlike
        // in the analysis, which merges names that differ in letter case.
        if (l.GetFolderName() == s.GetFolderName()) {
          RecordPair(l, s);
        }
      }
    }
  }

  FolderPath Analyse() {
    Refresh();
    return delegate_->AnalyzeFolders();
  }

  // The position of the first event with this text, for order checks.
  std::size_t EventAt(const std::string& event) const {
    const auto& events = recorder_->events;
    // An event that was not raised gives the size of the list, one past the last position, so a
    // missing first event cannot pass for an earlier one in the order checks.
    return std::find(events.begin(), events.end(), event) - events.begin();
  }

  ZEVTest::TempDir dir_;
  int setUps_ = 0;
  std::string base_;
  boost::shared_ptr<ZEVTest::WorkspaceTestSession> workspace_;
  std::unique_ptr<ZEV::WorkspaceServerAPI> api_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<ZEV::ServerFileHierarchy> serverSide_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<AnalysisDelegate> delegate_;
  boost::shared_ptr<EventRecorder> recorder_;
};

// Raises the log level for the lines a test reads, and puts it back.
class LogLevel {
 public:
  // The previous override is read in the initialiser, before the body replaces it. As the
  // destructor restores it, the level is also put back when an assertion ends the test early.
  explicit LogLevel(ZEVLOG::Level level) : previous_(ZEVLOG::Logger::Default()->GetOverride()) {
    ZEVLOG::Logger::Default()->SetOverride(level);
  }
  ~LogLevel() { ZEVLOG::Logger::Default()->SetOverride(previous_); }

 private:
  ZEVLOG::Level previous_;
};

// One row of the table below. The change runs after the folders have been recorded in sync.db, so
// whatever it does is a difference that the analysis must find. The tree is compared as a whole
// text, without a line for the root.
struct AnalysisScenario {
  const char* name;
  std::vector<std::string> synchronised;  // on both sides before the change
  std::function<void(FolderAnalysisTest&)> change;
  std::string tree;
  // The parent walked first, then the one walked second ("" when unchecked).
  std::string firstWalked, secondWalked;
  // A log line that must appear (Dtail and above), "" for none.
  std::string logged;
};

// A moved folder is expected as one record held by both its old and its new parent, hence the two
// "(x2)" lines with equal text. The action concerns the other side: "L:moved S:same" asks for a
// remote move, "L:same S:moved" for a local one. Folders below the moved one keep their own parent
// and so read "same".
const AnalysisScenario kScenarios[] = {
    {"moved locally, old place met first",
     {"A", "A/X", "A/X/C", "A/X/C/D", "B"},
     [](FolderAnalysisTest& t) { t.MoveLocal("A/X", "B/X"); },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:moved S:same [FSA_MoveRemoteFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n"
     "      D L:same S:same [FSA_TakeNoFolderAction ]\n"
     "B L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:moved S:same [FSA_MoveRemoteFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n"
     "      D L:same S:same [FSA_TakeNoFolderAction ]\n",
     "+A",
     "+B",
     "Local implicit moved folder detected (parent moved)"},
    {"moved locally, new place met first",
     {"A", "Z", "Z/X", "Z/X/C"},
     [](FolderAnalysisTest& t) { t.MoveLocal("Z/X", "A/X"); },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:moved S:same [FSA_MoveRemoteFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n"
     "Z L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:moved S:same [FSA_MoveRemoteFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n",
     "+A",
     "+Z",
     "Local implicit moved folder detected (parent moved)"},
    {"moved on the server",
     {"A", "A/X", "A/X/C", "A/X/C/D", "B"},
     [](FolderAnalysisTest& t) { t.MoveServer("A/X", "B"); },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:same S:moved [FSA_MoveLocalFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n"
     "      D L:same S:same [FSA_TakeNoFolderAction ]\n"
     "B L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:same S:moved [FSA_MoveLocalFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n"
     "      D L:same S:same [FSA_TakeNoFolderAction ]\n",
     "+A",
     "+B",
     "Remote implicit moved folder detected (parent moved)"},
    {"moved and renamed locally",
     {"A", "A/X", "A/X/C", "B"},
     [](FolderAnalysisTest& t) { t.MoveLocal("A/X", "B/Y"); },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  Y L:moved+renamed S:same [FSA_MoveRemoteFolder FSA_RenameRemoteFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n"
     "B L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  Y L:moved+renamed S:same [FSA_MoveRemoteFolder FSA_RenameRemoteFolder ] (x2)\n"
     "    C L:same S:same [FSA_TakeNoFolderAction ]\n",
     "",
     "",
     "Local moved folder detected. Merging folders by name: "},
    {"deleted locally, no counterpart anywhere",
     {"A", "A/X", "A/X/C"},
     [](FolderAnalysisTest& t) { t.RemoveLocal("A/X"); },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:gone S:same [FSA_DeleteRemoteFolder ]\n"
     "    C L:gone S:same [FSA_DeleteRemoteFolder ]\n",
     "",
     "",
     ""},
    {"new on both sides, names differ in letter case",
     {"A"},
     [](FolderAnalysisTest& t) {
       // Neither folder is in sync.db, so the match can rest on the name alone. The expected
       // record carries the local spelling "Photos" and is both new here and new there.
       t.MakeLocal("A/Photos");
       t.MakeServer("A/photos");
     },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  Photos L:new S:new [FSA_LocalFolderMetaChange FSA_CorrelateFolders ]\n",
     "",
     "",
     "Merging folders by name: "},
    {"two local names that differ only in letter case: the first listed takes the server's",
     {"A"},
     [](FolderAnalysisTest& t) {
       // The refresh between the two creations lets the local model learn "Photos" before
       // "photos", so that which one is listed first does not depend on the directory order. The
       // scenario needs a file system that tells letter case apart; otherwise the second mkdir
       // fails.
       t.MakeLocal("A/Photos");
       t.Refresh();
       t.MakeLocal("A/photos");
       // One server folder faces two candidates. "Photos" takes it, and "photos" stays without a
       // server side, so it is expected with the bits for creating it remotely and deleting it
       // locally.
       t.MakeServer("A/PHOTOS");
     },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  Photos L:new S:new [FSA_LocalFolderMetaChange FSA_CorrelateFolders ]\n"
     "  photos L:new S:- [FSA_CreateRemoteFolder FSA_DeleteLocalFolder ]\n",
     "",
     "",
     "Merging folders by name: "},
    {"synchronised before under another parent: a move, never a name match",
     {"A", "A/X", "B"},
     [](FolderAnalysisTest& t) {
       // The old X is known from sync.db and the server's new B/X is not. Though the names agree,
       // they must stay two records: the moved X below A and B, and a separate X below B that is
       // new on the server.
       t.MoveLocal("A/X", "B/X");
       t.MakeServer("B/X");
     },
     "A L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:moved S:same [FSA_MoveRemoteFolder ] (x2)\n"
     "B L:same S:same [FSA_TakeNoFolderAction ]\n"
     "  X L:moved S:same [FSA_MoveRemoteFolder ] (x2)\n"
     "  X L:- S:new [FSA_CreateLocalFolder FSA_LocalFolderMetaChange ]\n",
     "",
     "",
     "Local moved folder detected. Merging folders by name: "},
};

// Lets GoogleTest show the scenario by its name in a failure message, where it would otherwise
// print the bytes of the structure.
void PrintTo(const AnalysisScenario& s, std::ostream* out) { *out << s.name; }

class FolderAnalysisScenarioTest : public FolderAnalysisTest,
                                   public ::testing::WithParamInterface<AnalysisScenario> {};

// Set up on disk and on the server, one analysis, then the tree.
TEST_P(FolderAnalysisScenarioTest, BuildsTheTree) {
  const AnalysisScenario& s = GetParam();
  // Several scenarios look for lines logged at detail level, so the level has to be raised before
  // the analysis runs.
  LogLevel level(ZEVLOG::kDetail);
  MakeBoth(s.synchronised);
  RecordSynchronised();
  s.change(*this);
  ZEVTest::LogLines log;
  const FolderPath path = Analyse();
  // The walk pushes and pops folders on this path; when it has finished, the root must be the
  // single entry left.
  ASSERT_EQ(1u, path.size());
  const FolderPtr root = path.front();
  EXPECT_TRUE(root->IsRootFolder);
  // The root carries no bits at all, unlike an unchanged child, which carries
  // FSA_TakeNoFolderAction.
  EXPECT_EQ(0u, root->SyncActions);
  EXPECT_EQ(s.tree, Render(root));
  // Which parent is walked first decides which half of the move is met first. Checking the events
  // makes sure that the scenario really covers the order its name promises.
  if (!s.firstWalked.empty()) {
    EXPECT_LT(EventAt(s.firstWalked), EventAt(s.secondWalked));
  }
  if (!s.logged.empty()) {
    EXPECT_FALSE(log.Containing(s.logged).empty()) << s.logged;
  }
  // None of these changes involves a folder outside the selection, so a coercion here would mean
  // that a plain move or merge was taken for one.
  EXPECT_TRUE(delegate_->coerced.empty());
}

INSTANTIATE_TEST_SUITE_P(Moves, FolderAnalysisScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<AnalysisScenario>& info) {
                           // GoogleTest accepts just letters, digits and underscores in these
                           // names, and the scenario names hold spaces and commas, so the index
                           // serves instead: "Case0", "Case1" and so on.
                           return "Case" + std::to_string(info.index);
                         });

// ---- The root pair ------------------------------------------------------------

TEST_F(FolderAnalysisTest, RootPairIsStoredAgainUnlessCorrelatedBothWays) {
  const FolderInformation localRoot = local_->GetTopLevelFolder();
  const FolderInformation serverRoot = serverSide_->GetTopLevelFolder();
  // A folder that exists in neither hierarchy, used to point a stored row away from the real
  // roots.
  auto other = [](const wchar_t* id) {
    FolderInformation folder;
    folder.SetFolderID(id);
    folder.SetFolderName(id);
    return folder;
  };
  struct Row {
    const char* name;
    std::function<void(SyncDatabase&)> seed;
    bool agrees;
  };
  const Row rows[] = {
      {"agreeing both ways",
       [&](SyncDatabase& db) {
         // The version "v1" is a marker. The roots from the hierarchies are expected without a
         // version, so a last state that still reads "v1" comes from the seeded row, and an empty
         // one shows that the pair was stored again.
         db.CorrelateFolders(ZEV::FolderWithVersion(localRoot, L"v1"),
                             ZEV::FolderWithVersion(serverRoot, L"v1"));
       },
       true},
      {"no rows", [](SyncDatabase&) {}, false},
      {"local row only, pointing at another server folder",
       [&](SyncDatabase& db) { db.CorrelateFolders(localRoot, other(L"S-other")); }, false},
      {"server row only, pointing at another local folder",
       [&](SyncDatabase& db) { db.CorrelateFolders(other(L"L-other"), serverRoot); }, false},
      {"both rows, the local one pointing elsewhere",
       [&](SyncDatabase& db) {
         // The order of the calls matters: after the first pairing, the local root is paired with
         // S-other and the server root with L-third. Both roots then have a row, but neither leads
         // to the other.
         db.CorrelateFolders(ZEV::FolderWithVersion(localRoot, L"v1"), serverRoot);
         db.CorrelateFolders(ZEV::FolderWithVersion(localRoot, L"v1"), other(L"S-other"));
         db.CorrelateFolders(other(L"L-third"), ZEV::FolderWithVersion(serverRoot, L"v1"));
       },
       false},
      {"both rows, the server one pointing elsewhere",
       [&](SyncDatabase& db) {
         // The second call pairs the server root anew and leaves the local root's pairing with it
         // in place. One direction agrees and the other does not, which must still count as not
         // correlated.
         db.CorrelateFolders(ZEV::FolderWithVersion(localRoot, L"v1"),
                             ZEV::FolderWithVersion(serverRoot, L"v1"));
         db.CorrelateFolders(other(L"L-other"), ZEV::FolderWithVersion(serverRoot, L"v1"));
       },
       false},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A database file for each row keeps the pairs seeded by one case out of the next.
    const std::string path = dir_.Sub(base_ + "root" + std::to_string(index++) + ".db");
    auto db = boost::make_shared<SyncDatabase>(W(path));
    row.seed(*db);
    // Taken after the seeding and before the root pair is asked for, so a later difference is the
    // work of GetRootFolder alone.
    const std::vector<std::string> before = Rows(path, "Folders");
    AnalysisDelegate delegate(local_, serverSide_, db);

    const FolderPtr root = delegate.GetRootFolder();

    EXPECT_TRUE(root->IsRootFolder);
    EXPECT_EQ(0u, root->SyncActions);
    EXPECT_EQ(localRoot.GetFolderID(), root->LocalCheckpoint.GetCurrentFolder()->GetFolderID());
    EXPECT_EQ(serverRoot.GetFolderID(), root->RemoteCheckpoint.GetCurrentFolder()->GetFolderID());
    // Both last states follow the same rule: the seeded "v1" survives if the pair agreed, and the
    // version is empty once the current roots have been stored over it.
    const std::wstring version = row.agrees ? L"v1" : L"";
    EXPECT_EQ(version, root->LocalCheckpoint.GetLastFolder()->GetFolderVersionID());
    EXPECT_EQ(version, root->RemoteCheckpoint.GetLastFolder()->GetFolderVersionID());
    EXPECT_EQ(localRoot.GetFolderID(), root->LocalCheckpoint.GetLastFolder()->GetFolderID());
    EXPECT_EQ(serverRoot.GetFolderID(), root->RemoteCheckpoint.GetLastFolder()->GetFolderID());
    if (row.agrees) {
      // Comparing whole rows shows more than the right pairing: an agreeing pair must not alter
      // any column of the table.
      EXPECT_EQ(before, Rows(path, "Folders"));
    } else {
      EXPECT_NE(before, Rows(path, "Folders"));
    }
    // Either way the pair now reads as correlated in both directions.
    std::wstring counterpart;
    ASSERT_TRUE(db->GetCorrelatedFolderID(localRoot, counterpart));
    EXPECT_EQ(serverRoot.GetFolderID(), counterpart);
    ASSERT_TRUE(db->GetCorrelatedFolderID(serverRoot, counterpart));
    EXPECT_EQ(localRoot.GetFolderID(), counterpart);
  }
}

// ---- The walk -------------------------------------------------------------------

TEST_F(FolderAnalysisTest, AnAbortSetBeforeStopsTheAnalysisAfterTheRootPair) {
  const auto abort = boost::make_shared<ZEV::AbortOperationCheck>();
  abort->SetAborted(true);
  delegate_->SetAbortCheck(abort);
  MakeBoth({"A"});
  RecordSynchronised();
  // Takes the local root's row away, so that finding it again at the end proves that the root pair
  // was stored before the abort took effect.
  database_->RemoveFolder(local_->GetTopLevelFolder().GetFolderID());

  EXPECT_THROW(Analyse(), ZEV::OperationAbortedException);

  // Not even the root's own event was raised, so the abort is noticed before the walk enters its
  // first folder.
  EXPECT_TRUE(recorder_->events.empty());
  std::wstring counterpart;
  EXPECT_TRUE(database_->GetCorrelatedFolderID(local_->GetTopLevelFolder(), counterpart));
  EXPECT_EQ(serverSide_->GetTopLevelFolder().GetFolderID(), counterpart);
}

TEST_F(FolderAnalysisTest, EventsNestLikeTheWalk) {
  MakeBoth({"A", "A/X", "A/X/Y", "B"});
  RecordSynchronised();
  const FolderPath path = Analyse();
  const std::string root = N(path.front()->GetFolderName());
  // The walk goes depth first: a folder's closing event follows those of its whole subtree, so Y
  // closes before X and X before A, and B opens after A has closed.
  const std::vector<std::string> expected = {"+" + root, "+A", "+X", "+Y", "-Y",
                                             "-X",       "-A", "+B", "-B", "-" + root};
  EXPECT_EQ(expected, recorder_->events);
  EXPECT_EQ(0u, path.front()->SyncActions);
}

TEST_F(FolderAnalysisTest, AChildThatIsItsOwnAncestorIsLoggedOnceAndNotDescended) {
  LogLevel level(ZEVLOG::kDetail);
  FolderPath path{delegate_->GetRootFolder()};
  const FolderPtr root = path.front();
  // A bare record without checkpoints. Its name is empty, so its events appear below as "+" and
  // "-".
  const FolderPtr loop = delegate_->CreateSynchronizedFolder();
  root->Subfolders.push_back(loop);
  // Closes the cycle root, loop, root. The walk is then called directly with this hand-made path,
  // since AnalyzeFolders takes no prepared tree.
  loop->Subfolders.push_back(root);
  ZEVTest::LogLines log;

  delegate_->AnalyseFolderAndSubfolders(path, delegate_->CreateFolderMoveAnalysisCache(), false,
                                        false);

  EXPECT_EQ(1u,
            log.Containing("Detected possible infinite recursion while processing folder:").size());
  const std::string rootName = N(root->GetFolderName());
  // The root appears once although it is also a child of the loop record: it was recognised on the
  // path and not entered a second time, and the walk still closed both folders in order.
  const std::vector<std::string> expected = {"+" + rootName, "+", "-", "-" + rootName};
  EXPECT_EQ(expected, recorder_->events);
  EXPECT_EQ(1u, path.size());
  loop->Subfolders.clear();  // break the cycle so the records are freed
}

// ---- Coercions to not selected ------------------------------------------------

// A folder moved on the server into a folder this disk does not hold
// (removed from the selection) is coerced to not selected.
TEST_F(FolderAnalysisTest, CoercionsRunAfterTheTreeAndAFailureRestartsThePass) {
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    // The fixture is started over for each answer, because the first pass changes the models and
    // the database. The counter in setUps_ survives this, so the new set-up gets an empty folder
    // of its own.
    TearDown();
    SetUp();
    delegate_->coerceAnswer = answer;
    MakeBoth({"A", "A/X", "Parked"});
    RecordSynchronised();
    // Done after the recording, so that sync.db still knows the pair for Parked while the local
    // model no longer holds the folder. That is the state that makes the later move of X lead out
    // of the selection.
    local_->RemoveFolder(local_->GetTopLevelFolder(),
                         local_->GetFolderInformationForPath(W(Disk("Parked"))));
    MoveServer("A/X", "Parked");
    if (answer) {
      const FolderPath path = Analyse();
      // X is met below A and again below Parked, yet it must be coerced once.
      EXPECT_EQ(std::vector<std::string>{"X"}, delegate_->coerced);
      // The coerced record carries the bits of its second decision.
      const FolderPtr parked = path.front()->Subfolders.back();
      ASSERT_EQ(L"Parked", parked->GetFolderName());
      ASSERT_EQ(1u, parked->Subfolders.size());
      EXPECT_NE(0u, parked->Subfolders[0]->SyncActions & ZEV::FSA_SelectiveSyncCoersion);
    } else {
      // The refusal ends the pass with an exception and no tree is returned. The recorded name
      // shows that the coercion was tried first.
      EXPECT_THROW(Analyse(), ZEV::RestartSyncException);
      EXPECT_EQ(std::vector<std::string>{"X"}, delegate_->coerced);
    }
  }
}

// ---- Received shares moved into shared folders ---------------------------------

struct ShareMove {
  const char* name;
  // The top-level folder the user moves on this disk, and where to.
  const char* folder;
  // The kind of the target matters as much as that of the moved folder: "Mine" is the user's own
  // folder shared with another account, "Lookup" a received share that is read-only.
  const char* into;
  bool forgotten;
};

void PrintTo(const ShareMove& s, std::ostream* out) { *out << s.name; }

class FolderAnalysisShareTest : public FolderAnalysisTest,
                                public ::testing::WithParamInterface<ShareMove> {
 public:
  // A folder made by another account through the service.
  std::string NewFolderOf(const char* email, const std::string& name) {
    // Signs in with a client of its own, so the fixture's client stays signed in as the user. The
    // account must have been added with the same password before.
    ZEVRefTest::TestClient client(*server_);
    EXPECT_FALSE(client.SignIn(email, "pw").empty());
    return client
        .SendXml("POST", "/folders/", ZEVRefTest::Form({{"parentid", "0"}, {"name", name}}))
        .get<std::string>("folder.<xmlattr>.id");
  }
};

TEST_P(FolderAnalysisShareTest, AReceivedShareMovedIntoASharedFolderLeavesTheLocalView) {
  const ShareMove& s = GetParam();
  server_->AddUser(kBob, "pw");
  server_->AddUser(kCarol, "pw");
  // Bob's "Team" and Carol's read-only "Lookup" are shared with this account;
  // its own "Mine" is shared with Bob, and its own "Own" too.
  server_->ShareFolder(kBob, NewFolderOf(kBob, "Team"), kUser, true);
  // The last argument decides about write access: false here makes "Lookup" read-only, which the
  // assertion on the server model below confirms.
  server_->ShareFolder(kCarol, NewFolderOf(kCarol, "Lookup"), kUser, false);
  MakeServer("Mine");
  MakeServer("Own");
  server_->ShareFolder(kUser, N(ServerFolder("Mine").GetFolderID()), kBob, true);
  server_->ShareFolder(kUser, N(ServerFolder("Own").GetFolderID()), kCarol, true);
  // The two received shares get a local folder as well, so that the recording finds all four names
  // on both sides and the later move starts from a synchronised state.
  for (const char* name : {"Team", "Lookup", "Mine", "Own"}) {
    MakeLocal(name);
  }
  RecordSynchronised();
  // Checks the starting point: if the server model did not see these two as a received share and
  // as read-only, the cases would no longer test what they are named for.
  ASSERT_EQ(FolderInformation::TopLevelShared, ServerFolder("Team").GetSharedFlag());
  ASSERT_TRUE(ServerFolder("Lookup").IsReadOnly());

  const std::string moved = s.into + std::string("/") + s.folder;
  MoveLocal(s.folder, moved);
  Refresh();
  // The ID has to be read before the analysis. In the forgotten case the folder leaves the local
  // model, and its path could no longer be resolved afterwards.
  const std::wstring movedID = local_->GetFolderInformationForPath(W(Disk(moved))).GetFolderID();

  LogLevel level(ZEVLOG::kDetail);
  ZEVTest::LogLines log;
  if (s.forgotten) {
    // Calls the delegate directly, as the models were refreshed after the move. The restart is
    // expected because the pass began with a local view that still held the folder; the lookup by
    // ID then shows that it is gone.
    EXPECT_THROW(delegate_->AnalyzeFolders(), ZEV::RestartSyncException);
    EXPECT_THROW(local_->GetFolderInformationByID(movedID), ZEV::FileNotFoundException);
    EXPECT_EQ(1u, log.Containing("Found a TLS folder move as sharee where parent is shared. "
                                 "Removing folder from LWV: ")
                      .size());
  } else {
    EXPECT_NO_THROW(delegate_->AnalyzeFolders());
    EXPECT_EQ(movedID, local_->GetFolderInformationByID(movedID).GetFolderID());
    EXPECT_TRUE(log.Containing("Found a TLS folder move").empty());
  }
}

// One combination alone makes the local view forget the folder: a received share moved into a
// folder that is shared and writable. Changing either half, the target to a read-only share or the
// moved folder to one of the user's own, must leave it in place.
const ShareMove kShareMoves[] = {
    {"received share into a shared writable folder", "Team", "Mine", true},
    {"received share into a read-only received share", "Team", "Lookup", false},
    {"the user's own share into a shared writable folder", "Own", "Mine", false},
};

INSTANTIATE_TEST_SUITE_P(Shares, FolderAnalysisShareTest, ::testing::ValuesIn(kShareMoves),
                         [](const ::testing::TestParamInfo<ShareMove>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// ---- The move cache on its own --------------------------------------------------

FolderInformation StateBelow(const wchar_t* id, const wchar_t* parent) {
  // The ID doubles as the name, so two states with the same ID differ in their parent at most and
  // cannot read as renamed.
  FolderInformation folder;
  folder.SetFolderID(id);
  folder.SetParentFolderID(parent);
  folder.SetFolderName(id);
  return folder;
}

// Local and server states by "last>current", "" for an absent state; IDs
// "x" locally and "sx" on the server, the parent is the text given.
FolderPtr MoveRecord(const std::wstring& localLast, const std::wstring& localCurrent,
                     const std::wstring& serverLast, const std::wstring& serverCurrent) {
  // For example, "A", "", "sA", "sA" is the old place of a folder moved locally: last seen below
  // A, no longer there, and unchanged on the server below sA. The matching new place is "", "B",
  // "", "".
  auto record = boost::make_shared<SynchronizedFolder>();
  const FolderInformation ll = StateBelow(L"x", localLast.c_str());
  const FolderInformation lc = StateBelow(L"x", localCurrent.c_str());
  const FolderInformation sl = StateBelow(L"sx", serverLast.c_str());
  const FolderInformation sc = StateBelow(L"sx", serverCurrent.c_str());
  if (!localLast.empty()) record->LocalCheckpoint.SetLastFolder(&ll);
  if (!localCurrent.empty()) record->LocalCheckpoint.SetCurrentFolder(&lc);
  if (!serverLast.empty()) record->RemoteCheckpoint.SetLastFolder(&sl);
  if (!serverCurrent.empty()) record->RemoteCheckpoint.SetCurrentFolder(&sc);
  return record;
}

TEST(FolderMoveAnalysisCacheTest, JoinsTheHalvesAndOnlyImplicitJoinsKeepTheSecondOutOfTheTree) {
  struct Row {
    const char* name;
    FolderPtr first, second;
    bool localParentMoved, serverParentMoved;
    bool joined, mergedByMove;
  };
  const Row rows[] = {
      {"local move, old place first", MoveRecord(L"A", L"", L"sA", L"sA"),
       MoveRecord(L"", L"B", L"", L""), false, false, true, false},
      {"local move, new place first", MoveRecord(L"", L"B", L"", L""),
       MoveRecord(L"A", L"", L"sA", L"sA"), false, false, true, false},
      {"server move", MoveRecord(L"A", L"A", L"sA", L""), MoveRecord(L"", L"", L"", L"sB"), false,
       false, true, false},
      {"unchanged below a locally moved parent", MoveRecord(L"A", L"A", L"sA", L"sA"),
       MoveRecord(L"A", L"A", L"sA", L"sA"), true, false, true, true},
      {"unchanged below a parent moved on the server", MoveRecord(L"A", L"A", L"sA", L"sA"),
       MoveRecord(L"A", L"A", L"sA", L"sA"), false, true, true, true},
      {"unchanged, no parent moved: never entered", MoveRecord(L"A", L"A", L"sA", L"sA"),
       MoveRecord(L"A", L"A", L"sA", L"sA"), false, false, false, false},
      {"new here and gone there stops before the implicit stages",
       MoveRecord(L"", L"A", L"sA", L""), MoveRecord(L"", L"A", L"sA", L""), true, true, true,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A cache of its own for each row, because the IDs "x" and "sx" are the same in all rows and
    // entries left from one row would join records of the next.
    FolderSynchronizationDelegate::FolderMoveAnalysisCache cache;
    bool merged = false;
    // The first record offered finds nothing to join, so it comes back itself and the merged flag
    // stays false, whatever the flags for the parents say.
    EXPECT_EQ(row.first, cache.AnalyzePotentialMove(row.first, row.localParentMoved,
                                                    row.serverParentMoved, merged));
    EXPECT_FALSE(merged);
    merged = false;
    const FolderPtr result =
        cache.AnalyzePotentialMove(row.second, row.localParentMoved, row.serverParentMoved, merged);
    // A join returns the record met first, so that the caller can hold one record in two places.
    // Without a join the second record comes back unchanged.
    EXPECT_EQ(row.joined ? row.first : row.second, result);
    // The flag is set for the joins that rest on a moved parent, where the second record is a mere
    // repetition. For a folder that moved itself it stays false, as its record belongs below both
    // parents.
    EXPECT_EQ(row.mergedByMove, merged);
    if (row.joined) {
      // The first record gained every state the second one held.
      for (const FolderCheckpoint* side :
           {&row.second->LocalCheckpoint, &row.second->RemoteCheckpoint}) {
        // Picks the side of the joined record that matches the one being checked, by comparing
        // addresses.
        const FolderCheckpoint& into = side == &row.second->LocalCheckpoint
                                           ? result->LocalCheckpoint
                                           : result->RemoteCheckpoint;
        if (side->GetCurrentFolder() != nullptr) {
          ASSERT_NE(nullptr, into.GetCurrentFolder());
          EXPECT_EQ(side->GetCurrentFolder()->GetParentFolderID(),
                    into.GetCurrentFolder()->GetParentFolderID());
        }
        if (side->GetLastFolder() != nullptr) {
          ASSERT_NE(nullptr, into.GetLastFolder());
          EXPECT_EQ(side->GetLastFolder()->GetParentFolderID(),
                    into.GetLastFolder()->GetParentFolderID());
        }
      }
    }
  }
}

// A folder the server moved away from a parent that it walks twice, and that is gone here: its
// old place (gone on both sides) is entered by the local stage and joined into the record of
// its new place by the server stage. Every later half of the folder joins that one record; none
// brings the entered half back as a second record.
TEST(FolderMoveAnalysisCacheTest, AHalfJoinedByTheServerStageLeavesNoStaleLocalEntry) {
  FolderSynchronizationDelegate::FolderMoveAnalysisCache cache;
  bool merged = false;
  // The new place knows nothing but the server's present state below sM. It is offered first, so
  // it is the record that the later halves must join.
  const FolderPtr newPlace = MoveRecord(L"", L"", L"", L"sM");
  const FolderPtr offers[] = {
      newPlace,
      MoveRecord(L"P", L"", L"sP", L""),
      newPlace,  // met again where the subtree is walked a second time
      MoveRecord(L"P", L"", L"sP", L""),
  };
  for (const FolderPtr& offer : offers) {
    EXPECT_EQ(newPlace, cache.AnalyzePotentialMove(offer, false, true, merged));
    // Looks at both maps after each offer and not just at the end, so a wrong entry is caught at
    // the step that made it, even if a later offer would replace it.
    for (const auto* map : {&cache.LocalFolderMap, &cache.RemoteFolderMap}) {
      for (const auto& [id, record] : *map) {
        EXPECT_EQ(newPlace, record) << N(id) << " names another record";
      }
    }
  }
  // After the four offers the record unites both halves: the last local state comes from the old
  // place, no present local state was invented, and the server's present parent is still sM
  // although the old halves had no present state to give.
  ASSERT_NE(nullptr, newPlace->LocalCheckpoint.GetLastFolder());
  EXPECT_EQ(nullptr, newPlace->LocalCheckpoint.GetCurrentFolder());
  ASSERT_NE(nullptr, newPlace->RemoteCheckpoint.GetCurrentFolder());
  EXPECT_EQ(L"sM", newPlace->RemoteCheckpoint.GetCurrentFolder()->GetParentFolderID());
}

// A record whose local side holds no state below a moved parent: the local
// implicit stage fails on the missing ID, is logged, and the server stage
// still runs.
TEST(FolderMoveAnalysisCacheTest, AFailingStageIsLoggedAndTheNextStageRuns) {
  LogLevel level(ZEVLOG::kDetail);
  FolderSynchronizationDelegate::FolderMoveAnalysisCache cache;
  // Neither record has a local state, so the local stage has no ID to work with, while the server
  // side is complete and unchanged.
  const FolderPtr first = MoveRecord(L"", L"", L"sA", L"sA");
  const FolderPtr second = MoveRecord(L"", L"", L"sA", L"sA");
  ZEVTest::LogLines log;
  bool merged = false;
  EXPECT_EQ(first, cache.AnalyzePotentialMove(first, true, true, merged));
  EXPECT_FALSE(merged);
  const auto failures = log.Containing("Caught exception analyzing implicit local folder moves");
  ASSERT_EQ(1u, failures.size());
  // The failure must be logged as an error and carry the text of the exception, not just the fixed
  // message.
  EXPECT_NE(std::string::npos, failures[0].find("[Error"));
  EXPECT_NE(std::string::npos, failures[0].find("Exception in "));
  // The server map gained its entry although the stage before it failed, and the failed stage left
  // nothing behind in the local map.
  EXPECT_EQ(1u, cache.RemoteFolderMap.count(L"sx"));
  EXPECT_TRUE(cache.LocalFolderMap.empty());

  // The server stage still joins a second copy.
  EXPECT_EQ(first, cache.AnalyzePotentialMove(second, true, true, merged));
  EXPECT_TRUE(merged);
  // The local stage failed again on the second offer, making two lines in all, and still did not
  // keep the server stage from joining the copy.
  EXPECT_EQ(2u, log.Containing("Caught exception analyzing implicit local folder moves").size());
}

}  // namespace
