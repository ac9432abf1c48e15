/*
 * Moves the four states of one file (Last and Current, local and remote) forward after an action
 * of a pass has succeeded. Completions that cannot do without an existing state call
 * RequireStates() before they change anything; then copies of the new states are built, and the
 * Set calls come last. The side that was acted on gets its Current from the argument, while the
 * Last states take over what the action settled, so other differences between Last and Current
 * stay visible. The log functions show one state of each side, Current before Last, and leave the
 * layout to SyncRecordText.
 */
#include "localmodel/records/SynchronizedFile.h"

#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "localmodel/records/SyncRecordText.h"

namespace ZEV {

namespace {

using SyncRecordText::ActionName;

// Ascending bit order, as printed.
const ActionName kFileActionNames[] = {
    {FSA_DownloadNewFile, L"FSA_DownloadNewFile"},
    {FSA_DownloadModifiedFile, L"FSA_DownloadModifiedFile"},
    {FSA_UploadNewFile, L"FSA_UploadNewFile"},
    {FSA_UploadModifiedFile, L"FSA_UploadModifiedFile"},
    {FSA_UploadDownloadNewConflict, L"FSA_UploadDownloadNewConflict"},
    {FSA_UploadDownloadExistingConflict, L"FSA_UploadDownloadExistingConflict"},
    {FSA_DeleteLocalFile, L"FSA_DeleteLocalFile"},
    {FSA_DeleteRemoteFile, L"FSA_DeleteRemoteFile"},
    {FSA_MoveLocalFile, L"FSA_MoveLocalFile"},
    {FSA_MoveRemoteFile, L"FSA_MoveRemoteFile"},
    {FSA_RenameLocalFile, L"FSA_RenameLocalFile"},
    {FSA_RenameRemoteFile, L"FSA_RenameRemoteFile"},
    {FSA_SetCapabilitiesLocalFile, L"FSA_SetCapabilitiesLocalFile"},
    {FSA_SelectiveSyncFileDownload, L"FSA_SelectiveSyncFileDownload"},
    {FSA_SelectiveSyncFileDelete, L"FSA_SelectiveSyncFileDelete"},
    {FSA_SelectiveSyncFileSetParent, L"FSA_SelectiveSyncFileSetParent"},
    {FSA_RedownloadFile, L"FSA_RedownloadFile"},
    {FSA_SetFileLocalContent, L"FSA_SetFileLocalContent"},
    {FSA_MoveReadOnlyFileBack, L"FSA_MoveReadOnlyFileBack"},
    {FSA_SyncDBFileRemove, L"FSA_SyncDBFileRemove"},
    {FSA_MoveLocalContentFile, L"FSA_MoveLocalContentFile"},
    {FSA_SetLocalFileSyncable, L"FSA_SetLocalFileSyncable"},
};

// The source is left untouched, so a completion can derive a new Last from a state the record
// still holds and set it afterwards.
FileInformation WithName(const FileInformation& file, const std::wstring& name) {
  FileInformation copy(file);
  copy.SetFileName(name);
  return copy;
}

// Everything but the FolderID stays as in the source.
FileInformation WithFolder(const FileInformation& file, const std::wstring& folderID) {
  FileInformation copy(file);
  copy.SetFolderID(folderID);
  return copy;
}

// Tells SetCapabilitiesOfState() which state of a checkpoint to read and write back.
enum State { kLastState, kCurrentState };

// Replaces a present state by a copy with the given capabilities.
void SetCapabilitiesOfState(FileCheckpoint& checkpoint, State state, std::uint32_t capabilities) {
  // The getters give a pointer to const, so the change is made on a copy that then goes back into
  // the same slot.
  const FileInformation* file =
      state == kLastState ? checkpoint.GetLastFile() : checkpoint.GetCurrentFile();
  // An absent state has to stay absent: filling it here would make that side look as if it had a
  // file.
  if (file == nullptr) {
    return;
  }
  FileInformation changed(*file);
  changed.SetCapabilities(capabilities);
  if (state == kLastState) {
    checkpoint.SetLastFile(&changed);
  } else {
    checkpoint.SetCurrentFile(&changed);
  }
}

// Picks the state that speaks for one side. The result is null when both states are absent, so
// callers must test it.
const FileInformation* CurrentElseLast(const FileCheckpoint& checkpoint) {
  const FileInformation* current = checkpoint.GetCurrentFile();
  return current != nullptr ? current : checkpoint.GetLastFile();
}

}  // namespace

// Local IDs 5 and 6 give false even if both remote IDs are 9; the remote IDs count when at least
// one record lacks a local Current. Last states are not consulted, so records that hold nothing
// else never match.
bool SynchronizedFile::IsSameFile(const SynchronizedFile& other) const {
  const FileInformation* local = Local.GetCurrentFile();
  const FileInformation* otherLocal = other.Local.GetCurrentFile();
  if (local != nullptr && otherLocal != nullptr) {
    return local->GetFileID() == otherLocal->GetFileID();
  }
  const FileInformation* remote = Remote.GetCurrentFile();
  const FileInformation* otherRemote = other.Remote.GetCurrentFile();
  if (remote != nullptr && otherRemote != nullptr) {
    return remote->GetFileID() == otherRemote->GetFileID();
  }
  return false;
}

// The action bits must be reset here too, because IsClear() does not look at them and would not
// reveal leftovers.
void SynchronizedFile::Clear() {
  Local.SetCurrentFile(nullptr);
  Local.SetLastFile(nullptr);
  Remote.SetCurrentFile(nullptr);
  Remote.SetLastFile(nullptr);
  SyncActions = 0;
}

bool SynchronizedFile::IsClear() const {
  return Local.GetCurrentFile() == nullptr && Local.GetLastFile() == nullptr &&
         Remote.GetCurrentFile() == nullptr && Remote.GetLastFile() == nullptr;
}

// A Current without the flag gives false even when Last has it, since Last is read just in the
// absence of Current.
bool SynchronizedFile::IsLocalContent() const {
  const FileInformation* local = CurrentElseLast(Local);
  return local != nullptr && local->IsLocalContent();
}

// The first present state decides even if its name is empty. Local states stand first, so a file
// named differently on the two sides is reported under its local name.
std::wstring SynchronizedFile::GetFileName() const {
  for (const FileInformation* file : {Local.GetCurrentFile(), Local.GetLastFile(),
                                      Remote.GetCurrentFile(), Remote.GetLastFile()}) {
    if (file != nullptr) {
      return file->GetFileName();
    }
  }
  return std::wstring();
}

// Tests just the states whose bit is set: kLocalCurrent | kRemoteLast is 2 | 4 = 6, so with that
// mask an absent local Last or remote Current does not matter. Callers must run it before they
// dereference a state and before their first Set call; that order is what keeps the record
// unchanged on a throw.
void SynchronizedFile::RequireStates(const wchar_t* operation, unsigned required) const {
  const bool missing = ((required & kLocalLast) != 0 && Local.GetLastFile() == nullptr) ||
                       ((required & kLocalCurrent) != 0 && Local.GetCurrentFile() == nullptr) ||
                       ((required & kRemoteLast) != 0 && Remote.GetLastFile() == nullptr) ||
                       ((required & kRemoteCurrent) != 0 && Remote.GetCurrentFile() == nullptr);
  if (!missing) {
    return;
  }
  // LogInfo() shows one state per side and cannot tell which of the two is absent, so the four
  // pointers are printed as well.
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               operation << L" called without a state it must copy:" << LogInfo() << L" LocalLast:"
                         << Local.GetLastFile() << L" LocalCurrent:" << Local.GetCurrentFile()
                         << L" RemoteLast:" << Remote.GetLastFile() << L" RemoteCurrent:"
                         << Remote.GetCurrentFile());
  ZEV_THROW(ZEVLOG::kFile, ApplicationException());
}

