#pragma once

#include <string>
#include <utility>
#include <vector>

#include "localdb/IFolderSynchronizationDatabase.h"
#include "localdb/records/FileInformation.h"
#include "localmodel/hierarchy/IFolderHierarchy.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// The sync.db work that several folder operations share. Each logs what it
// removes and throws what the database throws.

// Writes the pair's rows from the record's local and server last states.
// Throws ApplicationException, writing nothing, when either is missing.
void CorrelateLastStates(IFolderSynchronizationDatabase& database,
                         const SynchronizedFolder& folder);

// Before a record takes a new local folder (newLocalID): removes the row of the
// local folder it stood for until now (its current one, else its last one), if
// any. Removing a last row keeps the rows of its subfolders that still stand in
// localHierarchy (moved out of it), their local row then under newLocalID, and
// the pairs of the files below it that still stand there, then under newLocalID
// and the record's server folder.
void RemoveFormerLocalRow(IFolderSynchronizationDatabase& database,
                          IFolderHierarchy& localHierarchy, const SynchronizedFolder& folder,
                          const std::wstring& newLocalID);

// Removes the row of a server folder that is gone, its counterpart and the
// subtrees of both, but not the rows of the folders below the record that the
// server still has (moved out before the delete): those pairs and their files
// stay as they were, for their own operations to carry on from.
void RemoveGoneServerRow(IFolderSynchronizationDatabase& database, const std::wstring& goneID,
                         const SynchronizedFolder& folder);

// The file pairs recorded under a folder pair, each as its local row and its
// server row. Empty where the database holds no files.
typedef std::vector<std::pair<FileInformation, FileInformation>> FilePairRows;

// Reads the pairs whose local row is under localID and whose server row is
// under serverID.
FilePairRows ReadFilePairs(IFolderSynchronizationDatabase& database, const std::wstring& localID,
                           const std::wstring& serverID);

// Writes the pairs back under the folder pair localID and serverID.
void WriteFilePairs(IFolderSynchronizationDatabase& database, const FilePairRows& pairs,
                    const std::wstring& localID, const std::wstring& serverID);

// Removes the rows of the record's local and server last states, where they
// exist.
void RemoveLastRows(IFolderSynchronizationDatabase& database, const SynchronizedFolder& folder);

}  // namespace ZEV
