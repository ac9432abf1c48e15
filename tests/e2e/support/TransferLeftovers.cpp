/*
 * Searches folders for names with a transfer's prefixes and turns the findings into a test result
 * that quotes the matching log lines.
 */
#include "TransferLeftovers.h"

#include <sstream>

namespace ZEVE2E {

namespace fs = std::filesystem;

std::vector<std::string> TransferLeftovers(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  // A folder that was never created holds no leftovers, so its absence gives an empty list.
  if (!fs::exists(folder, error)) {
    return found;
  }
  for (fs::recursive_directory_iterator it(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    // With start position 0, rfind can match only at the beginning, so "my-tarnwick-x" does not
    // count.
    if (name.rfind(".tarnwick-download-", 0) == 0 || name.rfind("tarnwick-", 0) == 0) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

::testing::AssertionResult NoTransferLeftovers(const Client& client) {
  std::vector<std::string> found = TransferLeftovers(client.Root());
  for (std::string& path : TransferLeftovers(fs::path(client.Home()) / ".cache/Tarnwick/tmp")) {
    found.push_back(std::move(path));
  }
  if (found.empty()) {
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult result = ::testing::AssertionFailure() << "left behind:";
  const std::string log = client.Log();
  for (const std::string& path : found) {
    result << "\n  " << path;
    const std::string name = fs::path(path).filename().string();
    // Each name needs a new stream, because the previous search has read the log to its end.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(name) != std::string::npos) {
        result << "\n    " << line;
      }
    }
  }
  return result;
}

}  // namespace ZEVE2E
