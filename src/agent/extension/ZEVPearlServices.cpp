/*
 * Brings the user's Nautilus extension up to date at launch and clears away the former product's
 * program and extension. checkInstallation drives it: it deals with the former program first, then
 * compares the shipped and installed extensions, moves outdated files to the trash, copies the new
 * file and its emblems, and may offer a Nautilus restart. Paths come in through Places, and the
 * outcome of each file operation goes to the log, not to the caller. The order matters, since
 * files are moved away before their replacements are written.
 */
#include "agent/extension/ZEVPearlServices.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstring>
#include <vector>

#include "agent/extension/ExtensionVersion.h"
#include "agent/extension/UserProcesses.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/DetachedProcess.h"
#include "platform/desktop/ShippedFiles.h"
#include "platform/settings/PosixFiles.h"
#include "platform/settings/PrivateFolder.h"
#include "platform/trash/SafeTrash.h"

namespace ZEV {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The text must be longer than the ending, so a file called just ".png" does not count as a
  // bitmap.
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Moves the file to the trash and logs the outcome under the given text.
void Trash(const std::string& file, const wchar_t* what) {
  // The outcome is only logged, so callers carry on whether or not the file was moved.
  const FreedesktopTrash::Result result = SafeTrash::Move(UTF8ToWide(file));
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kPearl,
               what << result.error
                    << (result.error == 0 ? L" " + result.trashedPath : L" " + result.message));
}

// Asks the former agent to quit and waits until it has, at most kFormerQuitChecks seconds.
void QuitFormerAgent(const std::string& program) {
  // Must run while the program is still at its path, because RunningProgram identifies processes
  // by the file found there.
  std::vector<pid_t> running = UserProcesses::RunningProgram(program);
  for (const pid_t pid : running) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
                 L"Asking the former agent " << pid << L" to quit");
    ::kill(pid, SIGTERM);
  }
  // SIGTERM is sent once, and the list is then read afresh each second. The launch blocks here for
  // about 60 seconds at worst, and not at all when nothing was running.
  for (int check = 0; check < ZEVPearlServices::kFormerQuitChecks && !running.empty(); ++check) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    running = UserProcesses::RunningProgram(program);
  }
  if (!running.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup,
                 L"The former agent did not quit; its program is moved all the same");
  }
}

// Nautilus unloads an extension only when it restarts.
void OfferFileManagerRestart(const std::function<bool()>& askRestart) {
  // The process check comes before the question, so the user is not asked about a Nautilus that
  // isn't running.
  if (!askRestart || !UserProcesses::AnyNamed("nautilus")) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kPearl, L"Need to relaunch Nautilus to unload old plugin");
  if (askRestart()) {
    DetachedProcess::Spawn({"nautilus", "-q"});
  }
}

// Writes the file's bytes to the target through a temporary file renamed into place.
bool CopyFile(const std::string& from, const std::string& to, std::string& problem) {
  // The whole file is read before the target is touched, so a failed read leaves the target as it
  // was.
  std::string bytes;
  if (!ReadFileBytes(from, bytes)) {
    problem = "cannot read " + from + ": " + std::strerror(errno);
    return false;
  }
  return ReplaceFileAtomically(to, bytes, 0644, problem);
}

// The emblem icons go where the icon theme finds them by name: bitmaps with the fixed-size
// icons, vector images with the scalable ones.
void CopyEmblems(const ZEVPearlServices::Places& places) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(places.shippedFolder.c_str())) {
    while (const dirent* item = readdir(dir)) {
      names.push_back(item->d_name);
    }
    closedir(dir);
  }
  // Sorting makes the order of copying and of log lines independent of the order in which the
  // folder lists its entries. A folder that cannot be opened gives no names, and nothing is
  // copied.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const bool bitmap = EndsWith(name, ".png");
    if (!bitmap && !EndsWith(name, ".svg")) {
      continue;
    }
    const std::string folder =
        places.iconsFolder + (bitmap ? "/48x48/emblems" : "/scalable/emblems");
    std::string problem;
    // A failure is logged for that emblem alone and the loop goes on with the next. A file a.png
    // lands in 48x48/emblems and a.svg in scalable/emblems, both under iconsFolder.
    if (!MakeFolders(folder, 0755) ||
        !CopyFile(places.shippedFolder + "/" + name, folder + "/" + name, problem)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kPearl,
                   L"Emblem " << UTF8ToWide(name) << L" not installed " << UTF8ToWide(problem));
    }
  }
}

}  // namespace

