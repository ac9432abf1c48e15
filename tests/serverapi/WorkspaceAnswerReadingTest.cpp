// ctest-label: component
// The workspace API's reading of answers the reference server never sends: hostile item names,
// missing or malformed fields, oversized answers. The readers get crafted element trees; whole
// calls go to a small loopback server that serves crafted answers.

#include <gtest/gtest.h>

#include <boost/property_tree/xml_parser.hpp>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackServers.h"
#include "WorkspaceTestSession.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "serverapi/BoundedAnswerReader.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "support/LogLines.h"

namespace ZEVTest {
namespace {

using Tree = ZEV::WorkspaceServerAPI::Tree;
using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::WorkspaceFolderChanges;
using ZEV::WorkspaceServerAPI;

// Checks how the workspace API reads answers with unsafe names, missing fields or too many bytes,
// at two levels. The element tests build XML text with FileXml and FolderXml, turn it into a wide
// property tree with Parse and hand a subtree to the static readers. CraftedAnswerTest makes whole
// calls instead: a test stores a body under method and path with Answer, calls the API, then looks
// at the result, the log lines, the recorded request body and the session's count of updates.
// Answers and bodies are shared with the server's handler threads, so both sides lock mutex_.
Tree Parse(const std::string& xml) {
  std::wistringstream in(ZEV::UTF8ToWide(xml));
  Tree tree;
  boost::property_tree::read_xml(in, tree);
  return tree;
}

// Neither id nor name is escaped here, so a caller passes only text that is valid inside XML. The
// default extra is an empty capabilities element, because a file without one adds a parse-error
// line to the log and would disturb tests that count such lines.
std::string FileXml(const std::string& id, const std::string& name,
                    const std::string& extra = "<capabilities/>") {
  return "<file id=\"" + id + "\" revision=\"3\"><name>" + name +
         "</name><parentid>0</parentid><size>7</size><createdOn>2024-01-02T03:04:05Z</createdOn>"
         "<lastUpdatedOn>2024-01-02T03:04:06Z</lastUpdatedOn>" +
         extra + "</file>";
}

// inner lands inside the folder element after its required children, so it can hold nested files
// and folders, a status or sizes. The defaults give a writeable private folder, which the readers
// keep; the type public would drop it.
std::string FolderXml(const std::string& id, const std::string& name, const std::string& inner = "",
                      const std::string& type = "private") {
  return "<folder id=\"" + id + "\" revision=\"2\"><name>" + name +
         "</name><parentid>0</parentid><writeable>true</writeable><type>" + type +
         "</type><ownedByWorkspace>1001</ownedByWorkspace>" + inner + "</folder>";
}

// Names come out in list order, so one comparison checks the count, the order and the text at
// once.
std::vector<std::wstring> FileNames(const std::vector<FileInformation>& files) {
  std::vector<std::wstring> names;
  for (const FileInformation& file : files) {
    names.push_back(file.GetFileName());
  }
  return names;
}

std::vector<std::wstring> FolderNames(
    const std::vector<boost::shared_ptr<WorkspaceFolderChanges>>& entries) {
  std::vector<std::wstring> names;
  for (const auto& entry : entries) {
    names.push_back(entry->Folder.GetFolderName());
  }
  return names;
}

TEST(WorkspaceElementReaders, ItemsWithUnsafeNamesAreSkippedAndLogged) {
  // The last name is built with an explicit length of 3, since a wide literal alone would end at
  // the embedded null character and test a plain a.
  const std::vector<std::wstring> hostile = {L"",    L".",         L"..",
                                             L"a/b", L"../../etc", std::wstring(L"a\0b", 3)};
  for (const std::wstring& name : hostile) {
    // c_str() also ends at the embedded null, so the size is added to the trace to tell that name
    // apart.
    SCOPED_TRACE(ZEV::WideToUTF8(name.c_str()) + " (" + std::to_string(name.size()) + ")");
    Tree tree = Parse("<workspace id=\"1\" revision=\"9\"><files>" + FileXml("f1", "X") +
                      FileXml("f2", "good.txt") + "</files><folders>" +
                      FolderXml("d1", "X", "<files>" + FileXml("f3", "inside.txt") + "</files>") +
                      FolderXml("d2", "Good") + "</folders></workspace>");
    Tree& workspace = tree.get_child(L"workspace");
    // A path finds the first child of that name, so this changes f1 and the next line d1, while f2
    // and d2 keep their good names. The name is set after parsing because XML text cannot carry a
    // null character.
    workspace.get_child(L"files.file").put(L"name", name);
    workspace.get_child(L"folders.folder").put(L"name", name);

    // Declared inside the loop, so each name gets a new log object and the counts of one line hold
    // per name.
    LogLines log;
    WorkspaceFolderChanges changes;
    WorkspaceServerAPI::ParseWorkspaceChanges(workspace, &changes);
    EXPECT_EQ(FileNames(changes.ChangedFiles), std::vector<std::wstring>{L"good.txt"});
    // The refused folder goes with everything inside it.
    EXPECT_EQ(FolderNames(changes.ChildChanges), std::vector<std::wstring>{L"Good"});
    // The space after the id ends it, so f1 would not match a line about a longer id such as f10.
    EXPECT_EQ(log.Containing("Skipping the file f1 ").size(), 1u);
    EXPECT_EQ(log.Containing("Skipping the folder d1 ").size(), 1u);

    // The plain listings must apply the same name rule as the change list, so the same tree is
    // read a second time through them.
    EXPECT_EQ(FileNames(WorkspaceServerAPI::GetFiles(workspace.get_child(L"files"))),
              std::vector<std::wstring>{L"good.txt"});
    const auto folders = WorkspaceServerAPI::GetFolders(workspace.get_child(L"folders"));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].GetFolderName(), L"Good");
  }
}

