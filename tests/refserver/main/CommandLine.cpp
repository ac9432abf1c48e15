/*
 * Turns the program's arguments into a RefServerOptions and decides whether the server may start.
 * Boost.Program_options parses and converts the arguments and writes most values straight into the
 * caller's struct. The rest, meaning the account pairs, the update archive and the test endpoint
 * switch, passes through local variables or the parsed map and is filled in afterwards. Checks
 * that span several options or need a range come last, and the first one that fails ends the call
 * with a message and exit code 2.
 */
#include "main/CommandLine.h"

#include <boost/program_options.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace ZEVRef {
namespace po = boost::program_options;
namespace {

bool SplitPair(const std::string& text, std::pair<std::string, std::string>& pair) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    return false;
  }
  pair = {text.substr(0, colon), text.substr(colon + 1)};
  return true;
}

// The bytes of the file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Binary mode keeps the bytes as they are on disk on platforms that translate line ends;
  // archives and signatures must not change on the way.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out, so only a real read error counts as
  // failure. An empty file succeeds with empty `bytes`.
  return !in.bad();
}

// The archive under its file name, with FILE.sig as its signature when that file exists.
bool LoadUpdateArchive(const std::string& path, UpdateArchive& archive) {
  if (!ReadWholeFile(path, archive.content)) {
    return false;
  }
  // "out/agent.bin" has its last slash at 3, so the name starts at 4: "agent.bin". Without a slash
  // find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  archive.name = path.substr(path.find_last_of('/') + 1);
  std::string signature;
  // The signature is optional: when it cannot be read, the archive still loads and
  // `archive.signature` stays as it was.
  if (ReadWholeFile(path + ".sig", signature)) {
    archive.signature = signature;
  }
  // A path that ends in a slash leaves no name, and the archive is served under its name, so that
  // counts as a failure.
  return !archive.name.empty();
}

}  // namespace

