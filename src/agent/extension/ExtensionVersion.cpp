/*
 * Reads the version out of a Python extension file and decides whether a shipped copy should
 * replace an installed one. Read yields text, Parts turns that text into numbers, and
 * ShippedIsNewer compares two such lists. An unreadable version passes through as empty text and
 * then an empty list, so it loses to a version that can be read.
 */
#include "agent/extension/ExtensionVersion.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "foundation/Log.h"

namespace ZEV {
namespace {

// The version line stands at the top of the file; a file without one within this many bytes
// has no readable version.
constexpr std::streamsize kLongestHead = 64 * 1024;

std::string TrimLeft(const std::string& text) {
  std::string::size_type start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
    ++start;
  }
  return text.substr(start);
}

}  // namespace

std::string ExtensionVersion::Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(static_cast<size_t>(kLongestHead), '\0');
  in.read(&head[0], kLongestHead);
  head.resize(static_cast<size_t>(in.gcount()));
  std::string::size_type start = 0;
  while (start < head.size()) {
    std::string::size_type end = head.find('\n', start);
    if (end == std::string::npos) {
      end = head.size();
    }
    // For the line __version__ = "1.2.3", rest becomes = "1.2.3", value becomes "1.2.3" with its
    // quotes, and the answer is 1.2.3. An indented line does not match, because the key must start
    // the line.
    const std::string line = head.substr(start, end - start);
    start = end + 1;
    const std::string key = "__version__";
    if (line.compare(0, key.size(), key) != 0) {
      continue;
    }
    const std::string rest = TrimLeft(line.substr(key.size()));
    if (rest.empty() || rest[0] != '=') {
      continue;
    }
    const std::string value = TrimLeft(rest.substr(1));
    if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
      return std::string();
    }
    // The closing quote must be the same character as the opening one; without it the version
    // counts as unreadable.
    const std::string::size_type close = value.find(value[0], 1);
    return close == std::string::npos ? std::string() : value.substr(1, close - 1);
  }
  return std::string();
}

std::vector<long> ExtensionVersion::Parts(const std::string& version) {
  std::vector<long> parts;
  if (version.empty()) {
    return parts;
  }
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type dot = version.find('.', start);
    const std::string part = version.substr(start, dot == std::string::npos ? dot : dot - start);
    // "1.10" gives {1, 10}, "2." gives {2, 0} and "3rc1" gives {3}.
    parts.push_back(std::strtol(part.c_str(), nullptr, 10));
    if (dot == std::string::npos) {
      return parts;
    }
    start = dot + 1;
  }
}

bool ExtensionVersion::ShippedIsNewer(const std::vector<long>& installed,
                                      const std::vector<long>& shipped) {
  const size_t common = std::min(installed.size(), shipped.size());
  for (size_t index = 0; index < common; ++index) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup,
                 L"Pearl version compare. index=" << index << L" installedPiece="
                                                  << installed[index] << L" versionPiece="
                                                  << shipped[index]);
    if (installed[index] != shipped[index]) {
      if (installed[index] < shipped[index]) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, L"Pearl takeNew = YES");
        return true;
      }
      return false;
    }
  }
  // {1, 2} against {1, 2, 0} takes the shipped one; two empty lists keep the installed one.
  return shipped.size() > installed.size();
}

}  // namespace ZEV
