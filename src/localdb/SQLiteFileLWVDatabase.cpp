/*
 * Stores file rows in the Files table, with statement texts and value order supplied by files_ and
 * the folder side left to the base class. Writes go through ExecuteSQL and lookups through
 * QueryOne or QueryAll, which receive files_ as the reader for the rows.
 * CreateOrUpgradeDatabaseIfNeeded has to run before the other calls on a new database, since it
 * makes the table they use.
 */
#include "localdb/SQLiteFileLWVDatabase.h"

#include "localdb/RecordPropertyNames.h"
#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kFileLWVSchema = L"FILELWVDB";
const int kFileLWVVersion = 3;

// Column and property names are the same here, which is why FILE_UNIV_ID can also serve as the key
// column of a lookup. The list feeds both files_ and GetAdditionalFileColumns.
std::vector<SAdditionalColumn> FileLWVFileColumns() {
  return {{ESIGN_PROPERTY, ESIGN_PROPERTY},
          {FILE_LOCAL_CONTENT, FILE_LOCAL_CONTENT},
          {FILE_UNIV_ID, FILE_UNIV_ID}};
}

}  // namespace

SQLiteFileLWVDatabase::SQLiteFileLWVDatabase(const std::wstring& databasePath)
    : SQLiteFolderLWVDatabase(databasePath), files_(FileLWVFileColumns()) {}

void SQLiteFileLWVDatabase::GetAdditionalFileColumns(std::vector<SAdditionalColumn>& columns) {
  AppendColumns(columns, FileLWVFileColumns());
}

// A stored row that conflicts on a unique key is replaced instead of raising an error.
void SQLiteFileLWVDatabase::CreateNewFile(const FileInformation& file) {
  ExecuteSQL(GetDatabase(), files_.InsertStatement(L"INSERT OR REPLACE"),
             files_.InsertValues(file));
}

// Reads the stored row first and skips the write when nothing differs. A file without a row counts
// as changed, but the UPDATE then matches nothing, so this method does not add files;
// CreateNewFile does.
void SQLiteFileLWVDatabase::UpdateFile(const FileInformation& file) {
  if (!HasFileChanged(file)) {
    return;
  }
  ExecuteSQL(GetDatabase(), files_.UpdateStatement(false), files_.UpdateValues(file));
}

bool SQLiteFileLWVDatabase::HasFileChanged(const FileInformation& file) {
  FileInformation stored;
  if (!GetFileInformation(file.GetFileID(), stored)) {
    return true;
  }
  // A field left out of this comparison would not be saved when it is the sole change, so a new
  // stored field belongs here too.
  return stored.GetCapabilities() != file.GetCapabilities() ||
         stored.GetContentVersion() != file.GetContentVersion() ||
         stored.GetCreationTime() != file.GetCreationTime() ||
         stored.GetFileID() != file.GetFileID() || stored.GetFileName() != file.GetFileName() ||
         stored.GetFileSize() != file.GetFileSize() || stored.GetFolderID() != file.GetFolderID() ||
         stored.IsLocalContent() != file.IsLocalContent() ||
         stored.GetFileUnivID() != file.GetFileUnivID() ||
         stored.GetLastModified() != file.GetLastModified();
}

void SQLiteFileLWVDatabase::RemoveFile(const std::wstring& fileID) {
  ExecuteSQL(GetDatabase(), L"DELETE FROM Files WHERE FileID=?", {fileID});
}

bool SQLiteFileLWVDatabase::GetFileInformation(const std::wstring& fileID, FileInformation& out) {
  return QueryOne(files_.SelectWhere(L"FileID"), {fileID}, out, files_, ZEVDB_SOURCE);
}

bool SQLiteFileLWVDatabase::GetFileInformationByUnivID(const std::wstring& univID,
                                                       FileInformation& out) {
  return QueryOne(files_.SelectWhere(FILE_UNIV_ID), {univID}, out, files_, ZEVDB_SOURCE);
}

void SQLiteFileLWVDatabase::GetFilesInFolder(const std::wstring& folderID,
                                             std::vector<FileInformation>& out) {
  QueryAll(files_.SelectWhere(L"ParentFolderID"), {folderID}, out, files_, ZEVDB_SOURCE);
}

bool SQLiteFileLWVDatabase::GetFilesCount(std::uint64_t& count) {
  count = Count(L"SELECT COUNT() FROM Files", ZEVDB_SOURCE);
  return true;
}

bool SQLiteFileLWVDatabase::HoldsAnyFile() {
  // The inner LIMIT 1 lets the outer count be only 0 or 1, so a large table is not scanned.
  return Count(L"SELECT COUNT() FROM (SELECT 1 FROM Files LIMIT 1)", ZEVDB_SOURCE) != 0;
}

void SQLiteFileLWVDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteFolderLWVDatabase::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  int version = ReadSchemaVersion(kFileLWVSchema);
  // The new table already has LOCALCONTENT and UNIV_ID from files_, yet it is recorded as version
  // 1 and goes through the same steps as an old one. Those steps therefore have to cope with a
  // column that is already present.
  if (version == 0) {
    ExecuteSQL(db, SchemaStatements::CreateFilesTable(files_.ExtraColumnDefinitions()));
    ExecuteSQL(db, SchemaStatements::kCreateDeleteFilesOnFolderDeleteTrigger);
    ExecuteSQL(db, SchemaStatements::kCreateFileParentFolderIndex);
    CreateDatabaseVersionTable(db, kFileLWVSchema, 1);
    version = 1;
  }
  // A version 1 table needs both steps, a version 2 table just the second, so their order matters.
  // Rows already stored get '0', the same text as FILE_PROP_FALSE.
  UpgradeByAddingColumn(version, 1, kFileLWVSchema, L"Files", FILE_LOCAL_CONTENT,
                        L"ALTER TABLE Files ADD COLUMN LOCALCONTENT TEXT NOT NULL DEFAULT '0'");
  UpgradeByAddingColumn(version, 2, kFileLWVSchema, L"Files", FILE_UNIV_ID,
                        L"ALTER TABLE Files ADD COLUMN UNIV_ID TEXT NOT NULL DEFAULT '' ");
  // A version other than 3 at this point, such as 4, is refused with an exception.
  if (version != kFileLWVVersion) {
    ThrowNewerVersion(version, ZEVLOG::kError, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
