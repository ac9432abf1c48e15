#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>
#include <vector>

#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/WorkspaceFolderChanges.h"
#include "serverapi/WorkspaceFolderContents.h"

namespace ZEV {

class IServerCall;
class IWorkspaceSession;

// The typed, synchronous client of the workspace REST API: reads of the server tree (the
// workspace root, one folder, the changes since a revision) and the changes of folders and
// files. Every operation sends one request through the session's call manager and blocks the
// calling thread until the answer has been read.
//
// Failures of the request come out unchanged (the status mapping's exceptions). An answer that
// lacks a required element or holds a value that does not convert is logged in "ServerAPI" and
// reported as UnexpectedServerResponseException; an ApplicationException raised while reading
// is logged with the operation's name and passed on.
//
// Every item name from the server is checked to be exactly one path component before it gets
// into a result: a listing or change list leaves out an item whose name is not (a folder with
// everything inside it) and logs it; a single item answer with such a name fails the operation.
//
// Thread contract: no state but the session pointer; any number of objects may be used on any
// threads at once. The element readers are pure functions.
class WorkspaceServerAPI {
 public:
  using Tree = boost::property_tree::wptree;

  // Text of the log line for an answer that could not be read.
  static constexpr const wchar_t* XML_PARSE_ERROR = L"Error parsing the server XML";
  static constexpr const wchar_t* WORKSPACES_ROOT_FOLDER_ID = L"0";

  explicit WorkspaceServerAPI(boost::shared_ptr<IWorkspaceSession> session);

  // Readers of one element of an answer. GetFile and GetFolder throw the property tree's
  // exception for a missing required child or a size that is no unsigned decimal number, and
  // do not check the name. GetFiles and GetFolders read the "file" (or "folder") children in
  // document order and leave out unsafe names; GetFolders also leaves out public folders.
  static FileInformation GetFile(const Tree& element);
  static std::vector<FileInformation> GetFiles(const Tree& element);
  static FolderInformation GetFolder(const Tree& element);
  static std::vector<FolderInformation> GetFolders(const Tree& element);

  // The workspace root with its files and top-level folders; hands the workspace information
  // to the session.
  boost::shared_ptr<WorkspaceFolderContents> GetWorkspaceContents();
  // One folder with its files and direct subfolders; only the folder's ID is used. The root
  // (ID "0") is read as GetWorkspaceContents.
  boost::shared_ptr<WorkspaceFolderContents> GetFolderContents(const FolderInformation& folder);
  // What changed since `revision`, as a tree whose root entry stands for the workspace root
  // and carries the new revision. A 304 answer returns the root entry with `revision` and no
  // children and leaves the session untouched.
  boost::shared_ptr<WorkspaceFolderChanges> GetWorkspaceChangesSinceVersion(
      const std::wstring& revision);
  // Fills `target` from the children of `node`: "folders" and "files" are containers of the
  // same folder, "folder" becomes a child entry (deleted when its status is "DELETED"; public
  // folders and unsafe names left out with everything inside), "file" a changed or deleted
  // file. Every other child is ignored.
  static void ParseWorkspaceChanges(const Tree& node, WorkspaceFolderChanges* target);

  // Changes of the server tree; each returns the server's record of the item afterwards.
  FolderInformation CreateFolder(const FolderInformation& parent, const std::wstring& name);
  FolderInformation MoveFolder(const FolderInformation& folder, const FolderInformation& newParent);
  FolderInformation RenameFolder(const FolderInformation& folder, const std::wstring& newName);
  void DeleteFolder(const FolderInformation& folder);
  FileInformation RenameServerFile(const FileInformation& file, const std::wstring& newName);
  FileInformation MoveServerFile(const FileInformation& file, const FolderInformation& newParent);
  void DeleteServerFile(const FileInformation& file);

 private:
  // A prepared workspace-API call; `id` fills the path's "%s" when given.
  boost::shared_ptr<IServerCall> CreateCall(ServerCallManager::Verb verb, const wchar_t* path,
                                            const std::wstring* id,
                                            boost::shared_ptr<Tree> arguments);
  // Sends the call; an answer without a document is read as an empty one.
  static boost::shared_ptr<Tree> Execute(const boost::shared_ptr<IServerCall>& call);
  // Runs the reading of an answer: logs and passes on an ApplicationException (prefixed with
  // `prefix`), turns any other standard exception into UnexpectedServerResponseException.
  static void RunGuarded(const wchar_t* prefix, const std::function<void()>& read);
  // Reads the workspace element's figures, hands them to the session and returns the revision.
  std::wstring TakeWorkspaceInformation(const Tree& workspace);
  // The record of the workspace root at the given revision.
  static FolderInformation RootFolder(const std::wstring& revision);
  // The name check of single item answers: throws UnexpectedServerResponseException.
  static void RequireSafeName(const std::wstring& name, const wchar_t* operation);
  // The answer's "folder" (or "file") element as a record with a safe name.
  static FolderInformation ReadFolderAnswer(const Tree& answer, const wchar_t* operation);
  static FileInformation ReadFileAnswer(const Tree& answer, const wchar_t* operation);
  // Checks the status text of a delete answer ("folder.status" or "file.status").
  static void RequireDeleted(const Tree& answer, const wchar_t* statusPath);

  boost::shared_ptr<IWorkspaceSession> OwningSession;
};

}  // namespace ZEV
