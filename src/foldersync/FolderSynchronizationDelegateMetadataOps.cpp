// The operations that carry server facts about one folder into the local
// side: its metadata (sizes, read-only flag, type, shared flags), a folder
// newly selected for sync put onto the disk, and a new server folder under an
// unselected parent recorded in the local view only. Each is a sheet of the
// operation frame.

#include <string>

#include "foldersync/FolderOperationFrame.h"
#include "foldersync/FolderOperationRows.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"

namespace ZEV {

namespace {

// Fills a sheet for each operation and hands it to Frame::Execute, which is given the sheet's
// checks, events, texts and work lambda. In each work lambda the facts come from the run's checked
// states, mSourceHierarchy applies them and returns the resulting local record, the folder takes
// that record, and only then are the last states paired in the database. The four metadata
// operations are called by ProcessFolderMetadataChanges for the server facts that changed.
// PutLocalFolder and SetNewFolder are called from SynchronizeFolderChanges, which runs that
// metadata step after either succeeds, so neither copies the metadata itself.
typedef FolderOperationFrame Frame;
typedef Frame::State State;
typedef IFileSynchronizationStatusListener Listener;

// What the four metadata operations share: the early abort check, the two
// sides checked (and the two last states the pairing rewrites), the events
// of the folder alone and no recompute; the metadata step that calls them
// recomputes after each.
Frame::Sheet MetadataSheet(const std::wstring& operation, const std::wstring& start,
                           const std::wstring& subject, Frame::Events events, int testPoint,
                           bool errorFirst) {
  // The texts are built from three phrasings of one operation. With SetSizeLocalFolder, "Setting
  // folder size" and "set folder size", the log start is "Setting folder size:", the success text
  // "Setting folder size Success:", and a failure begins "Unable to set folder size: Exception".
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyAbort;
  sheet.startText = start + L":";
  sheet.successText = start + L" Success:";
  // Each state a work lambda asks for through Need has to be listed here, as does the one named
  // for the test point. An operation that needs a further state must add its own check.
  sheet.checks = {
      {State::kRemoteCurrent, L"Remote folder does not exist for " + operation + L" operation."},
      {State::kLocalCurrent, L"Local folder does not exist for " + operation + L" operation."},
      {State::kLocalLast,
       L"Local folder last folder does not exist for " + operation + L" operation."},
      {State::kRemoteLast,
       L"Remote folder last folder does not exist for " + operation + L" operation."}};
  sheet.events = std::move(events);
  sheet.testPoint = testPoint;
  sheet.testPointName = State::kLocalCurrent;
  // ProcessFolderMetadataChanges assigns SyncActions again after each step, whether it succeeded
  // or not, so a recompute in the frame would only do the same work twice.
  sheet.recompute = false;
  sheet.rethrowText = L"Unable to " + subject + L": Exception (rethrow): ";
  sheet.falseText = L"Unable to " + subject + L": Exception (return false): ";
  // One flag drives both the abort and the failure setting, so these operations cannot differ
  // between the two. Size and read-only pass true, type and shared flags pass false.
  sheet.errorFirstOnAbort = errorFirst;
  sheet.errorFirstOnFailure = errorFirst;
  return sheet;
}

}  // namespace

// Last of the metadata steps. Both sizes go over together as the server's strings, with no parsing
// or comparison here.
bool FolderSynchronizationDelegate::SetSizeLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet =
      MetadataSheet(L"SetSizeLocalFolder", L"Setting folder size", L"set folder size",
                    Frame::MakeEvents(&Listener::BeforeSetSizeFolder, &Listener::AfterSetSizeFolder,
                                      &Listener::SetSizeFolderError, kRemoteToLocal),
                    kGenSetSizeLocalFolder, true);
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation& server = run.Need(State::kRemoteCurrent);
    // Held as own strings because they are used twice: for the hierarchy call and again when the
    // folder takes the result.
    const std::wstring size = server.GetFolderSize();
    const std::wstring totalSize = server.GetFolderTotalSize();
    const FolderInformation updated =
        mSourceHierarchy->SetFolderSize(run.Need(State::kLocalCurrent), size, totalSize);
    // Must come before the pairing, which works on the folder's last states: paired first, the
    // database would get the states from before this change.
    run.folder->OnLocalFolderSetSizeComplete(size, totalSize, updated);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  return Frame::Execute(sheet, *this, path, folder);
}

// First of the metadata steps. The server's flag is passed on as it is, so the same operation sets
// the local folder read-only and makes it writable again.
bool FolderSynchronizationDelegate::SetReadOnlyLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet = MetadataSheet(
      L"SetReadOnlyLocalFolder", L"Setting folder to read only", L"set folder read only",
      Frame::MakeEvents(&Listener::BeforeSetReadOnlyFolder, &Listener::AfterSetReadOnlyFolder,
                        &Listener::SetReadOnlyFolderError, kRemoteToLocal),
      kGenSetReadOnlyLocalFolder, true);
  sheet.work = [this](Frame::Run& run) {
    const bool readOnly = run.Need(State::kRemoteCurrent).IsReadOnly();
    const FolderInformation updated =
        mSourceHierarchy->SetFolderReadOnly(run.Need(State::kLocalCurrent), readOnly);
    run.folder->OnLocalFolderSetReadOnlyComplete(readOnly, updated);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  return Frame::Execute(sheet, *this, path, folder);
}

