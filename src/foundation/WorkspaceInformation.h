#pragma once

#include <string>

namespace ZEV {

// The signed-in workspace as the workspace listing describes it. A plain
// value with no lock: the session copies it in and out.
class WorkspaceInformation {
 public:
  std::wstring GetWorkspaceID() const { return workspaceID_; }
  void SetWorkspaceID(const std::wstring& id) { workspaceID_ = id; }
  // Decimal text, as the server sends it.
  std::wstring GetStorageQuota() const { return storageQuota_; }
  void SetStorageQuota(const std::wstring& quota) { storageQuota_ = quota; }
  std::wstring GetCurrentUsage() const { return currentUsage_; }
  void SetCurrentUsage(const std::wstring& usage) { currentUsage_ = usage; }
  // Milliseconds.
  unsigned long GetSyncInterval() const { return syncInterval_; }
  void SetSyncInterval(const unsigned long& interval) { syncInterval_ = interval; }
  std::wstring GetRevision() const { return revision_; }
  void SetRevision(const std::wstring& revision) { revision_ = revision; }

 private:
  std::wstring workspaceID_;
  std::wstring storageQuota_ = L"0";
  std::wstring currentUsage_ = L"0";
  unsigned long syncInterval_ = 120000;
  std::wstring revision_ = L"0";
};

}  // namespace ZEV
