#pragma once

#include <boost/function.hpp>
#include <string>
#include <vector>

namespace ZEV {

class UpdateSignatureVerifier;

// Installs a downloaded update into the user's own installation of the agent:
// $XDG_DATA_HOME/tarnwick-app/<version>/, with the link "current" naming the version in use.
// A copy of the agent that does not run from there (a package, a build folder) is updated
// through its package, and nothing is written for it.
//
// The archive's signature is checked once more, from the same bytes that are then unpacked,
// into a private staging folder beside the versions; it must hold bin/tarnwick and the file
// VERSION naming, in one line, the version it is. The signature covers the bytes, not the
// version the manifest offers them as, so that file binds the two: it must name the offered
// version, and that must be newer than the running one, or an older signed archive could be
// offered as a newer version and install a downgrade. Only then is
// the folder renamed to the version and "current" switched to it in one rename, so the running
// version stays complete and in use until a complete new one replaces it; any failure removes
// what was written and leaves "current" as it was. The new program is started directly (no
// script from the archive ever runs) with --relaunch, which makes it wait for this agent to
// end.
//
// Thread contract: one thread uses an object (the main thread, in the agent).
class UpdateInstaller {
 public:
  static constexpr const char* kCurrentLink = "current";
  static constexpr const char* kProgram = "bin/tarnwick";
  static constexpr const char* kVersionFile = "VERSION";
  static constexpr const char* kRelaunchFlag = "--relaunch";
  static constexpr const char* kLoginItemName = "Tarnwick Desktop App";

  using Spawn = boost::function<bool(const std::vector<std::string>&)>;

  // Where the agent runs and how a program is started.
  struct Environment {
    // The running program (links are resolved here).
    std::string program;
    // The installations' folder, $XDG_DATA_HOME/tarnwick-app.
    std::string root;
    // Starts an argument vector without a shell; false when it could not.
    Spawn spawn;

    // This process: /proc/self/exe, the user's data folder, posix_spawn.
    static Environment ForThisProcess();
  };

  UpdateInstaller(const UpdateSignatureVerifier& verifier, Environment environment);

  // Installs the archive (its signature beside it, named archive + ".sig") as `version` and
  // starts the new program; `installedVersion` is the running agent's. True once it is
  // started; false (logged) otherwise.
  bool Install(const std::string& archivePath, const std::string& version,
               const std::string& installedVersion);

  // The path to start the agent by at login: through "current" when the program runs from
  // the user's installation, else the program itself.
  static std::string LaunchPath(const Environment& environment);
  // Whether the program runs from the user's installation, the only copy an update installs
  // into.
  static bool IsUserInstallation(const Environment& environment);

 private:
  // The resolved root and the folder of the running version when the program runs as
  // <root>/<version>/bin/tarnwick with "current" naming that version.
  static bool FindUserInstallation(const Environment& environment, std::string& root,
                                   std::string& runningVersion);
  bool ReadVerifiedArchive(const std::string& archivePath, std::string& content);
  bool Unpack(const std::string& root, const std::string& content, const std::string& version,
              const std::string& installedVersion);
  bool SwitchCurrent(const std::string& root, const std::string& version);

  const UpdateSignatureVerifier& verifier_;
  Environment environment_;
};

}  // namespace ZEV