// Changes nothing: the states and action bits remain until Clear() is called.
void SynchronizedFile::OnRemoveFileComplete() {}

void SynchronizedFile::OnSetLocalContentFileSyncableComplete() { Clear(); }

// Remote Current takes the server's answer as it is, remote Last takes it under the local name.
// With localName "a.txt" and a server file "a (1).txt" the two differ in name, so the server's
// choice still shows as a rename. No state is required: an absent local Current empties local Last
// as well.
void SynchronizedFile::OnUploadComplete(const std::wstring& localName,
                                        const FileInformation& serverFile) {
  // Arguments may refer to states of this record; work on copies.
  const FileInformation server(serverFile);
  FileInformation newRemoteLast = WithName(server, localName);
  // The old FolderID must be read before SetLastFile() replaces the state it comes from. Keeping
  // it lets a different folder in the server's answer show as a move; without an earlier remote
  // Last the answer's own FolderID stays.
  if (const FileInformation* oldRemoteLast = Remote.GetLastFile()) {
    newRemoteLast.SetFolderID(oldRemoteLast->GetFolderID());
  }
  Local.SetLastFile(Local.GetCurrentFile());
  Remote.SetLastFile(&newRemoteLast);
  Remote.SetCurrentFile(&server);
}

// Remote Current is not touched here; CheckForLocalContent() is what copies remote Last over it.
void SynchronizedFile::OnMoveLocalContentComplete(const std::wstring& folderID) {
  RequireStates(L"OnMoveLocalContentComplete", kLocalCurrent | kRemoteLast);
  const FileInformation newRemoteLast = WithFolder(*Remote.GetLastFile(), folderID);
  Local.SetLastFile(Local.GetCurrentFile());
  Remote.SetLastFile(&newRemoteLast);
}

