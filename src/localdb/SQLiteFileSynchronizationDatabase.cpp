/*
 * Stores pairs of files, where each row of a pair names the other's FileID in CorrelatedFileID.
 * CorrelateFiles first drops rows left over from earlier pairings, then writes both sides through
 * AddFile in one transaction, and RemoveFilePair undoes a pairing the same way. Lookups go by
 * FileID or by parent folder, and files_ supplies the SQL text, the bound values and the row
 * reader, so statements and records share one column layout. CreateOrUpgradeDatabaseIfNeeded has
 * to run before the other methods, because it creates the Files table they use.
 */
#include "localdb/SQLiteFileSynchronizationDatabase.h"

#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kFileSynchronizationSchema = L"FILESYNCDB";
// A new database is built as version 1 and climbs through the same steps as an old one. Adding a
// step means raising this number too, or the last check in CreateOrUpgradeDatabaseIfNeeded throws.
const int kFileSynchronizationVersion = 4;

// Feeds both files_ and GetAdditionalFileColumns, so the layout and the reported columns cannot
// drift apart.
SAdditionalColumns FileSynchronizationFileColumns() {
  return {{STORAGEID_PROPERTY, STORAGEID_PROPERTY},
          {ESIGN_PROPERTY, ESIGN_PROPERTY},
          {FILE_LOCAL_CONTENT, FILE_LOCAL_CONTENT},
          {FILE_UNIV_ID, FILE_UNIV_ID}};
}

}  // namespace

// filesInEitherFolder_ is built from files_, so files_ must stay declared before it in the class.
// The appended text works because the folder condition ends the select; the statement then has two
// placeholders, bound as local folder, then remote folder.
template <class I>
SQLiteFileSynchronizationDatabase<I>::SQLiteFileSynchronizationDatabase(
    const std::wstring& databasePath)
    : SQLiteFolderSynchronizationDatabase<I>(databasePath),
      files_(FileSynchronizationFileColumns(), L"CorrelatedFileID", CORRELATED_ID_PROPERTY),
      filesInEitherFolder_(files_.SelectWhere(L"ParentFolderID") + L" OR ParentFolderID = ?") {}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::GetAdditionalFileColumns(SAdditionalColumns& columns) {
  AppendColumns(columns, FileSynchronizationFileColumns());
}

// Example: A is paired with B, and C with D. Correlating A with C removes B, then D, and finally
// writes A naming C and C naming A.
template <class I>
void SQLiteFileSynchronizationDatabase<I>::CorrelateFiles(const FileInformation& first,
                                                          const FileInformation& second) {
  DatabaseTransaction transaction(this);
  // A side paired anew leaves its former partner naming it; that partner's
  // row would pair a file with one paired elsewhere, and passes would neither
  // transfer it nor see it as new.
  RemoveFormerCounterpart(first.GetFileID(), second.GetFileID());
  RemoveFormerCounterpart(second.GetFileID(), first.GetFileID());
  // Both former partners are looked up through the old rows, so these inserts must come after the
  // two removals: once A names C, the link from A to B is lost.
  AddFile(first, second.GetFileID());
  AddFile(second, first.GetFileID());
  transaction.Commit();
}

// Leaves fileID's own row in place; the callers overwrite or delete it afterwards.
template <class I>
void SQLiteFileSynchronizationDatabase<I>::RemoveFormerCounterpart(
    const std::wstring& fileID, const std::wstring& keptPartner) {
  FileInformation row;
  if (!GetFileInformation(fileID, row)) {
    return;
  }
  const std::wstring former = row.GetExtendedProperty(CORRELATED_ID_PROPERTY);
  FileInformation formerRow;
  // The order of the tests matters: formerRow is filled by the lookup just before its partner is
  // compared. A former partner that by now names some other file belongs to another pair and is
  // kept.
  if (former.empty() || former == keptPartner || !GetFileInformation(former, formerRow) ||
      formerRow.GetExtendedProperty(CORRELATED_ID_PROPERTY) != fileID) {
    return;
  }
  RemoveFile(former);
}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::AddFile(const FileInformation& file,
                                                   const std::wstring& counterpart) {
  // A plain INSERT leaves conflicts to the key's ON CONFLICT REPLACE clause; an OR clause in the
  // statement would override it.
  this->ExecuteSQL(this->GetDatabase(), files_.InsertStatement(L"INSERT"),
                   files_.InsertValues(file, counterpart));
}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::UpdateFile(const FileInformation& file) {
  // Passing false goes with values that carry no counterpart, so an update leaves the recorded
  // pairing as it is.
  this->ExecuteSQL(this->GetDatabase(), files_.UpdateStatement(false), files_.UpdateValues(file));
}

// Deletes one side only; a partner's row would go on naming this file. RemoveFilePair takes both.
template <class I>
void SQLiteFileSynchronizationDatabase<I>::RemoveFile(const std::wstring& fileID) {
  this->ExecuteSQL(this->GetDatabase(), L"DELETE FROM Files WHERE FileID=?", {fileID});
}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::RemoveFilePair(const std::wstring& fileID) {
  DatabaseTransaction transaction(this);
  // Must precede RemoveFile, since the partner is found through fileID's own row. The empty
  // keptPartner spares no one, because an empty former ID has already been ruled out.
  RemoveFormerCounterpart(fileID, std::wstring());
  RemoveFile(fileID);
  transaction.Commit();
}