ZEVPearlServices::Places ZEVPearlServices::Places::ForUser(const std::string& shippedFolder,
                                                           const std::string& programFolder) {
  const std::string data = WideToUTF8(XdgFolders::DataHome());
  // The values are matched to the fields of Places by position, so this order must follow the
  // declaration. An empty programFolder leaves formerProgram empty; joining it would give a path
  // in the root folder.
  return Places{shippedFolder, data + "/nautilus-python/extensions", data + "/icons/hicolor",
                SafeTrash::HomeTrash(),
                programFolder.empty() ? std::string() : programFolder + "/" + kFormerProgramName};
}

std::string ZEVPearlServices::ShippedFolderBeside(const std::string& programFolder) {
  const std::string name = kExtensionFileName;
  // Looks for the extension file itself, so a folder that lacks it is not accepted. The file name
  // and the slash before it are then cut off, turning nautilus/tarnwick_nautilus.py into nautilus.
  const std::string shipped = ShippedFiles::Beside(programFolder, "nautilus/" + name);
  return shipped.empty() ? shipped : shipped.substr(0, shipped.size() - name.size() - 1);
}

void ZEVPearlServices::checkInstallation(const Places& places,
                                         const std::function<bool()>& askRestart) {
  const std::string shipped = places.shippedFolder + "/" + kExtensionFileName;
  const std::string installed = places.extensionsFolder + "/" + kExtensionFileName;
  const std::string former = places.extensionsFolder + "/" + kFormerExtensionFileName;
  // Done before the check for a shipped extension, so the former agent is removed even when there
  // is nothing to install.
  if (!places.formerProgram.empty() && PathExists(places.formerProgram)) {
    const std::string folder = places.formerProgram.substr(0, places.formerProgram.rfind('/'));
    // Moving a file out of a folder needs write permission on the folder, not on the file.
    if (::access(folder.c_str(), W_OK) == 0) {
      QuitFormerAgent(places.formerProgram);
      Trash(places.formerProgram, L"Removing old ZEV bundle to trash status = ");
    } else {
      // Quitting it would only stop it at every start while its program stays.
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup,
                   L"The former agent " << UTF8ToWide(places.formerProgram)
                                        << L" is left: its folder is not writable");
    }
  }
  // Leaving here also keeps the former extension in place, since it is only removed further down.
  if (places.shippedFolder.empty() || !PathExists(shipped)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
                 L"No file manager extension shipped in " << UTF8ToWide(places.shippedFolder));
    return;
  }

  // At most one of these becomes true: needInstall means no file is there, while takeNew needs an
  // installed file to compare with.
  bool needInstall = false;
  bool takeNew = false;
  if (!PathExists(installed)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
                 L"Need to install fresh extension. None currently installed");
    needInstall = true;
  } else {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, L"Need to check extension version");
    const std::string shippedVersion = ExtensionVersion::Read(shipped);
    const std::string installedVersion = ExtensionVersion::Read(installed);
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
                 L"internal version=" << UTF8ToWide(shippedVersion) << L" installed version="
                                      << UTF8ToWide(installedVersion));
    takeNew = ExtensionVersion::ShippedIsNewer(ExtensionVersion::Parts(installedVersion),
                                               ExtensionVersion::Parts(shippedVersion));
  }
  const bool formerPresent = PathExists(former);
  if (!needInstall && !takeNew && !formerPresent) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
               L"Extension needInstall, takeNew, or former extension == YES");

  if (formerPresent) {
    Trash(former, L"Removing old ZEV plugin to trash status = ");
  }
  // Only the former extension was present and the installed one is current, so nothing is copied.
  if (!needInstall && !takeNew) {
    OfferFileManagerRestart(askRestart);
    return;
  }
  if (!MakeFolders(places.extensionsFolder, 0755)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kPearl,
                 L"Cannot create " << UTF8ToWide(places.extensionsFolder) << L": "
                                   << UTF8ToWide(std::strerror(errno)));
    return;
  }
  if (takeNew) {
    // Moved away before the copy, because renaming the new file into place would overwrite the old
    // one and leave nothing in the trash.
    Trash(installed, L"Move old plugin to trash status = ");
  }
  std::string problem;
  const bool copied = CopyFile(shipped, installed, problem);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
               L"Copy new plugin to extensions status = " << (copied ? 0 : 1) << L" "
                                                          << UTF8ToWide(problem));
  // Emblems travel only with the extension, so a changed icon reaches existing users only when the
  // extension's version rises too.
  if (copied) {
    CopyEmblems(places);
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kPearl,
                 L"Nautilus loads the new extension when it next starts");
  }
  // A first install with no former extension asks nothing, as there is no old code for Nautilus to
  // unload. The copy's outcome is not consulted, because the old file has been sent to the trash
  // by then.
  if (formerPresent || takeNew) {
    OfferFileManagerRestart(askRestart);
  }
}

}  // namespace ZEV
