/*
 * Takes a downloaded archive through a chain in which each step runs only when the one before it
 * succeeded: find the user installation, verify the bytes, unpack them into a staging folder,
 * check program and version there, rename the folder into place, switch "current", start the new
 * program. The bytes stay in memory from the signature check to the unpacking, so a change to the
 * file in between has no effect. Versions, staging folders and the link lie side by side in one
 * root, which is why names and the order of renames matter.
 */
#include "agent/update/UpdateInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "agent/update/IAutoUpdateAgent.h"
#include "agent/update/UpdateArchiveExtractor.h"
#include "agent/update/UpdateSignatureVerifier.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/AutostartEntries.h"
#include "platform/desktop/DetachedProcess.h"
#include "platform/settings/PosixFiles.h"

namespace ZEV {

namespace {

constexpr const char* kSignatureSuffix = ".sig";

// Gives the path with all links followed, or empty when realpath fails, as it does for an empty
// path or one that does not exist.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// lstat reports on the link itself; stat would report on the folder it leads to.
bool IsLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A version names a folder beside "current": one plain step.
bool IsPlainVersion(const std::string& version) {
  // Refusing a leading dot rules out "." and ".." and also keeps a version from colliding with the
  // ".staging-" and ".current-" names made in the same root.
  return !version.empty() && version[0] != '.' && version.find('/') == std::string::npos &&
         version != UpdateInstaller::kCurrentLink;
}

// Best effort: a file system error is dropped, and a folder that is already gone is no error.
void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);  // never follows a link
}

// The program must be there, a plain executable file, not a link to something else.
bool HoldsProgram(const std::string& folder) {
  struct stat bin {};
  struct stat program {};
  // "bin" is checked on its own because lstat spares only the last step of a path: were "bin" a
  // link, the second call would go through it and judge a file elsewhere.
  return ::lstat((folder + "/bin").c_str(), &bin) == 0 && S_ISDIR(bin.st_mode) &&
         ::lstat((folder + "/" + UpdateInstaller::kProgram).c_str(), &program) == 0 &&
         S_ISREG(program.st_mode) && (program.st_mode & S_IXUSR) != 0;
}

// Flushes the folder's own entries, such as a renamed link, to disk. A failure is ignored, as the
// change is already in effect.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void Warn(const std::wstring& text) { ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate, text); }

// A version line is short; a larger VERSION file is not one.
constexpr off_t kLongestVersionFile = 64;

// The version the unpacked archive says it is: the first line of its VERSION file, a plain
// file; empty when there is none.
std::string UnpackedVersion(const std::string& folder) {
  const std::string path = folder + "/" + UpdateInstaller::kVersionFile;
  struct stat file {};
  std::string text;
  // Type and size are tested before the read, so a link is not followed and a large file is not
  // loaded.
  if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
      file.st_size > kLongestVersionFile || !ReadFileBytes(path, text)) {
    return std::string();
  }
  // "2.1.0\r\n" gives "2.1.0". Without a line end the whole text is the version; an empty file
  // gives an empty one, which BindsNewerVersion refuses.
  return text.substr(0, text.find_first_of("\r\n"));
}

// The archive names the offered version, and that is newer than the running one.
bool BindsNewerVersion(const std::string& folder, const std::string& version,
                       const std::string& installedVersion) {
  // With 2.0 running and 2.1 offered, an archive naming 2.1 passes; one naming 1.9 fails the first
  // comparison, and one naming 2.0 offered as 2.0 fails the second.
  const std::string named = UnpackedVersion(folder);
  try {
    if (!named.empty() &&
        IAutoUpdateAgent::CompareVersionStrings(UTF8ToWide(named), UTF8ToWide(version)) == 0 &&
        IAutoUpdateAgent::CompareVersionStrings(UTF8ToWide(named),
                                                UTF8ToWide(installedVersion)) == 1) {
      return true;
    }
  } catch (const std::exception&) {
    // Not a version: refused below.
  }
  Warn(L"The update archive is version \"" + UTF8ToWide(named) + L"\", offered as " +
       UTF8ToWide(version) + L" to replace " + UTF8ToWide(installedVersion) +
       L": not installed");
  return false;
}

