#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ZEV {

// When each folder's records last changed in any record database of this
// process (the local view, the server model, the last synchronised states).
//
// Every connection to such a database notes its writes here through
// temporary triggers, so no write path can bypass it: a folder whose rows
// were not written since a given count still holds the rows read then. A
// write that is rolled back is noted too, which only costs a folder one more
// look. Writes by other processes are not seen; the readers that rely on
// the journal look at everything again from time to time for that reason.
//
// Thread contract: every method may be called from any thread; `mutex_`
// guards the counter and both maps.
class FolderChangeJournal {
 public:
  static FolderChangeJournal& Instance();

  // Installs the triggers on the connection's Files and Folders tables (the
  // ones it has); call after its schema is in place. Idempotent. name only
  // appears in the error line.
  static void Watch(sqlite3* connection, const std::wstring& name);

  // The count of the last noted change: a change noted later has a greater one.
  std::uint64_t Now() const;
  // The count of the last change to the folder's files or the rows of its
  // subfolders (0: none noted in this process).
  std::uint64_t LastContentChange(const std::wstring& folderID) const;
  // The count of the last change to the folder's own row.
  std::uint64_t LastRowChange(const std::wstring& folderID) const;
  // The count of the last change to any folder's own row.
  std::uint64_t LastRowChangeOfAny() const;

  void NoteContentChange(const std::string& folderID);
  void NoteRowChange(const std::string& folderID);

 private:
  FolderChangeJournal() = default;

  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::uint64_t lastRowChange_ = 0;
  std::unordered_map<std::string, std::uint64_t> content_;
  std::unordered_map<std::string, std::uint64_t> rows_;
};

}  // namespace ZEV
