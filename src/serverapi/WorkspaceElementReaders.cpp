// The readers of the "file", "folder" and change-list elements of workspace answers.

#include <boost/make_shared.hpp>

#include "foundation/DecimalText.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/listing/ServerNameCheck.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

namespace {

using Tree = WorkspaceServerAPI::Tree;

// An unsigned decimal number, or the property tree's exception naming the element.
unsigned long long RequiredUnsigned(const Tree& element, const wchar_t* key) {
  // A missing element already throws here, so both failures reach the caller as property tree
  // exceptions.
  const std::wstring text = element.get<std::wstring>(key);
  unsigned long long value = 0;
  if (!ParseDecimalUInt64(text, value)) {
    throw boost::property_tree::ptree_bad_data("element is not an unsigned number", text);
  }
  return value;
}

// False covers both a missing element and text that does not parse; `value` may be used only after
// true.
bool OptionalUnsigned(const Tree& element, const wchar_t* key, unsigned long long& value) {
  const boost::optional<std::wstring> text = element.get_optional<std::wstring>(key);
  return text && ParseDecimalUInt64(*text, value);
}

// The match is exact, and an element without a status counts as not deleted.
bool IsDeletedStatus(const Tree& element) {
  const boost::optional<std::wstring> status = element.get_optional<std::wstring>(L"status");
  return status && *status == L"DELETED";
}

// Names become path components under the workspace root later on; a name that is not exactly
// one component would address something else than the item. Such an item is left out.
bool AcceptName(const std::wstring& name, const wchar_t* kind, const std::wstring& id) {
  if (IsSafeItemName(name)) {
    return true;
  }
  // The name may hold a NUL: log what stands before it, and its length.
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
               L"Skipping the " << kind << L" " << id.c_str() << L" from the server: its name '"
                                << name.c_str() << L"' (" << name.size()
                                << L" characters) is not exactly one path component");
  return false;
}

}  // namespace

// The id, name, revision, parentid and size are required: if one is missing or the size is not a
// number, the exception reaches the caller and no record results. Times, md5, the universal id,
// the fileid element and the capabilities may be absent.
FileInformation WorkspaceServerAPI::GetFile(const Tree& element) {
  FileInformation file;
  file.SetFileID(element.get<std::wstring>(L"<xmlattr>.id"));

  // The server's times, replaced by the ones the uploading client reported. A missing server
  // time ends the block: the times read before it stay.
  unsigned long long created = 0;
  unsigned long long modified = 0;
  try {
    // With createdOn present and lastUpdatedOn missing, `created` holds the server's time,
    // `modified` stays 0 and the client's times are not looked at.
    created = ZEVServerTimeToTimestamp(element.get<std::wstring>(L"createdOn"));
    modified = ZEVServerTimeToTimestamp(element.get<std::wstring>(L"lastUpdatedOn"));
    unsigned long long milliseconds = 0;
    // Client times come in milliseconds and are converted before they replace the server's. Text
    // that does not parse leaves the server's time in place.
    if (OptionalUnsigned(element, ZOAPI::kFileDateCreationTime, milliseconds)) {
      created = ConvertMilliSecondsToEpoch(milliseconds);
    }
    if (OptionalUnsigned(element, ZOAPI::kFileDateLastModifiedTime, milliseconds)) {
      modified = ConvertMilliSecondsToEpoch(milliseconds);
    }
  } catch (const std::exception&) {
  }
  // Set after the try block so that the record gets both times, possibly 0, whichever way the
  // block ended.
  file.SetCreationTime(created);
  file.SetLastModified(modified);

  file.SetFileName(element.get<std::wstring>(L"name"));
  file.SetContentVersion(element.get<std::wstring>(L"<xmlattr>.revision"));
  file.SetFolderID(element.get<std::wstring>(L"parentid"));
  file.SetFileSize(RequiredUnsigned(element, L"size"));
  if (const auto md5 = element.get_optional<std::wstring>(L"md5")) {
    file.SetExtendedProperty(MD5HASH_PROPERTY, *md5);
  }
  // Two element names are accepted for the same value; when both are present the first one wins.
  if (const auto universal = element.get_optional<std::wstring>(ZOAPI::kUnivIdFileProperty)) {
    file.SetFileUnivID(*universal);
  } else if (const auto lower = element.get_optional<std::wstring>(ZOAPI::kUnivIdFilePropertyLC)) {
    file.SetFileUnivID(*lower);
  }
  // This child element is stored as a separate property; the file's own ID was taken from the "id"
  // attribute above.
  if (const auto storage = element.get_optional<std::wstring>(L"fileid")) {
    file.SetExtendedProperty(STORAGEID_PROPERTY, *storage);
  }

  std::wstring esign = FILE_PROP_FALSE;
  try {
    // get_child throws when there is no capabilities element. That is logged as an error but does
    // not cost the file: `esign` keeps its false value and the record is returned.
    for (const auto& child : element.get_child(L"capabilities")) {
      if (child.first == L"capability" && child.second.data() == L"esign") {
        esign = FILE_PROP_TRUE;
      }
    }
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI, L"GetFile: " << UTF8ToWide(e.what()));
    throw;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                 XML_PARSE_ERROR << L" - " << UTF8ToWide(e.what()));
  }
  file.SetExtendedProperty(ESIGN_PROPERTY, esign);
  return file;
}