// Reads errno, so call it directly after the call that failed.
std::wstring SystemError(const std::string& what) {
  return UTF8ToWide(what) + L": " + UTF8ToWide(std::strerror(errno));
}

}  // namespace

UpdateInstaller::Environment UpdateInstaller::Environment::ForThisProcess() {
  Environment environment;
  environment.program = Resolved("/proc/self/exe");
  try {
    // If this throws, root stays empty, Resolved gives empty for it, and FindUserInstallation
    // answers false.
    environment.root = WideToUTF8(XdgFolders::DataHome()) + "/tarnwick-app";
  } catch (const std::exception&) {
    // A data folder the agent cannot name holds no user installation of it either.
  }
  environment.spawn = &DetachedProcess::Spawn;
  return environment;
}

UpdateInstaller::UpdateInstaller(const UpdateSignatureVerifier& verifier, Environment environment)
    : verifier_(verifier), environment_(std::move(environment)) {}

bool UpdateInstaller::FindUserInstallation(const Environment& environment, std::string& root,
                                           std::string& runningVersion) {
  // Both sides are resolved, so a link anywhere in either path cannot make the prefix comparison
  // miss.
  root = Resolved(environment.root);
  const std::string program = Resolved(environment.program);
  // The extra character compared is the slash, so a sibling folder such as "tarnwick-app-old" does
  // not count as inside the root.
  if (root.empty() || program.empty() || program.compare(0, root.size() + 1, root + "/") != 0) {
    return false;
  }
  // For "<root>/2.0/bin/tarnwick" this is "2.0/bin/tarnwick"; the first slash, at 3, splits it
  // into the version "2.0" and the program path.
  const std::string inside = program.substr(root.size() + 1);
  const std::string::size_type slash = inside.find('/');
  if (slash == std::string::npos || inside.substr(slash + 1) != kProgram) {
    return false;
  }
  runningVersion = inside.substr(0, slash);
  const std::string current = root + "/" + kCurrentLink;
  // A program in a version folder that "current" does not name is not accepted, so the version
  // reported as running is also the one in use.
  return IsPlainVersion(runningVersion) && IsLink(current) &&
         Resolved(current) == root + "/" + runningVersion;
}

bool UpdateInstaller::IsUserInstallation(const Environment& environment) {
  std::string root;
  std::string running;
  return FindUserInstallation(environment, root, running);
}

std::string UpdateInstaller::LaunchPath(const Environment& environment) {
  std::string root;
  std::string running;
  if (!FindUserInstallation(environment, root, running)) {
    return environment.program;
  }
  return root + "/" + kCurrentLink + "/" + kProgram;
}

bool UpdateInstaller::Install(const std::string& archivePath, const std::string& version,
                              const std::string& installedVersion) {
  std::string root;
  std::string running;
  if (!FindUserInstallation(environment_, root, running)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUpdate,
                 L"The agent runs from " << UTF8ToWide(environment_.program)
                                         << L", not from the user's installation under "
                                         << UTF8ToWide(environment_.root)
                                         << L": it is updated through its package");
    return false;
  }
  // The running version is refused because Unpack deletes the target folder before it renames the
  // new one there.
  if (!IsPlainVersion(version) || version == running) {
    Warn(L"Update version \"" + UTF8ToWide(version) + L"\" cannot be installed beside " +
         UTF8ToWide(running));
    return false;
  }
  std::string content;
  if (!ReadVerifiedArchive(archivePath, content) ||
      !Unpack(root, content, version, installedVersion)) {
    return false;
  }
  // Until this succeeds "current" still names the old version, so the new folder can be removed
  // without touching the one in use.
  if (!SwitchCurrent(root, version)) {
    RemoveTree(root + "/" + version);
    return false;
  }
  // The path goes through "current", so a login entry written with it still holds after later
  // updates.
  const std::string program = root + "/" + kCurrentLink + "/" + kProgram;
  AutostartEntries autostart;
  std::ostringstream inspected;
  // Rewrites the login entry only when one is found; an update does not add one for a user who has
  // none.
  if (autostart.Find(kLoginItemName, inspected)) {
    autostart.Add(program, kLoginItemName);
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUpdate,
               L"Version " << UTF8ToWide(version) << L" installed; starting it");
  // "current" already names the new version here. A failed start returns false but does not switch
  // back, so the next start through the link runs the new version.
  if (!environment_.spawn || !environment_.spawn({program, kRelaunchFlag})) {
    Warn(L"Version " + UTF8ToWide(version) + L" is installed but could not be started");
    return false;
  }
  return true;
}

