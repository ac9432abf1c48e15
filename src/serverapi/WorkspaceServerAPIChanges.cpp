// The synchronous changes of the server tree: create, move, rename and delete of folders and
// files. Each sends one request and reads the item's record from the answer.

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "serverapi/IServerCall.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

namespace {

using Tree = WorkspaceServerAPI::Tree;

// Builds the request's arguments in the order given; add appends, so a repeated key would give a
// second element. Keys are property tree paths, in which a dot would create a nested element. An
// empty list gives an empty tree, as the deletes use.
boost::shared_ptr<Tree> Arguments(
    std::initializer_list<std::pair<const wchar_t*, std::wstring>> items) {
  auto arguments = boost::make_shared<Tree>();
  for (const auto& item : items) {
    arguments->add(item.first, item.second);
  }
  return arguments;
}

}  // namespace

// Reads the record first and checks its name second, because GetFolder accepts any name. Call it
// inside RunGuarded, which converts the property tree's exception for a missing "folder" element.
FolderInformation WorkspaceServerAPI::ReadFolderAnswer(const Tree& answer,
                                                       const wchar_t* operation) {
  FolderInformation folder = GetFolder(answer.get_child(L"folder"));
  RequireSafeName(folder.GetFolderName(), operation);
  return folder;
}

// The counterpart for files: the name check has to follow GetFile, which does not make it.
FileInformation WorkspaceServerAPI::ReadFileAnswer(const Tree& answer, const wchar_t* operation) {
  FileInformation file = GetFile(answer.get_child(L"file"));
  RequireSafeName(file.GetFileName(), operation);
  return file;
}

// The comparison is exact, so "deleted" in lower case is refused like any other status. A missing
// status throws the property tree's exception instead, which RunGuarded converts.
void WorkspaceServerAPI::RequireDeleted(const Tree& answer, const wchar_t* statusPath) {
  if (answer.get<std::wstring>(statusPath) != L"DELETED") {
    throw UnexpectedServerResponseException();
  }
}

// The new folder has no ID yet, so the path takes none and the parent's ID travels as an argument;
// a parent with ID "0" is the workspace root.
FolderInformation WorkspaceServerAPI::CreateFolder(const FolderInformation& parent,
                                                   const std::wstring& name) {
  const boost::shared_ptr<Tree> answer =
      Execute(CreateCall(ServerCallManager::kPOST, ZOAPI::kCreateFolder, nullptr,
                         Arguments({{L"parentid", parent.GetFolderID()}, {L"name", name}})));
  FolderInformation result;
  // The lambda returns nothing, so the record is handed out through `result`. If reading throws,
  // the function is left and the empty record is never returned.
  RunGuarded(L"CreateFolder: ", [&] { result = ReadFolderAnswer(*answer, L"CreateFolder"); });
  return result;
}

// The moved folder's ID goes into the path and the destination's into the arguments: moving folder
// 12 under folder 30 fills the path with 12 and sends parentid 30.
FolderInformation WorkspaceServerAPI::MoveFolder(const FolderInformation& folder,
                                                 const FolderInformation& newParent) {
  const std::wstring id = folder.GetFolderID();
  const boost::shared_ptr<Tree> answer =
      Execute(CreateCall(ServerCallManager::kPUT, ZOAPI::kMoveFolder, &id,
                         Arguments({{L"parentid", newParent.GetFolderID()}})));
  FolderInformation result;
  RunGuarded(L"MoveFolder: ", [&] { result = ReadFolderAnswer(*answer, L"MoveFolder"); });
  return result;
}

// Only the ID of `folder` is used, and the passed record keeps its old name; callers must continue
// with the returned one.
FolderInformation WorkspaceServerAPI::RenameFolder(const FolderInformation& folder,
                                                   const std::wstring& newName) {
  const std::wstring id = folder.GetFolderID();
  const boost::shared_ptr<Tree> answer = Execute(CreateCall(
      ServerCallManager::kPUT, ZOAPI::kRenameFolder, &id, Arguments({{L"name", newName}})));
  FolderInformation result;
  RunGuarded(L"RenameFolder: ", [&] { result = ReadFolderAnswer(*answer, L"RenameFolder"); });
  return result;
}

// A request that succeeds is not enough: the answer must also confirm the deletion in its status.
void WorkspaceServerAPI::DeleteFolder(const FolderInformation& folder) {
  const std::wstring id = folder.GetFolderID();
  const boost::shared_ptr<Tree> answer =
      Execute(CreateCall(ServerCallManager::kDELETE, ZOAPI::kDeleteFolder, &id, Arguments({})));
  RunGuarded(L"DeleteFolder: ", [&] { RequireDeleted(*answer, L"folder.status"); });
}

// The returned name is the one in the server's answer, which is checked again rather than assumed
// to equal `newName`.
FileInformation WorkspaceServerAPI::RenameServerFile(const FileInformation& file,
                                                     const std::wstring& newName) {
  const std::wstring id = file.GetFileID();
  const boost::shared_ptr<Tree> answer = Execute(CreateCall(
      ServerCallManager::kPUT, ZOAPI::kRenameServerFile, &id, Arguments({{L"name", newName}})));
  FileInformation result;
  RunGuarded(L"RenameServerFile: ", [&] { result = ReadFileAnswer(*answer, L"RenameServerFile"); });
  return result;
}

// As with folders, the path names the item and parentid the destination; the file's name is not
// sent.
FileInformation WorkspaceServerAPI::MoveServerFile(const FileInformation& file,
                                                   const FolderInformation& newParent) {
  const std::wstring id = file.GetFileID();
  const boost::shared_ptr<Tree> answer =
      Execute(CreateCall(ServerCallManager::kPUT, ZOAPI::kMoveServerFile, &id,
                         Arguments({{L"parentid", newParent.GetFolderID()}})));
  FileInformation result;
  RunGuarded(L"MoveServerFile: ", [&] { result = ReadFileAnswer(*answer, L"MoveServerFile"); });
  return result;
}

// Differs from DeleteFolder in the status path, since the answer's root element is "file" here.
void WorkspaceServerAPI::DeleteServerFile(const FileInformation& file) {
  const std::wstring id = file.GetFileID();
  const boost::shared_ptr<Tree> answer =
      Execute(CreateCall(ServerCallManager::kDELETE, ZOAPI::kDeleteServerFile, &id, Arguments({})));
  RunGuarded(L"DeleteServerFile: ", [&] { RequireDeleted(*answer, L"file.status"); });
}

}  // namespace ZEV
