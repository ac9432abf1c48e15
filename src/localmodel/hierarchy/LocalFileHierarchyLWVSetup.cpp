// Whether the local view is set up, and its first population from the
// server's complete view.

#include <boost/property_tree/exceptions.hpp>

#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/listing/ServerNameCheck.h"

namespace ZEV {

namespace {

using Tree = boost::property_tree::wptree;

// The parser keeps attributes, comments and text under keys that start with
// "<" ("<xmlattr>", "<xmlcomment>", "<xmltext>"); only element children name
// folders.
bool IsElement(const Tree::value_type& child) {
  return child.first.empty() || child.first[0] != L'<';
}

std::wstring Text(const std::exception& e) {
  std::wstring text;
  if (!TryUTF8ToWide(e.what(), text)) {
    text = L"(unreadable text)";
  }
  return text;
}

}  // namespace

bool LocalFileHierarchy::IsLWVSetup() {
  // Asked before every pass: whether there is anything, not how much.
  if (mLWVDatabase->HoldsAtLeastFolders(2) || mLWVDatabase->HoldsAnyFile()) {
    return true;
  }
  std::vector<ZEVFS::FileSystemObject> entries;
  // Empty files count as content, as they do for the reconciliation.
  ZEVFS::GetFolderContents(mRootPath, entries,
                           ZEVFS::IteratorFlags(ZEVFS::IteratorFlags::kIncludeZeroLengthFiles));
  return !entries.empty();
}

bool LocalFileHierarchy::InitialLWVSetup(boost::shared_ptr<Tree> completeView) {
  if (!completeView) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] InitialLWVSetup Exception: no complete view");
    return false;
  }
  try {
    const Tree& folders = completeView->get_child(L"folder.folders");
    const std::wstring topID = mTopLevelFolder.GetFolderID();
    for (const Tree::value_type& entry : folders) {
      if (IsElement(entry)) {
        InitialLWVFolderSetup(topID, entry.second);
      }
    }
    return true;
  } catch (const boost::property_tree::ptree_bad_path& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] InitialLWVSetup Exception: " << Text(e));
    return false;
  }
}

void LocalFileHierarchy::InitialLWVFolderSetup(const std::wstring& parentFolderID,
                                               const Tree& entry) {
  const std::wstring name = entry.get_child(L"name").data();
  if (!IsSafeItemName(name)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] InitialLWVFolderSetup: refusing a folder whose name is not a single "
                 L"path component: \""
                     << name << L"\"");
    return;
  }
  if (!ZEVFS::IsSyncableFilename(name)) {
    return;
  }

  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  DatabaseTransaction idTransaction(mIDDatabase.get());
  FolderInformation folder;
  folder.SetSelectedForSync(false);
  folder.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_TRUE);
  folder.SetFolderName(name);
  folder.SetParentFolderID(parentFolderID);
  folder.SetReadOnly(entry.get_child(L"writeable").data() != L"true");
  folder.SetExtendedProperty(FOLDER_TYPE_PROPERTY, entry.get_child(L"type").data());
  folder.SetFolderSize(entry.get_child(L"size").data());

  // Not on disk yet: a placeholder mapping reserves the sync ID until the
  // folder is put on disk.
  const std::wstring syncID = IConfiguration::CreateGUID();
  mIDDatabase->CreateGUIDMap(syncID, IConfiguration::CreateGUID(), IConfiguration::CreateGUID());
  folder.SetFolderID(syncID);
  mLWVDatabase->CreateFolder(folder);
  lwvTransaction.Commit();
  idTransaction.Commit();

  try {
    for (const Tree::value_type& child : entry.get_child(L"folders")) {
      if (IsElement(child)) {
        InitialLWVFolderSetup(syncID, child.second);
      }
    }
  } catch (const boost::property_tree::ptree_bad_path& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] InitialLWVFolderSetup Exception: " << Text(e));
  }
}

}  // namespace ZEV
