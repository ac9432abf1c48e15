/*
 * Moves four databases and their side files into a scratch folder and deletes that folder, or puts
 * the files back. Run makes its checks first, so a refusal leaves the disk untouched. It then
 * records each finished move in a list, which RollBack uses if a later step throws. Failures
 * inside the move step are logged and give false, while an exception from the checks or from
 * making the scratch folder reaches the caller.
 */
#include "agent/WorkspaceRebuild.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/ISynchronizationController.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

// Text for the log lines only; nothing is called through it.
const wchar_t* const kSignature = L"virtual bool ZEV::SyncAppManagerCommon::RebuildWorkspaceImpl()";

// A fresh folder of this user alone (mkdtemp makes it 0700) beside the databases.
std::wstring MakeScratchFolder(const std::wstring& adminFolder) {
  // mkdtemp replaces the six X characters in place, so the pattern must end with them, and
  // afterwards the same string holds the real folder name.
  std::string pattern = WideToUTF8(adminFolder) + "/.rebuild-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ZEVFS::ThrowFileIOError(errno);
  }
  return UTF8ToWide(pattern);
}

}  // namespace

// The bare throw raises the current exception again so that the handlers below can sort it by
// type. Called with no exception in flight, it would end the process.
void WorkspaceRebuild::LogFailure(const wchar_t* what) {
  try {
    throw;
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kApplication,
                 L"Exception in " << kSignature << L": " << e << L". " << what);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kApplication,
                 L"Exception in " << kSignature << L": " << UTF8ToWide(e.what()) << L". "
                                  << what);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kApplication,
                 L"Exception of unknown type in " << kSignature << what);
  }
}

WorkspaceRebuild::WorkspaceRebuild(boost::shared_ptr<IConfiguration> configuration,
                                   boost::shared_ptr<ISynchronizationController> controller)
    : mConfiguration(std::move(configuration)), mController(std::move(controller)) {}

const std::vector<std::wstring>& WorkspaceRebuild::FileSuffixes() {
  // The empty suffix stands for the database file itself and comes last, which makes every loop
  // over this list handle the side files first.
  static const std::vector<std::wstring> suffixes = {L"-journal", L"-wal", L"-shm", L""};
  return suffixes;
}

// Each entry in /proc/self/fd is a link to what that descriptor has open. Its target is compared
// byte for byte with the wanted paths, so those must be spelled as the kernel reports them.
bool WorkspaceRebuild::FilesClosed(const std::vector<std::wstring>& paths) const {
  std::set<std::string> wanted;
  for (const std::wstring& path : paths) {
    wanted.insert(WideToUTF8(path));
  }
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) {
    return false;  // cannot tell: do not move
  }
  bool closed = true;
  while (const dirent* entry = ::readdir(fds)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    // readlink adds no terminating zero, so the string is built from the returned size. Entries
    // that are not links, such as "." and "..", give -1 and are skipped.
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    if (size > 0 && wanted.count(std::string(target, static_cast<size_t>(size))) != 0) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kApplication,
                   L"Rebuild workspace: still open: " << UTF8ToWide(std::string(target, size)));
      // The loop goes on after a match, so the log names every wanted file that is still open.
      closed = false;
    }
  }
  ::closedir(fds);
  return closed;
}

bool WorkspaceRebuild::Run() {
  if (mController->IsSynchronizing()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kApplication,
                 L"Rebuild workspace: a pass is still running; nothing moved");
    return false;
  }
  if (!mConfiguration || !mConfiguration->IsValidConfiguration(true)) {
    return false;
  }
  const std::vector<std::wstring> databases = {
      mConfiguration->GetServerHierarchyDatabaseFilespec(),
      mConfiguration->GetWorkspaceSynchronizationDatabaseFilespec(),
      mConfiguration->GetWorkspaceSynchronizationIDDatabaseFilespec(),
      mConfiguration->GetWorkspaceFileJobDatabaseFilespec()};
  // Must keep the same order as databases: index i pairs a source path with its file name in the
  // scratch folder.
  const std::vector<std::wstring> names = {IConfiguration::ServerHierarchyDatabaseFilename(),
                                           IConfiguration::SynchronizationDatabaseFilename(),
                                           IConfiguration::SynchronizationIDDatabaseFilename(),
                                           IConfiguration::FileJobDatabaseFilename()};
  // Four databases with four suffixes give 16 paths. Files that do not exist may be listed, since
  // they simply match no descriptor.
  std::vector<std::wstring> allFiles;
  for (const std::wstring& database : databases) {
    for (const std::wstring& suffix : FileSuffixes()) {
      allFiles.push_back(database + suffix);
    }
  }
  if (!FilesClosed(allFiles)) {
    return false;
  }

  const std::wstring scratch = MakeScratchFolder(mConfiguration->GetWorkspaceAdminFolderspec());
  bool result = false;
  std::vector<Move> moved;
  try {
    for (size_t i = 0; i < databases.size(); ++i) {
      for (const std::wstring& suffix : FileSuffixes()) {
        const Move move{databases[i] + suffix, ZEVFS::AppendPath(scratch, names[i] + suffix)};
        if (ZEVFS::FileExists(move.from)) {
          ZEVFS::MoveFilespec(move.from, move.to, false, false);
          // Recorded only after the move succeeds. If the third move throws, the list holds two
          // entries and RollBack handles just those.
          moved.push_back(move);
        }
      }
    }
    ZEVFS::DeleteFolder(scratch);
    // Set only once the scratch folder is deleted, so a failed deletion also leads to a rollback.
    result = true;
  } catch (...) {
    LogFailure(L"Rebuild workspace");
  }
  if (!result) {
    RollBack(moved);
  }
  // After a success the folder is already gone. After a failure it is removed only when empty, so
  // files that RollBack could not return stay there.
  if (ZEVFS::FolderExists(scratch) && ZEVFS::IsFolderEmpty(scratch)) {
    ZEVFS::DeleteFolder(scratch);
  }
  return result;
}

void WorkspaceRebuild::RollBack(const std::vector<Move>& moved) {
  try {
    for (const Move& move : moved) {
      // A deletion that failed halfway may already have removed some moved files; those are
      // skipped and the others still go back.
      if (ZEVFS::FileExists(move.to)) {
        ZEVFS::MoveFilespec(move.to, move.from, false, false);
      }
    }
  } catch (...) {
    LogFailure(L"Rebuild workspace rollback");
  }
}

}  // namespace ZEV
