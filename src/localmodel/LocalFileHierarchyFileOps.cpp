// File operations of the local hierarchy.
// Stub bodies: replaced by the folder/file operation work.

#include "foundation/Exceptions.h"
#include "localmodel/LocalFileHierarchy.h"

namespace ZEV {

// Answers each file operation defined here with MethodNotSupportedException, thrown before any
// argument is looked at. The parameters are unnamed because no body reads them, and neither the
// disk, the records nor a member of the hierarchy changes. No result is ever returned, so a caller
// has to treat these calls as ones that leave by exception and needs no undo step for the call
// itself.
FileInformation LocalFileHierarchy::Rename(const FileInformation&, const std::wstring&) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::Move(const FileInformation&, const FolderInformation&) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::Delete(const FileInformation&) { throw MethodNotSupportedException(); }

FileInformation LocalFileHierarchy::SetCapabilities(const FileInformation&, std::uint32_t) {
  throw MethodNotSupportedException();
}

// The throw keeps "cannot tell" apart from both answers: a caller never receives false and takes
// the file for free.
bool LocalFileHierarchy::IsFileBusy(const FileInformation&) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::SetNewFile(const FileInformation&, const FolderInformation&) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::SetModifiedFile(const FileInformation&,
                                                    const FileInformation&) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::SetFileName(const FileInformation&, std::wstring) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::SetFileParent(const FileInformation&,
                                                  const FolderInformation&) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::ForgetFile(const FileInformation&) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::SetFileDeleted(const FileInformation&) {
  throw MethodNotSupportedException();
}

// With no return value, the exception is the caller's only sign that the file and its record are
// still there.
void LocalFileHierarchy::RemoveFile(const FileInformation&) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::SetFileLocalContent(const FileInformation&, bool) {
  throw MethodNotSupportedException();
}

}  // namespace ZEV