TEST(WorkspaceElementReaders, FileElementFields) {
  struct Case {
    const char* what;
    std::string extra;  // children after lastUpdatedOn
    std::uint64_t created;
    std::uint64_t modified;
  };
  const std::uint64_t serverCreated = 1704164645;  // 2024-01-02T03:04:05Z
  // Client dates are milliseconds, cut to whole seconds and not rounded: 1999 gives 1, and
  // 1700000000999 gives 1700000000. Text that is not all digits, such as -5 or 1e3, falls back to
  // the server's time. The server's update time in FileXml is one second after its creation time,
  // hence serverCreated + 1.
  const std::vector<Case> cases = {
      {"server times", "<capabilities/>", serverCreated, serverCreated + 1},
      {"client dates win, milliseconds truncated",
       "<clientCreateDate>1999</clientCreateDate><clientUpdateDate>1700000000999</clientUpdateDate>"
       "<capabilities/>",
       1, 1700000000},
      {"client date that is no number counts as absent",
       "<clientCreateDate>-5</clientCreateDate><clientUpdateDate>1e3</clientUpdateDate>"
       "<capabilities/>",
       serverCreated, serverCreated + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parsed tree is a temporary that ends with this statement, so the record must not refer
    // back into it.
    const FileInformation file =
        WorkspaceServerAPI::GetFile(Parse(FileXml("f", "n.txt", c.extra)).get_child(L"file"));
    EXPECT_EQ(file.GetCreationTime(), c.created);
    EXPECT_EQ(file.GetLastModified(), c.modified);
    EXPECT_EQ(file.GetFileID(), L"f");
    EXPECT_EQ(file.GetContentVersion(), L"3");
    EXPECT_EQ(file.GetFolderID(), L"0");
    EXPECT_EQ(file.GetFileSize(), 7u);
  }

  // Without "createdOn" neither time is set, client dates or not; without "lastUpdatedOn"
  // only the creation time.
  FileInformation file = WorkspaceServerAPI::GetFile(
      Parse("<file id=\"f\" revision=\"1\"><name>n</name><parentid>0</parentid><size>1</size>"
            "<clientCreateDate>5000</clientCreateDate><capabilities/></file>")
          .get_child(L"file"));
  EXPECT_EQ(file.GetCreationTime(), 0u);
  EXPECT_EQ(file.GetLastModified(), 0u);
  file = WorkspaceServerAPI::GetFile(
      Parse("<file id=\"f\" revision=\"1\"><name>n</name><parentid>0</parentid><size>1</size>"
            "<createdOn>2024-01-02T03:04:05Z</createdOn><capabilities/></file>")
          .get_child(L"file"));
  EXPECT_EQ(file.GetCreationTime(), serverCreated);
  EXPECT_EQ(file.GetLastModified(), 0u);

  // Optional properties; "universalId" wins over "universalid".
  file = WorkspaceServerAPI::GetFile(
      Parse(FileXml("f", "n",
                    "<md5>abc</md5><universalid>low</universalid><fileid>S1</fileid>"
                    "<capabilities><capability>esign</capability></capabilities>"))
          .get_child(L"file"));
  EXPECT_EQ(file.GetExtendedProperty(ZEV::MD5HASH_PROPERTY), L"abc");
  EXPECT_EQ(file.GetFileUnivID(), L"low");
  EXPECT_EQ(file.GetExtendedProperty(ZEV::STORAGEID_PROPERTY), L"S1");
  // An esign capability reads as the property value 1; a missing capabilities element, further
  // down, reads as 0.
  EXPECT_EQ(file.GetExtendedProperty(ZEV::ESIGN_PROPERTY), L"1");
  // Both spellings are present and the losing one comes first, so a reader that took the first
  // match would give low.
  file = WorkspaceServerAPI::GetFile(
      Parse(FileXml("f", "n", "<universalid>low</universalid><universalId>UP</universalId>"))
          .get_child(L"file"));
  EXPECT_EQ(file.GetFileUnivID(), L"UP");

  // No capabilities: not e-signable, one parse-error line, and the file is read.
  LogLines log;
  file = WorkspaceServerAPI::GetFile(Parse(FileXml("f", "n", "")).get_child(L"file"));
  EXPECT_EQ(file.GetExtendedProperty(ZEV::ESIGN_PROPERTY), L"0");
  EXPECT_EQ(log.Containing("Error parsing the server XML - ").size(), 1u);
}

TEST(WorkspaceElementReaders, MissingOrMalformedRequiredFieldsThrow) {
  // Each entry spoils one thing in a file that could otherwise be read: in order no id, no
  // revision, no name, no parentid, no size, then a negative size, digits followed by a letter,
  // and an empty size. None has dates or capabilities, but those are optional, as the test above
  // shows, so their absence is not what throws.
  const std::vector<std::string> files = {
      "<file revision=\"1\"><name>n</name><parentid>0</parentid><size>1</size></file>",
      "<file id=\"f\"><name>n</name><parentid>0</parentid><size>1</size></file>",
      "<file id=\"f\" revision=\"1\"><parentid>0</parentid><size>1</size></file>",
      "<file id=\"f\" revision=\"1\"><name>n</name><size>1</size></file>",
      "<file id=\"f\" revision=\"1\"><name>n</name><parentid>0</parentid></file>",
      "<file id=\"f\" revision=\"1\"><name>n</name><parentid>0</parentid><size>-1</size></file>",
      "<file id=\"f\" revision=\"1\"><name>n</name><parentid>0</parentid><size>12x</size></file>",
      "<file id=\"f\" revision=\"1\"><name>n</name><parentid>0</parentid><size></size></file>",
  };
  for (const std::string& xml : files) {
    SCOPED_TRACE(xml);
    // The check is as wide as std::exception because the reader is called directly; whole calls
    // with unreadable figures expect UnexpectedServerResponseException instead.
    EXPECT_THROW(WorkspaceServerAPI::GetFile(Parse(xml).get_child(L"file")), std::exception);
  }
  for (const char* child : {"name", "parentid", "writeable", "type", "ownedByWorkspace"}) {
    SCOPED_TRACE(child);
    Tree tree = Parse(FolderXml("d", "n"));
    // erase removes every direct child with this key, so each round parses a new folder and lacks
    // just the one field.
    tree.get_child(L"folder").erase(ZEV::UTF8ToWide(child));
    EXPECT_THROW(WorkspaceServerAPI::GetFolder(tree.get_child(L"folder")), std::exception);
  }
}

TEST(WorkspaceElementReaders, FolderElementsAndChangeTrees) {
  for (const auto& [text, readOnly] :
       std::vector<std::pair<std::string, bool>>{{"true", false}, {"True", true}, {"1", true}}) {
    Tree tree = Parse(FolderXml("d", "n"));
    // put replaces the value of the existing element, where add would append a second writeable
    // next to it. The exact text true makes the folder writeable, while True and 1 leave it
    // read-only.
    tree.put(L"folder.writeable", ZEV::UTF8ToWide(text));
    EXPECT_EQ(WorkspaceServerAPI::GetFolder(tree.get_child(L"folder")).IsReadOnly(), readOnly)
        << text;
  }
  const FolderInformation sized = WorkspaceServerAPI::GetFolder(
      Parse(FolderXml("d", "n", "<size>10</size><totalSize>30</totalSize>", "shared"))
          .get_child(L"folder"));
  // Folder sizes stay the text that was sent, unlike a file's size, which is read as a number.
  EXPECT_EQ(sized.GetFolderSize(), L"10");
  EXPECT_EQ(sized.GetFolderTotalSize(), L"30");
  EXPECT_EQ(sized.GetFolderType(), FolderInformation::Shared);
  EXPECT_EQ(sized.GetOwningWorkspace(), L"1001");
  EXPECT_EQ(sized.GetFolderVersionID(), L"2");

  // Public folders stay out with what they hold; comments and text are no entries; a file's
  // status counts as deleted only as "DELETED"; a deleted folder keeps its nested entries.
  const Tree tree = Parse(
      "<workspace id=\"1\" revision=\"9\"><!-- note --><name>ws</name><folders>" +
      FolderXml("p", "Public", "<files>" + FileXml("pf", "p.txt") + "</files>", "public") +
      FolderXml("d", "Dead",
                "<status>DELETED</status><folders>" +
                    FolderXml("dd", "DeadChild", "<status>DELETED</status>") + "</folders><files>" +
                    FileXml("df", "dead.txt", "<capabilities/><status>DELETED</status>") +
                    "</files>") +
      "</folders><files><!-- x -->" + FileXml("lc", "lower.txt", "<status>deleted</status>") +
      "</files></workspace>");
  WorkspaceFolderChanges changes;
  WorkspaceServerAPI::ParseWorkspaceChanges(tree.get_child(L"workspace"), &changes);
  // The lower-case status leaves lower.txt among the changed files. It has no capabilities element
  // either, which does not cost it its place.
  EXPECT_EQ(FileNames(changes.ChangedFiles), std::vector<std::wstring>{L"lower.txt"});
  EXPECT_TRUE(changes.DeletedFiles.empty());
  // A fatal check, because the lines after it use element 0, which an empty list does not have.
  ASSERT_EQ(FolderNames(changes.ChildChanges), std::vector<std::wstring>{L"Dead"});
  const auto& dead = changes.ChildChanges[0];
  EXPECT_TRUE(dead->Deleted);
  // Each nested item carries its own DELETED status here, so the test does not rest on the
  // parent's status passing down.
  EXPECT_EQ(FileNames(dead->DeletedFiles), std::vector<std::wstring>{L"dead.txt"});
  ASSERT_EQ(FolderNames(dead->ChildChanges), std::vector<std::wstring>{L"DeadChild"});
  EXPECT_TRUE(dead->ChildChanges[0]->Deleted);

  // The folder kept here is named Shared but has the default type private: the type decides, not
  // the name.
  const auto listed =
      WorkspaceServerAPI::GetFolders(Parse("<folders>" + FolderXml("p", "Public", "", "public") +
                                           FolderXml("s", "Shared") + "</folders>")
                                         .get_child(L"folders"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].GetFolderID(), L"s");
}

// Whole calls against a loopback server that signs anyone in and serves the answers a test
// sets.
class CraftedAnswerTest : public testing::Test {
 protected:
  // The order matters: folders on disk first, then the routes, then the server, whose port the
  // session needs for its address, and last the API object, which is built on the workspace
  // session.
  void SetUp() override {
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    auto& http = server_.Http();
    // Registered before the catch-all GET route, since httplib takes the first pattern that
    // matches; the other way round the sign-in would end in a 404.
    http.Get("/zqi/users/logintoken", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<authenticationToken><token>t</token></authenticationToken>",
                      "application/xml");
    });
    // The key is the method, a space and the path without its query, as in GET /zqi/workspace. A
    // request without a stored answer gets a 404, and its body is not recorded.
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = answers_.find(req.method + " " + req.path);
      if (found == answers_.end()) {
        res.status = 404;
        return;
      }
      bodies_[req.method + " " + req.path] = req.body;
      res.set_content(found->second, "application/xml");
    };
    http.Get(".*", serve);
    http.Post(".*", serve);
    http.Put(".*", serve);
    http.Delete(".*", serve);
    server_.Start();
    session_ = TestSession::Create("http://127.0.0.1:" + std::to_string(server_.Port()),
                                   L"ada@example.com", L"pw");
    workspace_.reset(new WorkspaceTestSession(session_));
    api_.reset(new WorkspaceServerAPI(workspace_));
  }
  void TearDown() override {
    // The session shuts down while the server still runs, so anything it still has open does not
    // meet a closed port.
    session_->Shutdown();
    server_.Stop();
    // Deleted after each test, whether it was set or not: preferences are shared through
    // Instance(), and a limit of 4096 left behind would refuse larger answers in later tests.
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::BoundedAnswerReader::kLimitKey);
  }

  // Replaces an earlier answer to the same request, so a test can change what its next call gets
  // while the server runs.
  void Answer(const std::string& request, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[request] = body;
  }
  // The arguments of the last such request.
  std::string Body(const std::string& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request that never came reads as an empty string, so a missing call shows up as a mismatch
    // with the expected arguments.
    return bodies_[request];
  }

  // figures takes the quota, usage and interval elements, inner the files. The id 1001 and
  // revision 7 are fixed, and the files and folders elements are there even when they hold
  // nothing.
  static std::string Workspace(const std::string& figures, const std::string& inner = "") {
    return "<workspace id=\"1001\" revision=\"7\">" + figures + "<files>" + inner +
           "</files><folders/></workspace>";
  }

  // As the first member it is built before, and destroyed after, the others declared in this
  // class.
  ScopedTestAppManager appManager_;
  LoopbackServer<> server_;
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;  // guarded by mutex_
  std::map<std::string, std::string> bodies_;   // guarded by mutex_
  boost::shared_ptr<TestSession> session_;
  boost::shared_ptr<WorkspaceTestSession> workspace_;
  std::unique_ptr<WorkspaceServerAPI> api_;
};