// Children with other names are ignored and the order of the answer is kept. A bad name drops one
// file, whereas an exception from GetFile abandons the whole list.
std::vector<FileInformation> WorkspaceServerAPI::GetFiles(const Tree& element) {
  std::vector<FileInformation> files;
  for (const auto& child : element) {
    if (child.first != L"file") {
      continue;
    }
    FileInformation file = GetFile(child.second);
    if (AcceptName(file.GetFileName(), L"file", file.GetFileID())) {
      files.push_back(std::move(file));
    }
  }
  return files;
}

// All elements except the two sizes are required and throw when missing. The sizes are passed on
// as text, without the number check that GetFile applies.
FolderInformation WorkspaceServerAPI::GetFolder(const Tree& element) {
  FolderInformation folder;
  folder.SetFolderID(element.get<std::wstring>(L"<xmlattr>.id"));
  folder.SetFolderVersionID(element.get<std::wstring>(L"<xmlattr>.revision"));
  folder.SetFolderName(element.get<std::wstring>(L"name"));
  folder.SetParentFolderID(element.get<std::wstring>(L"parentid"));
  // Only the exact text "true" makes a folder writable; "TRUE" or "1" gives a read-only one.
  folder.SetReadOnly(element.get<std::wstring>(L"writeable") != L"true");
  folder.SetExtendedProperty(FOLDER_TYPE_PROPERTY, element.get<std::wstring>(L"type"));
  folder.SetExtendedProperty(FOLDER_WSID, element.get<std::wstring>(L"ownedByWorkspace"));
  if (const auto size = element.get_optional<std::wstring>(L"size")) {
    folder.SetFolderSize(*size);
  }
  if (const auto total = element.get_optional<std::wstring>(L"totalSize")) {
    folder.SetFolderTotalSize(*total);
  }
  return folder;
}

std::vector<FolderInformation> WorkspaceServerAPI::GetFolders(const Tree& element) {
  std::vector<FolderInformation> folders;
  for (const auto& child : element) {
    if (child.first != L"folder") {
      continue;
    }
    FolderInformation folder = GetFolder(child.second);
    // The type is tested first, so a public folder is left out silently even when its name would
    // have been logged as unacceptable.
    if (folder.GetFolderType() != FolderInformation::Public &&
        AcceptName(folder.GetFolderName(), L"folder", folder.GetFolderID())) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

// Walks the change list recursively. "folders" and "files" are mere wrappers and pass the same
// `target` down, while each accepted "folder" opens an entry of its own. For folders > folder A >
// files > file b, A becomes a child of `target` and b lands in A's ChangedFiles. Keys matching no
// branch, such as a folder's name, are skipped.
void WorkspaceServerAPI::ParseWorkspaceChanges(const Tree& node, WorkspaceFolderChanges* target) {
  for (const auto& child : node) {
    const std::wstring& key = child.first;
    if (key == L"folders" || key == L"files") {
      ParseWorkspaceChanges(child.second, target);
    } else if (key == L"folder") {
      FolderInformation folder = GetFolder(child.second);
      // Leaving a folder out here also leaves out everything below it, because the recursion into
      // its children is never reached.
      if (folder.GetFolderType() == FolderInformation::Public ||
          !AcceptName(folder.GetFolderName(), L"folder", folder.GetFolderID())) {
        continue;
      }
      auto entry = boost::make_shared<WorkspaceFolderChanges>();
      entry->Folder = std::move(folder);
      entry->Deleted = IsDeletedStatus(child.second);
      // The subtree is read even for a deleted folder. The entry is attached only afterwards, so
      // an exception from inside it leaves no half-filled entry in `target`, though siblings added
      // earlier remain.
      ParseWorkspaceChanges(child.second, entry.get());
      target->ChildChanges.push_back(std::move(entry));
    } else if (key == L"file") {
      // Deleted files are read by the same GetFile, so they too need every required element.
      FileInformation file = GetFile(child.second);
      if (!AcceptName(file.GetFileName(), L"file", file.GetFileID())) {
        continue;
      }
      (IsDeletedStatus(child.second) ? target->DeletedFiles : target->ChangedFiles)
          .push_back(std::move(file));
    }
  }
}

// The strict counterpart of AcceptName: instead of leaving one item out, it fails the whole
// operation, whose name goes into the log line.
void WorkspaceServerAPI::RequireSafeName(const std::wstring& name, const wchar_t* operation) {
  if (!IsSafeItemName(name)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                 operation << L": the server answered with the item name '" << name.c_str()
                           << L"' (" << name.size()
                           << L" characters), which is not exactly one path component");
    throw UnexpectedServerResponseException();
  }
}

}  // namespace ZEV
