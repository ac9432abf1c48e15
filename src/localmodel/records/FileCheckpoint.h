#pragma once

#include <utility>

#include "localdb/records/FileInformation.h"
#include "localmodel/records/CheckpointStates.h"

namespace ZEV {

// The state of one file on one side as last synchronised (Last) and as found
// now (Current), each a private copy or absent, and what changed between them.
// The predicates are pure functions of the two records and never throw.
// Not thread-safe: a checkpoint belongs to one record used by one thread.
class FileCheckpoint {
 public:
  FileCheckpoint() = default;
  // Both records are copied; a null leaves that state absent.
  FileCheckpoint(const FileInformation* last, const FileInformation* current)
      : states_(last, current) {}

  // Store a copy of the record, or empty the state for null. A pointer
  // obtained from this checkpoint may be passed back in.
  void SetLastFile(const FileInformation* file) { states_.SetLast(file); }
  void SetCurrentFile(const FileInformation* file) { states_.SetCurrent(file); }
  // Take a record its owner gives up, without copying it.
  void SetLastFile(FileInformation&& file) { states_.SetLast(std::move(file)); }
  void SetCurrentFile(FileInformation&& file) { states_.SetCurrent(std::move(file)); }
  // Null when absent; valid until the next set, clear or destruction.
  const FileInformation* GetLastFile() const { return states_.Last(); }
  const FileInformation* GetCurrentFile() const { return states_.Current(); }

  bool FileExists() const { return states_.Current() != nullptr; }
  void Clear() { states_.Clear(); }

  bool IsNew() const;
  bool IsDeleted() const;
  // A Current content version of "0" (a record without content) never counts
  // as modified; versions are compared as texts.
  bool IsModified() const;
  bool IsMoved() const;
  // Exact comparison: a change of letter case alone is a rename.
  bool IsRenamed() const;
  bool HasCapabilitiesChanged() const;
  bool IsChanged() const;

 private:
  CheckpointStates<FileInformation> states_;
};

}  // namespace ZEV