TEST_F(CraftedAnswerTest, WorkspaceFiguresReachTheSessionOnlyWhenReadable) {
  Answer("GET /zqi/workspace",
         Workspace("<storageQuota>100</storageQuota><currentUsage>40</currentUsage>"
                   "<syncInterval>30</syncInterval>"));
  api_->GetWorkspaceContents();
  // The interval arrives in seconds and is kept in milliseconds, so 30 becomes 30000.
  EXPECT_EQ(workspace_->Info().GetSyncInterval(), 30000u);
  EXPECT_EQ(workspace_->Info().GetStorageQuota(), L"100");
  EXPECT_EQ(workspace_->Info().GetWorkspaceID(), L"1001");

  Answer("GET /zqi/workspace",
         Workspace("<storageQuota>100</storageQuota><currentUsage>40</currentUsage>"
                   "<syncInterval>soon</syncInterval>"));
  api_->GetWorkspaceContents();
  // An interval that is no number does not fail the call: it becomes 120000, and the session still
  // gets this answer as its second update.
  EXPECT_EQ(workspace_->Info().GetSyncInterval(), 120000u);
  EXPECT_EQ(workspace_->Updates(), 2);

  // Quota and usage are held to a stricter rule than the interval: 1e9, -4 or a missing usage
  // fails the whole call.
  for (const std::string& figures :
       {std::string("<storageQuota>1e9</storageQuota><currentUsage>40</currentUsage>"),
        std::string("<storageQuota>100</storageQuota><currentUsage>-4</currentUsage>"),
        std::string("<storageQuota>100</storageQuota>")}) {
    SCOPED_TRACE(figures);
    Answer("GET /zqi/workspace", Workspace(figures));
    LogLines log;
    EXPECT_THROW(api_->GetWorkspaceContents(), ZEV::UnexpectedServerResponseException);
    EXPECT_EQ(log.Containing("Error parsing the server XML - ").size(), 1u);
    // Still 2 from the two good calls, so no part of a failed answer reached the session.
    EXPECT_EQ(workspace_->Updates(), 2);
  }
}

