#include "localmodel/records/FileCheckpoint.h"

namespace ZEV {

namespace {
// The version of a record that knows the file but not its content (a
// content-less local-view row); it says nothing about a modification.
const wchar_t kNoContentVersion[] = L"0";
}  // namespace

bool FileCheckpoint::IsNew() const {
  return GetCurrentFile() != nullptr && GetLastFile() == nullptr;
}

bool FileCheckpoint::IsDeleted() const {
  return GetLastFile() != nullptr && GetCurrentFile() == nullptr;
}

bool FileCheckpoint::IsModified() const {
  if (!states_.Both()) {
    return false;
  }
  const std::wstring current = GetCurrentFile()->GetContentVersion();
  return current != kNoContentVersion && current != GetLastFile()->GetContentVersion();
}

bool FileCheckpoint::IsMoved() const {
  return states_.Both() && GetLastFile()->GetFolderID() != GetCurrentFile()->GetFolderID();
}

bool FileCheckpoint::IsRenamed() const {
  return states_.Both() && GetLastFile()->GetFileName() != GetCurrentFile()->GetFileName();
}

bool FileCheckpoint::HasCapabilitiesChanged() const {
  return states_.Both() && GetLastFile()->GetCapabilities() != GetCurrentFile()->GetCapabilities();
}

bool FileCheckpoint::IsChanged() const {
  return IsModified() || IsMoved() || IsDeleted() || IsNew() || IsRenamed() ||
         HasCapabilitiesChanged();
}

}  // namespace ZEV