// An ID carried by the record itself wins, without a look at the database. False means that the
// file has no row, and correlatedID is then empty.
template <class I>
bool SQLiteFileSynchronizationDatabase<I>::GetCorrelatedFileID(const FileInformation& file,
                                                               std::wstring& correlatedID) {
  correlatedID = file.GetExtendedProperty(CORRELATED_ID_PROPERTY);
  if (!correlatedID.empty()) {
    return true;
  }
  FileInformation stored;
  if (!GetFileInformation(file.GetFileID(), stored)) {
    return false;
  }
  correlatedID = stored.GetExtendedProperty(CORRELATED_ID_PROPERTY);
  return true;
}

template <class I>
bool SQLiteFileSynchronizationDatabase<I>::GetFileInformation(const std::wstring& fileID,
                                                              FileInformation& out) {
  return this->QueryOne(files_.SelectWhere(L"FileID"), {fileID}, out, files_, ZEVDB_SOURCE);
}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::GetFilesInFolder(const std::wstring& folderID,
                                                            std::vector<FileInformation>& out) {
  this->QueryAll(files_.SelectWhere(L"ParentFolderID"), {folderID}, out, files_, ZEVDB_SOURCE);
}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::GetFilesInFolders(
    const std::wstring& localFolderID, const std::wstring& remoteFolderID,
    std::vector<FileInformation>& localOut, std::vector<FileInformation>& remoteOut) {
  // With equal IDs the combined query would send every row to localOut, as each one matches
  // localBytes. Two separate reads fill both lists.
  if (localFolderID == remoteFolderID) {
    GetFilesInFolder(localFolderID, localOut);
    GetFilesInFolder(remoteFolderID, remoteOut);
    return;
  }
  // Each folder's rows keep the order a read of that folder alone gives
  // (rowid order, through the index or a scan alike). A row goes straight to
  // its side, told by its folder column's bytes.
  const std::string localBytes = WideToUTF8(localFolderID);
  this->QueryEach(
      filesInEitherFolder_, {localFolderID, remoteFolderID},
      [&](const SQLiteStatement& row) {
        this->AppendRow(
            row,
            row.ColumnBytes(FileTableLayout::kFolderIDColumn) == localBytes ? localOut : remoteOut,
            files_);
      },
      ZEVDB_SOURCE);
}

template <class I>
void SQLiteFileSynchronizationDatabase<I>::CreateOrUpgradeDatabaseIfNeeded() {
  // The base goes first: it creates the Folders table and turns on recursive triggers. Its schema
  // version is kept under another name, so the two advance independently.
  SQLiteFolderSynchronizationDatabase<I>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = this->GetDatabase();
  int version = this->ReadSchemaVersion(kFileSynchronizationSchema);
  if (version == 0) {
    // The text around the extra columns supplies no comma before PRIMARY KEY, so their definitions
    // must end with one.
    this->ExecuteSQL(db,
                     L"CREATE TABLE IF NOT EXISTS  Files (FileID TEXT NOT NULL, CorrelatedFileID "
                     L"TEXT NOT NULL, ParentFolderID TEXT NOT NULL, FileName TEXT NOT NULL, "
                     L"FileSize INTEGER NOT NULL, VersionID TEXT NOT NULL, CreationTime INTEGER "
                     L"NOT NULL, LastModifiedTime INTEGER NOT NULL," +
                         files_.ExtraColumnDefinitions() +
                         L" PRIMARY KEY (FileID) ON CONFLICT REPLACE)");
    this->ExecuteSQL(db, SchemaStatements::kCreateDeleteFilesOnFolderDeleteTrigger);
    this->ExecuteSQL(db, SchemaStatements::kCreateFileParentFolderIndex);
    // Recorded once the table, trigger and index exist; a run that stops earlier reads version 0
    // again and repeats the block.
    CreateDatabaseVersionTable(db, kFileSynchronizationSchema, 1);
    version = 1;
  }
  if (version == 1) {
    this->ExecuteSQL(db, L"UPDATE Files SET ESIGN='0'");
    SetDatabaseVersion(db, kFileSynchronizationSchema, 2);
    version = 2;
  }
  // The number after version is the one a step starts from: this step leads from 2 to 3, the next
  // from 3 to 4.
  this->UpgradeByAddingColumn(
      version, 2, kFileSynchronizationSchema, L"Files", FILE_LOCAL_CONTENT,
      L"ALTER TABLE Files ADD COLUMN LOCALCONTENT TEXT NOT NULL DEFAULT '0'");
  this->UpgradeByAddingColumn(version, 3, kFileSynchronizationSchema, L"Files", FILE_UNIV_ID,
                              L"ALTER TABLE Files ADD COLUMN UNIV_ID TEXT NOT NULL DEFAULT ''");
  // A version above 4 matches none of the steps and arrives here unchanged.
  if (version != kFileSynchronizationVersion) {
    this->ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

// The member bodies are in this .cpp, so other sources can link only against instantiations named
// here. Another interface type needs its own line.
template class SQLiteFileSynchronizationDatabase<IFileSynchronizationDatabase>;

}  // namespace ZEV
