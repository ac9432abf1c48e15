/*
 * Compares what stands on disk with the rows of the local view, so that a folder tree is not
 * deleted while it holds something unrecorded. FindUnrecordedContent lists a folder, pairs each
 * entry with its row by name, recurses into subfolders and hands files to IsRecordedFileUnchanged,
 * which checks first the ID map and then the content version. Item types are read without
 * following symbolic links, so a link is never taken for its target. The smaller helpers mark
 * records and mappings of items that are not on disk, and turn an abort or a missing row into an
 * exception. Nothing is kept between calls; rows and mappings come from the hierarchy passed in.
 */
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IAbortOperationCheck.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/IGUIDMapDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/listing/LocalFileVersion.h"

namespace ZEV {
namespace {

namespace fs = std::filesystem;

// False means that the path could not be examined for whatever reason, not only that nothing is
// there; `info` may be read only after true.
bool LStat(const std::wstring& path, struct stat& info) {
  // c_str() ends at the first null character, so without this test a path "a", null, "b" would be
  // answered for "a".
  if (path.find(L'\0') != std::wstring::npos) {
    return false;
  }
  try {
    return ::lstat(WideToUTF8(path).c_str(), &info) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// The result points into `records` and is valid only while that vector lives unchanged. Names are
// compared exactly, including letter case.
template <typename Record, typename NameOf>
const Record* FindByName(const std::vector<Record>& records, const std::wstring& name,
                         NameOf nameOf) {
  for (const Record& record : records) {
    if (nameOf(record) == name) {
      return &record;
    }
  }
  return nullptr;
}

// The record of the subfolder at `path` among the records of its parent: the one of its name,
// or where two records share the name (the server made a folder where one it moved away still
// stands on this disk), the one the ID map ties the folder on disk to.
const FolderInformation* SubfolderRecord(LocalFileHierarchy& hierarchy,
                                         const std::vector<FolderInformation>& folders,
                                         const std::wstring& name, const std::wstring& path) {
  const auto sameName = [&name](const FolderInformation& f) { return f.GetFolderName() == name; };
  // With no record or a single one of the name, the name decides and the ID map need not be read.
  if (std::count_if(folders.begin(), folders.end(), sameName) < 2) {
    return FindByName(folders, name, [](const FolderInformation& f) { return f.GetFolderName(); });
  }
  const std::wstring syncID = MappedSyncID(hierarchy, path);
  for (const FolderInformation& folder : folders) {
    // With two rows named "Docs", IDs A and B, and the folder on disk mapped to B, this picks B's
    // row. An unmapped folder matches neither, and the caller then treats it as having no row.
    if (sameName(folder) && !syncID.empty() && folder.GetFolderID() == syncID) {
      return &folder;
    }
  }
  return nullptr;
}

}  // namespace

// Goes by the file object, not by the path's text, so an item that was renamed still gives its old
// sync ID. Exceptions from reading the object ID pass through to the caller.
std::wstring MappedSyncID(LocalFileHierarchy& hierarchy, const std::wstring& path) {
  std::wstring idPath;
  std::wstring syncID;
  if (!hierarchy.GetMappingByFileObjectID(hierarchy.GetFileObjectID(path), idPath, syncID)) {
    return std::wstring();
  }
  return syncID;
}

// Throwing lets the scopes on the way out roll back transactions not yet committed.
void CheckAborted(IAbortOperationCheck* abortCheck) {
  if (abortCheck != nullptr && abortCheck->IsAborted()) {
    throw OperationAbortedException();
  }
}

bool IsRealFolder(const std::wstring& path) {
  struct stat info;
  return LStat(path, info) && S_ISDIR(info.st_mode);
}

void WritePlaceholderMapping(IGUIDMapDatabase& ids, const std::wstring& syncID) {
  ids.CreateGUIDMap(syncID, IConfiguration::CreateGUID(), IConfiguration::CreateGUID());
}

void MakeContentLess(FileInformation& file) {
  file.SetCreationTime(0);
  file.SetLastModified(0);
  file.SetContentVersion(L"0");
}

// All three values must match what MakeContentLess writes, so a real file dated 0 with another
// content version is not taken for one. Change the two functions together.
bool IsContentLess(const FileInformation& file) {
  return file.GetCreationTime() == 0 && file.GetLastModified() == 0 &&
         file.GetContentVersion() == L"0";
}

// `shown` only serves the log; the result is filled from the row and may differ from it.
FileInformation RecordedFile(LocalFileHierarchy& hierarchy, const std::wstring& fileID,
                             const wchar_t* missingRowText, const FileInformation& shown) {
  FileInformation record;
  if (!hierarchy.InitializeFileInformationFromLWV(record, fileID)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, missingRowText << &shown);
    ZEV_THROW(ZEVLOG::kSyncEngine, FileNotFoundException());
  }
  return record;
}

bool IsSameDiskItem(const std::wstring& a, const std::wstring& b) {
  struct stat first;
  struct stat second;
  // Inode numbers are unique only within one file system, hence the device is compared as well.
  // Two hard links to one file also count as the same item.
  return LStat(a, first) && LStat(b, second) && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool IsRecordedFileUnchanged(LocalFileHierarchy& hierarchy, const FileInformation& recorded,
                             const std::wstring& path, std::wstring& why) {
  struct stat info;
  if (!LStat(path, info)) {
    return true;  // nothing there to lose
  }
  if (!S_ISREG(info.st_mode)) {
    why = L"what stands at the file's place is not a plain file";
    return false;
  }
  std::wstring idPath;
  std::wstring syncID;
  // Checked before the version, because another file put here with the same size and time would
  // pass the version test.
  if (!hierarchy.GetMappingByFileObjectID(hierarchy.GetFileObjectID(path), idPath, syncID) ||
      syncID != recorded.GetFileID()) {
    // Also a file saved by replacing it since the last pass: a new object.
    why = L"the file at this place is not the one last recorded";
    return false;
  }
  // The version is derived from the file's statistics; its bytes are not read.
  const std::wstring onDisk = LocalContentVersion(ReadLocalFileStatistics(path));
  if (onDisk != recorded.GetContentVersion()) {
    why = L"the file changed since it was last recorded (content version " + onDisk +
          L", recorded " + recorded.GetContentVersion() + L")";
    return false;
  }
  return true;
}

// A pending change outranks items that are never synchronised, so it ends the scan at once while
// the other result is only remembered. A new ".cache" followed by a new "a.txt" gives
// kPendingChange; ".cache" alone gives kNeverSynchronised.
UnrecordedContent FindUnrecordedContent(LocalFileHierarchy& hierarchy,
                                        const FolderInformation& recorded,
                                        const std::wstring& path) {
  using Found = UnrecordedContent;
  // What cannot be listed as a folder is never reported as kNone, which would tell the caller that
  // nothing is lost.
  if (!IsRealFolder(path)) {
    return Found::kNeverSynchronised;
  }
  std::string native;
  try {
    native = WideToUTF8(path);
  } catch (const std::exception&) {
    return Found::kNeverSynchronised;
  }
  std::vector<FolderInformation> folders;
  std::vector<FileInformation> files;
  hierarchy.GetSubfolders(recorded, folders);
  hierarchy.GetFiles(recorded, files);

  // Listed here rather than through the file-system layer, which skips what
  // the agent never synchronises (hidden items, names that are not UTF-8):
  // those are exactly what a delete must not destroy unseen.
  Found found = Found::kNone;
  std::error_code error;
  // If opening fails, `error` is set and the loop is skipped, leaving the answer to the last line;
  // an empty folder sets no error and gives kNone.
  fs::directory_iterator entry(native, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::wstring name;
    if (!TryUTF8ToWide(entry->path().filename().string(), name)) {
      found = Found::kNeverSynchronised;
      continue;
    }
    const std::wstring entryPath = ZEVFS::AppendPath(path, name);
    // The status of the entry itself: a link to a folder is not entered and ends up in the last
    // branch below.
    const fs::file_status status = entry->symlink_status(error);
    if (error) {
      return Found::kNeverSynchronised;
    }
    const bool hidden = name[0] == L'.';
    Found here = Found::kNone;
    if (fs::is_directory(status)) {
      const FolderInformation* folder = SubfolderRecord(hierarchy, folders, name, entryPath);
      // A folder without a row is pending as a whole, so its contents are not looked at.
      here = folder != nullptr ? FindUnrecordedContent(hierarchy, *folder, entryPath)
                               : Found::kPendingChange;
    } else if (fs::is_regular_file(status)) {
      const FileInformation* file =
          FindByName(files, name, [](const FileInformation& f) { return f.GetFileName(); });
      std::wstring why;
      if (file == nullptr || !IsRecordedFileUnchanged(hierarchy, *file, entryPath, why)) {
        here = Found::kPendingChange;
      }
    } else {
      here = Found::kNeverSynchronised;  // symbolic links and special files are never recorded
    }
    // No pass takes up hidden items, so calling one pending would promise a change that never
    // comes. This also covers a pending result from inside a hidden folder.
    if (here == Found::kPendingChange && hidden) {
      here = Found::kNeverSynchronised;
    }
    if (here == Found::kPendingChange) {
      return here;
    }
    if (here != Found::kNone) {
      found = here;
    }
  }
  // An error while advancing ends the loop early with entries unseen, so even a scan that found
  // nothing until then must not answer kNone.
  return error ? Found::kNeverSynchronised : found;
}

}  // namespace ZEV