TEST_F(CraftedAnswerTest, SingleItemAnswersWithUnsafeNamesOrWrongStatusFail) {
  // The five answers are wrong in different ways: a name of two dots, a name with a slash, a file
  // element where a folder is due, a status in lower case, and no status at all.
  Answer("POST /zqi/folders/", FolderXml("x", ".."));
  Answer("PUT /zqi/files/f", FileXml("f", "a/b"));
  Answer("PUT /zqi/folders/x", "<file id=\"x\" revision=\"1\"/>");
  Answer("DELETE /zqi/folders/x", "<folder id=\"x\"><status>deleted</status></folder>");
  Answer("DELETE /zqi/files/f", "<file id=\"f\"/>");
  // This one record is the parent for CreateFolder and the folder acted on by RenameFolder and
  // DeleteFolder, which is why the paths below end in x.
  FolderInformation folder;
  folder.SetFolderID(L"x");
  FileInformation file;
  file.SetFileID(L"f");

  LogLines log;
  EXPECT_THROW(api_->CreateFolder(folder, L"n"), ZEV::UnexpectedServerResponseException);
  EXPECT_EQ(log.Containing("CreateFolder: UNEXPECTEDSERVERRESPONSEEXCEPTION").size(), 1u);
  EXPECT_THROW(api_->RenameServerFile(file, L"n"), ZEV::UnexpectedServerResponseException);
  EXPECT_EQ(log.Containing("RenameServerFile: the server answered with the item name").size(), 1u);
  EXPECT_THROW(api_->RenameFolder(folder, L"n"), ZEV::UnexpectedServerResponseException);
  EXPECT_THROW(api_->DeleteFolder(folder), ZEV::UnexpectedServerResponseException);
  EXPECT_EQ(log.Containing("DeleteFolder: UNEXPECTEDSERVERRESPONSEEXCEPTION").size(), 1u);
  EXPECT_THROW(api_->DeleteServerFile(file), ZEV::UnexpectedServerResponseException);
  // One log object spans all five calls, so 2 is the total over them, and a further call added
  // above may change it.
  EXPECT_EQ(log.Containing("Error parsing the server XML - ").size(), 2u);
}