// The values `options` holds on entry double as the defaults shown in the help, so
// RefServerOptions stays the one place that defines them. When the result is false, `options` may
// already be partly filled and should not be used.
bool ParseCommandLine(int argc, const char* const argv[], RefServerOptions& options,
                      std::string& message, int& exitCode) {
  std::vector<std::string> users;
  std::vector<std::string> samlUsers;
  std::string updateArchive;
  po::options_description described("tarnwick-refserver: the Tarnwick service on loopback");
  // clang-format off
  described.add_options()
    ("help,h", "show this help")
    ("port", po::value<int>(&options.port)->default_value(0), "port to listen on (0: any free port)")
    ("host", po::value<std::string>(&options.host)->default_value(options.host), "address to listen on")
    ("public-host", po::value<std::string>(&options.publicHost)->default_value(options.publicHost),
     "host name put into transfer-host URLs")
    ("data", po::value<std::string>(&options.dataDir), "folder that keeps the workspaces across restarts")
    ("user", po::value<std::vector<std::string>>(&users), "EMAIL:PASSWORD of an account (repeatable)")
    ("saml-user", po::value<std::vector<std::string>>(&samlUsers),
     "EMAIL:ASSERTION accepted for single sign-on (repeatable)")
    ("cert", po::value<std::string>(&options.certFile), "certificate file (PEM): serve HTTPS")
    ("key", po::value<std::string>(&options.keyFile), "private key file (PEM) of the certificate")
    ("enforce-signature", po::bool_switch(&options.enforceSignature), "refuse unsigned requests")
    ("signature-key", po::value<std::string>(&options.applicationKey)->default_value(options.applicationKey),
     "application key of the request signature (40 hex digits)")
    ("clock-window", po::value<std::int64_t>(&options.clockWindowSeconds)->default_value(options.clockWindowSeconds),
     "seconds a signature's time may differ from the server's clock")
    ("token-lifetime", po::value<std::int64_t>(&options.tokenLifetimeSeconds)->default_value(options.tokenLifetimeSeconds),
     "seconds a sign-in token stays valid")
    ("quota", po::value<std::uint64_t>(&options.limits.storageQuota)->default_value(options.limits.storageQuota),
     "storage quota of each workspace in bytes")
    ("max-file-size", po::value<std::uint64_t>(&options.limits.maxFileSize)->default_value(options.limits.maxFileSize),
     "largest file in bytes")
    ("max-files-in-folder", po::value<std::uint64_t>(&options.limits.maxNumOfFilesInFolder)
         ->default_value(options.limits.maxNumOfFilesInFolder), "most files in one folder")
    ("max-folders-in-folder", po::value<std::uint64_t>(&options.limits.maxNumOfFoldersInFolder)
         ->default_value(options.limits.maxNumOfFoldersInFolder), "most folders in one folder")
    ("max-items-in-folder", po::value<std::uint64_t>(&options.limits.maxNumOfItemsInFolder)
         ->default_value(options.limits.maxNumOfItemsInFolder), "most items in one folder")
    ("max-name-length", po::value<std::uint64_t>(&options.limits.maxFileNameLength)
         ->default_value(options.limits.maxFileNameLength), "longest file or folder name in characters")
    ("sync-interval", po::value<std::uint64_t>(&options.limits.syncIntervalSeconds)
         ->default_value(options.limits.syncIntervalSeconds), "poll interval told to agents, seconds")
    ("upload-lifetime", po::value<std::uint64_t>(&options.limits.uploadLifetimeSeconds)
         ->default_value(options.limits.uploadLifetimeSeconds), "seconds an idle upload stays resumable")
    ("newest-version", po::value<std::string>(&options.update.newestVersion)->default_value(options.update.newestVersion),
     "version the update query names")
    ("update-url", po::value<std::string>(&options.update.downloadUrl)->default_value(options.update.downloadUrl),
     "download URL the update query names")
    ("force-update", po::bool_switch(&options.update.forceUpdate), "mark the update mandatory")
    ("update-archive", po::value<std::string>(&updateArchive),
     "file served as /updates/<its name>, with <file>.sig as its signature when present")
    ("no-test-endpoint", "switch off the loopback fault endpoint")
    ("log-requests", po::bool_switch(&options.logRequests), "log every request to stderr");
  // clang-format on
  po::variables_map values;
  try {
    po::store(po::parse_command_line(argc, argv, described), values);
    // store only parses and converts; notify is what writes the results into the variables bound
    // above. An unknown option or a malformed number throws in store, before any of them has
    // changed.
    po::notify(values);
  } catch (const po::error& e) {
    message = std::string(e.what()) + "\n";
    exitCode = 2;
    return false;
  }
  // Looked at after parsing but before the checks below: "--help" with a malformed signature key
  // still prints the help, whereas "--help" with an unknown option ends as an error.
  if (values.count("help") != 0) {
    std::ostringstream help;
    help << described;
    message = help.str();
    exitCode = 0;
    return false;
  }
  // The option is a negative one without a value, so its mere presence in the map switches the
  // endpoint off.
  options.testEndpoint = values.count("no-test-endpoint") == 0;
  // There is one option for both kinds of name; without this line a changed --max-name-length
  // would apply to files only.
  options.limits.maxFolderNameLength = options.limits.maxFileNameLength;
  // Both lists have the same form, so one loop serves them, pairing each list of raw texts with
  // its destination. Entries are appended to whatever the destination already holds, in command
  // line order.
  for (const auto& list :
       {std::make_pair(&users, &options.users), std::make_pair(&samlUsers, &options.samlUsers)}) {
    for (const std::string& text : *list.first) {
      std::pair<std::string, std::string> pair;
      if (!SplitPair(text, pair)) {
        message = "expected EMAIL:SECRET, got " + text + "\n";
        exitCode = 2;
        return false;
      }
      list.second->push_back(pair);
    }
  }
  const std::string& key = options.applicationKey;
  // The length and the alphabet are both tested, so upper-case digits are refused too. A default
  // key passes through the same check as one given by the user.
  if (key.size() != 40 || key.find_first_not_of("0123456789abcdef") != std::string::npos) {
    message = "the signature key must be 40 lower-case hex digits\n";
    exitCode = 2;
    return false;
  }
  // The two flags differ exactly when one file is given without the other. Neither means HTTP,
  // both mean HTTPS; whether the files are usable shows only when the server starts.
  if (options.certFile.empty() != options.keyFile.empty()) {
    message = "--cert and --key go together\n";
    exitCode = 2;
    return false;
  }
  if (!updateArchive.empty() && !LoadUpdateArchive(updateArchive, options.updateArchive)) {
    message = "cannot read the update archive " + updateArchive + "\n";
    exitCode = 2;
    return false;
  }
  // The option is parsed as a plain int, so -1 or 70000 gets this far and is stopped here. 0
  // passes and asks for any free port.
  if (options.port < 0 || options.port > 65535) {
    message = "the port must lie between 0 and 65535\n";
    exitCode = 2;
    return false;
  }
  return true;
}

}  // namespace ZEVRef