// Carries the owning workspace along with the type. SetShareLocalFolder writes the workspace too,
// so when both facts changed it is written twice, each time from the server's current record.
bool FolderSynchronizationDelegate::SetTypeLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet =
      MetadataSheet(L"SetTypeLocalFolder", L"Setting folder type", L"set folder type",
                    Frame::MakeEvents(&Listener::BeforeSetTypeFolder, &Listener::AfterSetTypeFolder,
                                      &Listener::SetTypeFolderError, kRemoteToLocal),
                    kGenSetTypeLocalFolder, false);
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation& server = run.Need(State::kRemoteCurrent);
    const std::wstring type = server.GetExtendedProperty(FOLDER_TYPE_PROPERTY);
    const std::wstring workspace = server.GetOwningWorkspace();
    const FolderInformation updated =
        mSourceHierarchy->SetFolderType(run.Need(State::kLocalCurrent), type, workspace);
    run.folder->OnLocalFolderSetTypeComplete(type, workspace, updated);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  return Frame::Execute(sheet, *this, path, folder);
}

// Works as the type operation does, with the shared flags in place of the type. The flags are an
// extended property passed on as text, not interpreted here.
bool FolderSynchronizationDelegate::SetShareLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet = MetadataSheet(
      L"SetShareLocalFolder", L"Setting folder share type", L"set folder share type",
      Frame::MakeEvents(&Listener::BeforeSetShareFlagFolder, &Listener::AfterSetShareFlagFolder,
                        &Listener::SetShareFlagFolderError, kRemoteToLocal),
      kGenSetShareFlagLocalFolder, false);
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation& server = run.Need(State::kRemoteCurrent);
    const std::wstring flags = server.GetExtendedProperty(FOLDER_SHARED_FLAGS);
    const std::wstring workspace = server.GetOwningWorkspace();
    const FolderInformation updated =
        mSourceHierarchy->SetFolderShareFlag(run.Need(State::kLocalCurrent), flags, workspace);
    run.folder->OnLocalFolderSetShareComplete(flags, workspace, updated);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
  };
  return Frame::Execute(sheet, *this, path, folder);
}

// Works from a local record that already exists and needs its parent to be right beforehand: for a
// folder the server moved while it was off this disk, SynchronizeFolderChanges first calls
// SetLocalFolderParent, then this. A false result makes the caller mark the folder CreateFailed
// and skip the metadata step.
bool FolderSynchronizationDelegate::PutLocalFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.startText = L"Putting local folder: ";
  // The server's current state is not checked because the work does not read it. Both last states
  // are, since the pairing rewrites them.
  sheet.checks = {
      {State::kLocalCurrent, L"Local folder does not exist for PutLocalFolder operation."},
      {State::kParentLocalCurrent,
       L"Local parent folder does not exist for PutLocalFolder operation."},
      {State::kRemoteLast,
       L"Remote folder last folder does not exist for PutLocalFolder operation."},
      {State::kLocalLast,
       L"Local folder last folder does not exist for PutLocalFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforePutFolder, &Listener::AfterPutFolder,
                                   &Listener::PutFolderError, kRemoteToLocal);
  sheet.testPoint = kGenPutLocalFolder;
  sheet.testPointName = State::kLocalCurrent;
  sheet.work = [this](Frame::Run& run) {
    const FolderInformation put = mSourceHierarchy->PutFolder(run.Need(State::kParentLocalCurrent),
                                                              run.Need(State::kLocalCurrent));
    // Opened after the folder has been put, so it covers the pairing and not the work on the
    // hierarchy.
    DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
    // The server metadata then counts as changed, so the metadata step that
    // follows applies all of it to the folder just put.
    run.folder->OnPutLocalFolderComplete(put);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
    transaction.Commit();
  };
  sheet.successText = L"Putting local folder Success: ";
  sheet.rethrowText = L"Unable to put local folder: Exception (rethrow): ";
  sheet.falseText = L"Unable to put local folder: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

// Differs from PutLocalFolder in needing no local record of the folder: it makes one from the
// server's name under the local parent. The caller treats failure the same way, with CreateFailed
// set and no metadata step.
bool FolderSynchronizationDelegate::SetNewFolder(FolderPath& path, FolderPtr folder) {
  Frame::Sheet sheet;
  sheet.order = Frame::Order::kEarlyBefore;
  sheet.startText = L"Setting local folder: ";
  sheet.checks = {
      {State::kRemoteCurrent, L"Remote folder does not exist for SetNewFolder operation."},
      {State::kParentLocalCurrent,
       L"Local parent folder does not exist for SetNewFolder operation."}};
  sheet.events = Frame::MakeEvents(&Listener::BeforeSetNewFolder, &Listener::AfterSetNewFolder,
                                   &Listener::SetNewFolderError);
  sheet.testPoint = kGenSetNewFolder;
  // The test point is named by the server's record, as there may be no local one yet.
  sheet.testPointName = State::kRemoteCurrent;
  sheet.work = [this](Frame::Run& run) {
    const std::wstring name = run.Need(State::kRemoteCurrent).GetFolderName();
    const FolderInformation made =
        mSourceHierarchy->SetNewFolder(run.Need(State::kParentLocalCurrent), name);
    // Removing the former row and pairing the new record are committed together, so the database
    // does not keep one without the other.
    DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
    // Has to run before the folder takes the new record, while it still carries its former local
    // state.
    RemoveFormerLocalRow(*mFolderSynchronizationDatabase, *mSourceHierarchy, *run.folder,
                         made.GetFolderID());
    run.folder->OnSetNewFolderComplete(name, made);
    CorrelateLastStates(*mFolderSynchronizationDatabase, *run.folder);
    transaction.Commit();
  };
  sheet.successText = L"Setting local folder Success: ";
  sheet.rethrowText = L"Unable to set new folder: Exception (rethrow): ";
  sheet.falseText = L"Unable to set new folder: Exception (return false): ";
  return Frame::Execute(sheet, *this, path, folder);
}

}  // namespace ZEV
