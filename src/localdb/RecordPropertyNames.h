#pragma once

// Names of the extended properties of file and folder records, the database
// columns that hold them, the texts of their values, and the vocabulary with
// which the agent describes a folder or a path to the file-manager
// integration.
//
// The constants are constant-initialised arrays: usable during static
// initialisation of any translation unit, one definition for the program, and
// convertible to std::wstring where a text is needed.

namespace ZEV {

// File properties.
inline constexpr wchar_t MD5HASH_PROPERTY[] = L"MD5HASH";
inline constexpr wchar_t STORAGEID_PROPERTY[] = L"STORAGE_ID";
// Capability bit 0 as "1" or "0".
inline constexpr wchar_t ESIGN_PROPERTY[] = L"ESIGN";
inline constexpr wchar_t FILE_LOCAL_CONTENT[] = L"LOCALCONTENT";
inline constexpr wchar_t FILE_UNIV_ID[] = L"UNIV_ID";
inline constexpr wchar_t FILE_PROP_TRUE[] = L"1";
inline constexpr wchar_t FILE_PROP_FALSE[] = L"0";

// The property through which a record read from sync.db carries the ID of
// its counterpart on the other side.
inline constexpr wchar_t CORRELATED_ID_PROPERTY[] = L"__CorrelatedID__";
// Stands in for a relative path when the workspace root folder's ID is looked
// up in or recorded into the ID map.
inline constexpr wchar_t LOCAL_WORKSPACE_GUID[] = L"0e5d45f5-8c61-43f0-b2c7-0c44fada2ea2";

// Folder properties.
inline constexpr wchar_t FOLDER_TYPE_PROPERTY[] = L"FOLDERTYPE";
// Column names under which the databases store FOLDER_SIZE and
// FOLDER_TOTALSIZE; existing database files use these names, so they do not
// match the property names.
inline constexpr wchar_t COLUMN_FOLDER_SIZE[] = L"SHAREDTYPE";
inline constexpr wchar_t COLUMN_FOLDER_TOTALSIZE[] = L"CHILDSHARED";
inline constexpr wchar_t FOLDER_SIZE[] = L"FOLDERSIZE";
inline constexpr wchar_t FOLDER_TOTALSIZE[] = L"FOLDERTOTALSIZE";
inline constexpr wchar_t FOLDER_SHARED_FLAGS[] = L"SHAREDFLAGS";
inline constexpr wchar_t FOLDER_WSID[] = L"WSID";
inline constexpr wchar_t FOLDER_SELECTED[] = L"SELECTED";
inline constexpr wchar_t FOLDER_TOGGLE_SELECTED[] = L"TOGGLESELECTED";
inline constexpr wchar_t FOLDER_LOCAL_CONTENT[] = L"LOCALCONTENT";

// Values of FOLDER_TYPE_PROPERTY (folder types 0, 1, 2).
inline constexpr wchar_t FOLDER_PROP_PRIVATE[] = L"private";
inline constexpr wchar_t FOLDER_PROP_SHARED[] = L"shared";
inline constexpr wchar_t FOLDER_PROP_PUBLIC[] = L"public";
// Values of FOLDER_SHARED_FLAGS (shared flags 0, 1, 2, 3).
inline constexpr wchar_t FOLDER_PROP_NOTSHARED[] = L"notshared";
inline constexpr wchar_t FOLDER_PROP_PARENTSHARED[] = L"parentshared";
inline constexpr wchar_t FOLDER_PROP_CHILDSHARED[] = L"childshared";
inline constexpr wchar_t FOLDER_PROP_TLSHARED[] = L"toplevelshared";
inline constexpr wchar_t FOLDER_PROP_TRUE[] = L"1";
inline constexpr wchar_t FOLDER_PROP_FALSE[] = L"0";

}  // namespace ZEV

// The enumerations have int as fixed underlying type so that any int read from
// a database or a peer is a valid value to hold and to print.

// What the file-manager integration shows for a folder. The folder sync-info
// queries produce only ZEVPrivateFolder, ZEVSharedRootFolder,
// ZEVReadOnlyReceivedFolder and ZEVLocalContent.
enum ZEVFolderType : int {
  ZEVPrivateFolder = 0,
  ZEVPublicFolder = 1,
  ZEVSharedRootFolder = 2,
  ZEVSharedSubFolder = 3,
  ZEVReadOnlyReceivedFolder = 4,
  ZEVLocalContent = 5,
};

enum ZEVFolderShareType : int {
  ZEVParentFolderShared = 0,
  ZEVTopLevelFolderShared = 1,
  ZEVChildFolderShared = 2,
  ZEVNoFolderShared = 3,
};

enum ZEVFolderOwnerType : int {
  ZEVFolderOwner = 0,
  ZEVFolderNotOwner = 1,
};

// Per-path synchronisation state as the status cache reports it.
enum ZEVSynchronizationState : int {
  ZEVOutOfSync = 0,
  ZEVSynchronizing = 1,
  ZEVSynchronized = 2,
  ZEVLocalContentOnly = 3,
  ZEVNeverSynced = 4,
};

// Log texts of the enumerations, e.g. "ZEVFolderType::ZEVPrivateFolder".
// The texts are static. A value outside the enumeration logs an Error line and
// gives "<Enumeration>::unknown". Any thread may call them.
const wchar_t* ZEVFolderTypeStr(ZEVFolderType type);
const wchar_t* ZEVFolderShareTypeStr(ZEVFolderShareType type);
const wchar_t* ZEVFolderOwnerTypeStr(ZEVFolderOwnerType type);