TEST_F(CraftedAnswerTest, ArgumentsGoInTheirOrderAndTheIdIntoThePath) {
  Answer("POST /zqi/folders/", FolderXml("new", "Made"));
  Answer("PUT /zqi/folders/d7/parent", FolderXml("d7", "Moved"));
  Answer("PUT /zqi/files/f/parent", FileXml("f", "moved.txt"));
  FolderInformation parent;
  parent.SetFolderID(L"p1");
  FolderInformation folder;
  folder.SetFolderID(L"d7");
  FileInformation file;
  file.SetFileID(L"f");

  const FolderInformation made = api_->CreateFolder(parent, L"Made & more");
  // The ampersand in the name must go out as %26, or it would end the argument and start another;
  // spaces become %20, not a plus sign.
  EXPECT_EQ(Body("POST /zqi/folders/"), "parentid=p1&name=Made%20%26%20more");
  // The record is the server's, not a copy of the request.
  EXPECT_EQ(made.GetFolderID(), L"new");
  // 2 is the fixed revision in FolderXml, which the request never mentioned.
  EXPECT_EQ(made.GetFolderVersionID(), L"2");
  EXPECT_EQ(made.GetFolderName(), L"Made");

  EXPECT_EQ(api_->MoveFolder(folder, parent).GetFolderName(), L"Moved");
  // The moved folder's id is in the path, so the body holds nothing but the new parent.
  EXPECT_EQ(Body("PUT /zqi/folders/d7/parent"), "parentid=p1");
  EXPECT_EQ(api_->MoveServerFile(file, parent).GetFileName(), L"moved.txt");
  EXPECT_EQ(Body("PUT /zqi/files/f/parent"), "parentid=p1");
}

