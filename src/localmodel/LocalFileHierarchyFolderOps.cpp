// Disk folder operations of the local hierarchy.
// Stub bodies: replaced by the folder/file operation work.

#include "foundation/Exceptions.h"
#include "localmodel/LocalFileHierarchy.h"

namespace ZEV {

// Answers each folder operation defined here with MethodNotSupportedException before any argument
// is used. The bodies hold no other statement, so no folder is made, moved or renamed, no record
// is written, and the caller's FolderInformation objects remain as accurate as they were before
// the call.
FolderInformation LocalFileHierarchy::CreateFolder(const FolderInformation&, const std::wstring&) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::DeleteFolder(const FolderInformation&) {
  throw MethodNotSupportedException();
}

FolderInformation LocalFileHierarchy::RenameFolder(const FolderInformation&, const std::wstring&) {
  throw MethodNotSupportedException();
}

FolderInformation LocalFileHierarchy::MoveFolder(const FolderInformation&,
                                                 const FolderInformation&) {
  throw MethodNotSupportedException();
}

// The flag is ignored: true and false end in the same exception, and no changed record comes back.
FolderInformation LocalFileHierarchy::SetFolderLocalContent(const FolderInformation&, bool) {
  throw MethodNotSupportedException();
}

FolderInformation LocalFileHierarchy::SetFolderReadOnly(const FolderInformation&, bool) {
  throw MethodNotSupportedException();
}

FolderInformation LocalFileHierarchy::PutFolder(const FolderInformation&,
                                                const FolderInformation&) {
  throw MethodNotSupportedException();
}

FolderInformation LocalFileHierarchy::RemoveFolder(const FolderInformation&,
                                                   const FolderInformation&) {
  throw MethodNotSupportedException();
}

// No fallback name is handed out, so a caller cannot go on to create an item under a name that was
// never checked.
std::wstring LocalFileHierarchy::FindUniqueName(const std::wstring&, const std::wstring&,
                                                const std::wstring&) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::DeselectFolders(const FolderInformation&) {
  throw MethodNotSupportedException();
}

}  // namespace ZEV
