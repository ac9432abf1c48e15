#pragma once

// Schema statements that several database files share word for word.

#include <string>

namespace ZEV {
namespace SchemaStatements {

inline constexpr wchar_t kCreateWorkspaceVersionTable[] =
    L"CREATE TABLE IF NOT EXISTS WorkspaceVersion (VersionKey TEXT NOT NULL, Version TEXT NOT "
    L"NULL DEFAULT '', PRIMARY KEY (VersionKey) ON CONFLICT REPLACE)";

inline constexpr wchar_t kCreateParentFolderIndex[] =
    L"CREATE INDEX IF NOT EXISTS ParentFolderIDIndex ON Folders (ParentFolderID)";

inline constexpr wchar_t kCreateFileParentFolderIndex[] =
    L"CREATE INDEX IF NOT EXISTS FileParentFolderIDIndex ON Files (ParentFolderID)";

// With recursive triggers on, deleting one folder row deletes its subtree.
inline constexpr wchar_t kCreateChildFolderDeleteTrigger[] =
    L"CREATE TRIGGER IF NOT EXISTS OnFolderDelete AFTER DELETE ON Folders\n"
    L"BEGIN\n"
    L"DELETE FROM Folders WHERE ParentFolderID=old.FolderID;\n"
    L"END";

inline constexpr wchar_t kCreateDeleteFilesOnFolderDeleteTrigger[] =
    L"CREATE TRIGGER IF NOT EXISTS DeleteFilesOnFolderDelete AFTER DELETE ON Folders\n"
    L"BEGIN\n"
    L"DELETE FROM Files WHERE ParentFolderID=old.FolderID;\n"
    L"END";

// The Files table of lwv.db and server.db; extraColumns are the
// " COL TEXT NOT NULL DEFAULT ''," definitions of the file's column list.
inline std::wstring CreateFilesTable(const std::wstring& extraColumns) {
  return L"CREATE TABLE IF NOT EXISTS  Files (FileID TEXT NOT NULL, ParentFolderID TEXT NOT NULL, "
         L"FileName TEXT NOT NULL, FileSize INTEGER NOT NULL, VersionID TEXT NOT NULL, "
         L"CreationTime INTEGER NOT NULL, LastModifiedTime INTEGER NOT NULL, " +
         extraColumns + L" PRIMARY KEY (FileID) ON CONFLICT REPLACE)";
}

}  // namespace SchemaStatements
}  // namespace ZEV