TEST_F(CraftedAnswerTest, ChangeListWithUnsafeNamesSkipsThem) {
  // In this answer the workspace sits inside a workspaceResponse element, while the plain
  // workspace answer has it at the top.
  Answer("GET /zqi/a2/workspace/changes",
         "<workspaceResponse><workspace id=\"1001\" revision=\"8\"><storageQuota>1</storageQuota>"
         "<currentUsage>0</currentUsage><files>" +
             FileXml("evil", "..") + FileXml("fine", "fine.txt") + "</files><folders>" +
             FolderXml("up", "..", "<files>" + FileXml("lost", "x.txt") + "</files>") +
             "</folders></workspace></workspaceResponse>");
  LogLines log;
  const auto changes = api_->GetWorkspaceChangesSinceVersion(L"7");
  // Skipped items do not hold the revision back: the root record and, below, the session both take
  // 8, although the call asked with 7.
  EXPECT_EQ(changes->Folder.GetFolderVersionID(), L"8");
  EXPECT_EQ(FileNames(changes->ChangedFiles), std::vector<std::wstring>{L"fine.txt"});
  // With the folder up refused, its file x.txt does not move up to the root either, as the list of
  // changed files shows.
  EXPECT_TRUE(changes->ChildChanges.empty());
  EXPECT_EQ(log.Containing("Skipping the file evil ").size(), 1u);
  EXPECT_EQ(log.Containing("Skipping the folder up ").size(), 1u);
  EXPECT_EQ(workspace_->Info().GetRevision(), L"8");
}