// A repeated download leaves the same states as a first one.
void SynchronizedFile::OnRedownloadComplete(const std::wstring& serverName,
                                            const FileInformation& localFile) {
  OnDownloadComplete(serverName, localFile);
}

// The mirror image of OnUploadComplete(): the remote Current that was fetched becomes remote Last,
// and the two local states differ at most in name. A serverName "b.txt" stored locally as "b
// (1).txt" gives local Last "b.txt" and local Current "b (1).txt".
void SynchronizedFile::OnDownloadComplete(const std::wstring& serverName,
                                          const FileInformation& localFile) {
  const FileInformation local(localFile);
  const FileInformation newLocalLast = WithName(local, serverName);
  Remote.SetLastFile(Remote.GetCurrentFile());
  Local.SetLastFile(&newLocalLast);
  Local.SetCurrentFile(&local);
}

// Remote Last must be present, because copying an absent one would empty remote Current instead of
// making it match.
void SynchronizedFile::CheckForLocalContent() {
  const FileInformation* local = CurrentElseLast(Local);
  if (local != nullptr && local->IsLocalContent() && Remote.GetLastFile() != nullptr) {
    Remote.SetCurrentFile(Remote.GetLastFile());
  }
}

// Each side ends with Last equal to Current, so neither shows a change.
void SynchronizedFile::OnFileSetLocalContentComplete(const FileInformation& localFile,
                                                     const std::wstring& folderID) {
  const FileInformation local(localFile);
  FileInformation remote = WithFolder(local, folderID);
  // One new ID serves both remote states; a second CreateGUID() call for the other would make them
  // look like two different files.
  remote.SetFileID(IConfiguration::CreateGUID());
  Local.SetCurrentFile(&local);
  Local.SetLastFile(&local);
  Remote.SetLastFile(&remote);
  Remote.SetCurrentFile(&remote);
}

// Giving both remote states the same value ends any difference in capabilities between them. The
// file argument is not read.
void SynchronizedFile::OnLocalFileSetCapabilitiesComplete(const FileInformation& /*localFile*/,
                                                          std::uint32_t capabilities) {
  SetCapabilitiesOfState(Remote, kLastState, capabilities);
  SetCapabilitiesOfState(Remote, kCurrentState, capabilities);
  SetCapabilitiesOfState(Local, kCurrentState, capabilities);
}

// If remote Last is "a.txt" and remote Current is "b.txt" with newer content, the new remote Last
// has the newer content under the name "a.txt": the content is settled and the rename still shows.
void SynchronizedFile::OnContentCorrelated() {
  RequireStates(L"OnContentCorrelated", kLocalCurrent | kRemoteCurrent);
  FileInformation newRemoteLast(*Remote.GetCurrentFile());
  if (const FileInformation* oldRemoteLast = Remote.GetLastFile()) {
    newRemoteLast.SetFileName(oldRemoteLast->GetFileName());
    newRemoteLast.SetFolderID(oldRemoteLast->GetFolderID());
  }
  Local.SetLastFile(Local.GetCurrentFile());
  Remote.SetLastFile(&newRemoteLast);
}

// Settles the name alone. If remote Last is "a.txt" in folder 1 and remote Current is "b.txt" in
// folder 2, remote Last becomes "b.txt" in folder 1, so the move still shows. Local Last likewise
// changes just its name, while local Current is replaced as a whole.
void SynchronizedFile::OnLocalRenameComplete(const std::wstring& name,
                                             const FileInformation& localFile) {
  RequireStates(L"OnLocalRenameComplete", kLocalLast | kRemoteLast | kRemoteCurrent);
  const FileInformation local(localFile);
  const FileInformation newLocalLast = WithName(*Local.GetLastFile(), name);
  const FileInformation newRemoteLast =
      WithName(*Remote.GetLastFile(), Remote.GetCurrentFile()->GetFileName());
  Local.SetLastFile(&newLocalLast);
  Local.SetCurrentFile(&local);
  Remote.SetLastFile(&newRemoteLast);
}