bool UpdateInstaller::ReadVerifiedArchive(const std::string& archivePath, std::string& content) {
  std::string signature;
  if (!ReadFileBytes(archivePath, content) ||
      !ReadFileBytes(archivePath + kSignatureSuffix, signature)) {
    Warn(SystemError("Cannot read the update archive " + archivePath));
    return false;
  }
  // Checks the bytes in `content`, the same string Install then hands to Unpack.
  if (!verifier_.VerifyContent(content, signature)) {
    Warn(L"The signature of the update archive " + UTF8ToWide(archivePath) +
         L" does not hold: not installed");
    return false;
  }
  return true;
}

bool UpdateInstaller::Unpack(const std::string& root, const std::string& content,
                             const std::string& version, const std::string& installedVersion) {
  // Staging lies in the root so that the later rename stays within one folder. mkdtemp overwrites
  // the X's in place, so the string then holds the real name.
  std::string staging = root + "/.staging-XXXXXX";
  if (::mkdtemp(&staging[0]) == nullptr) {  // mode 0700
    Warn(SystemError("Cannot make a staging folder in " + root));
    return false;
  }
  const std::string target = root + "/" + version;
  bool placed = UpdateArchiveExtractor::Extract(content, staging);
  if (placed && !HoldsProgram(staging)) {
    Warn(L"The update archive holds no " + UTF8ToWide(kProgram) + L": not installed");
    placed = false;
  }
  // Runs only on a folder that was fully extracted and holds the program; the first failed check
  // skips those after it.
  placed = placed && BindsNewerVersion(staging, version, installedVersion);
  if (placed) {
    // A folder of that version that "current" does not name is left from an earlier attempt.
    RemoveTree(target);
    placed = RenameNoReplace(staging, target);
    if (!placed) {
      Warn(SystemError("Cannot rename the staging folder to " + target));
    }
  }
  // After a successful rename the staging name is gone; on failure this is the one place that
  // clears it.
  if (!placed) {
    RemoveTree(staging);
  }
  return placed;
}

bool UpdateInstaller::SwitchCurrent(const std::string& root, const std::string& version) {
  // A new link renamed over the old one: "current" names one complete version at every
  // moment, also after a crash half-way.
  const std::string link = root + "/.current-" + std::to_string(::getpid());
  ::unlink(link.c_str());
  // The target is the bare version, relative to the link's own folder, not a full path.
  if (::symlink(version.c_str(), link.c_str()) != 0) {
    Warn(SystemError("Cannot make the link " + link));
    return false;
  }
  // rename replaces the link itself and not the folder it names, so the old version's folder stays
  // on disk.
  if (::rename(link.c_str(), (root + "/" + kCurrentLink).c_str()) != 0) {
    Warn(SystemError("Cannot switch " + root + "/" + kCurrentLink));
    ::unlink(link.c_str());
    return false;
  }
  // Comes after the rename, so that the switch itself is what gets flushed.
  SyncFolder(root);
  return true;
}

}  // namespace ZEV