TEST_F(CraftedAnswerTest, AnswersAboveTheLimitAreRefused) {
  ZEV::IPreferences::Instance()->SetSetting(ZEV::BoundedAnswerReader::kLimitKey, L"4096");
  const std::string figures = "<storageQuota>1</storageQuota><currentUsage>0</currentUsage>";
  std::string many;
  // Files are added until the text reaches 3500 bytes. One file is about 200 bytes, so the last
  // one and the wrapper still fit below 4096, while the doubled text further down is at least 7000
  // bytes and surely too large.
  for (int i = 0; many.size() < 3500; ++i) {
    many += FileXml("f" + std::to_string(i), "n" + std::to_string(i) + ".txt");
  }
  Answer("GET /zqi/workspace", Workspace(figures));
  EXPECT_NO_THROW(api_->GetWorkspaceContents());
  const std::string small = Workspace(figures, many);
  // Guards the test's own input: if FileXml grew, the answer could pass the limit and the next
  // call would fail for the wrong reason.
  ASSERT_LE(small.size(), 4096u);
  Answer("GET /zqi/workspace", small);
  EXPECT_GT(api_->GetWorkspaceContents()->ChildFiles.size(), 1u);

  Answer("GET /zqi/workspace", Workspace(figures, many + many));
  LogLines log;
  EXPECT_THROW(api_->GetWorkspaceContents(), ZEV::UnexpectedServerResponseException);
  EXPECT_EQ(log.Containing("the answer is larger than 4096 bytes").size(), 1u);
  // 2 counts the two accepted calls above; the refused answer did not update the session.
  EXPECT_EQ(workspace_->Updates(), 2);
}

}  // namespace
}  // namespace ZEVTest