// The same step for a rename done on the server: local Last takes the name of local Current, and
// remote Last takes localName rather than the server's name, so a name the server altered still
// shows as a difference.
void SynchronizedFile::OnRemoteRenameComplete(const std::wstring& localName,
                                              const FileInformation& serverFile) {
  RequireStates(L"OnRemoteRenameComplete", kRemoteLast | kLocalLast | kLocalCurrent);
  const FileInformation server(serverFile);
  const FileInformation newRemoteLast = WithName(*Remote.GetLastFile(), localName);
  const FileInformation newLocalLast =
      WithName(*Local.GetLastFile(), Local.GetCurrentFile()->GetFileName());
  Remote.SetLastFile(&newRemoteLast);
  Remote.SetCurrentFile(&server);
  Local.SetLastFile(&newLocalLast);
}

// When a state is missing, the log line names OnLocalMoveComplete, since the check runs there.
void SynchronizedFile::OnLocalSetParentComplete(const FileInformation& localFile) {
  OnLocalMoveComplete(localFile);
}

void SynchronizedFile::OnLocalMoveBackComplete(const FileInformation& localFile) {
  OnLocalMoveComplete(localFile);
}

// Settles the folder alone; a pending rename survives in the names. Each side's Last takes the
// FolderID of its own side, local Last from localFile and remote Last from remote Current, so
// local and remote IDs are not mixed.
void SynchronizedFile::OnLocalMoveComplete(const FileInformation& localFile) {
  RequireStates(L"OnLocalMoveComplete", kLocalLast | kRemoteLast | kRemoteCurrent);
  const FileInformation local(localFile);
  const FileInformation newLocalLast = WithFolder(*Local.GetLastFile(), local.GetFolderID());
  const FileInformation newRemoteLast =
      WithFolder(*Remote.GetLastFile(), Remote.GetCurrentFile()->GetFolderID());
  Local.SetLastFile(&newLocalLast);
  Local.SetCurrentFile(&local);
  Remote.SetLastFile(&newRemoteLast);
}

// Remote Last takes the FolderID from the server's answer, so after the call it agrees with remote
// Current on the folder.
void SynchronizedFile::OnRemoteMoveComplete(const FileInformation& serverFile) {
  RequireStates(L"OnRemoteMoveComplete", kRemoteLast | kLocalLast | kLocalCurrent);
  const FileInformation server(serverFile);
  const FileInformation newRemoteLast = WithFolder(*Remote.GetLastFile(), server.GetFolderID());
  const FileInformation newLocalLast =
      WithFolder(*Local.GetLastFile(), Local.GetCurrentFile()->GetFolderID());
  Remote.SetLastFile(&newRemoteLast);
  Remote.SetCurrentFile(&server);
  Local.SetLastFile(&newLocalLast);
}

std::wstring SynchronizedFile::LogInfo() const {
  return SyncRecordText::LogInfo(CurrentElseLast(Local), CurrentElseLast(Remote));
}

// The action text goes in as the tail, so that the whole line is built in one string.
std::wstring SynchronizedFile::LogSyncActions() const {
  return SyncRecordText::LogInfo(CurrentElseLast(Local), CurrentElseLast(Remote),
                                 GetSyncActionsStr(SyncActions));
}

// For 0 the text is " SyncActions=[FSA_TakeNoFileAction ]"; a value with nothing but unknown bits
// gives " SyncActions=[]", as the name for none is used for 0 alone.
std::wstring SynchronizedFile::GetSyncActionsStr(std::uint64_t actions) {
  return SyncRecordText::ActionSet(L" SyncActions=[", L"FSA_TakeNoFileAction", kFileActionNames,
                                   actions);
}

// A null pointer is allowed and prints "NULL " on a line of its own.
std::wostream& operator<<(std::wostream& out, const boost::shared_ptr<SynchronizedFile>& file) {
  if (!file) {
    return out << std::endl << L"NULL " << std::endl;
  }
  return SyncRecordText::Dump(out, L"SyncFile", file->LogInfo(), file->Local.GetCurrentFile(),
                              file->Local.GetLastFile(), file->Remote.GetCurrentFile(),
                              file->Remote.GetLastFile(),
                              SynchronizedFile::GetSyncActionsStr(file->SyncActions));
}

}  // namespace ZEV
