// Boost.PropertyTree's JSON parser includes the deprecated global bind
// placeholders; opting in silences the pragma message it would print.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include "platform/settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

#include "foundation/TextUtils.h"
#include "platform/settings/PosixFiles.h"
#include "platform/settings/PrivateFolder.h"

namespace ZEV {

namespace {

// Parses a flat JSON object of texts; false with a reason otherwise.
bool Parse(const std::string& bytes, SettingsFile::Values& values, std::string& problem) {
  // The parser also accepts other top-level values, such as an array, so the first character after
  // white space must be the opening brace. An empty or blank file is refused here too.
  const std::string::size_type first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || bytes[first] != '{') {
    problem = "not a JSON object";
    return false;
  }
  boost::property_tree::ptree tree;
  try {
    std::istringstream in(bytes);
    boost::property_tree::read_json(in, tree);
  } catch (const boost::property_tree::json_parser_error& e) {
    problem = e.what();
    return false;
  }
  for (const auto& [key, child] : tree) {
    std::wstring wideKey;
    std::wstring wideValue;
    // The tree keeps no JSON types: a number or boolean arrives as its text, so {"a": 1} loads as
    // "1". A value with children is a nested object or array and refuses the whole file.
    if (key.empty() || !child.empty()) {
      problem = "not a flat object of texts";
      return false;
    }
    if (!TryUTF8ToWide(key, wideKey) || !TryUTF8ToWide(child.data(), wideValue)) {
      problem = "text is not valid UTF-8";
      return false;
    }
    // The tree keeps duplicate keys in file order, so the last one wins.
    values[wideKey] = wideValue;
  }
  return true;
}

// Keeps the nanoseconds so that two edits of equal size within one second can still differ, as far
// as the file system records them.
SettingsFile::Stamp StampFromStat(const struct stat& info) {
  SettingsFile::Stamp stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

bool SettingsFile::Stamp::operator==(const Stamp& other) const {
  // Two missing files are equal whatever the other fields hold, and a missing file never equals an
  // existing one.
  if (!exists || !other.exists) {
    return exists == other.exists;
  }
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedSeconds == other.modifiedSeconds &&
         modifiedNanoseconds == other.modifiedNanoseconds;
}

SettingsFile::Stamp SettingsFile::StampOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return Stamp();
  }
  return StampFromStat(info);
}

std::string SettingsFile::KeepAside(const std::string& path) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".corrupt-" + stamp;
  // Tries base, then base-1 up to base-99. The timestamp has a resolution of one second, so
  // several files set aside within the same second need the number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    if (RenameNoReplace(path, target)) {
      return target;
    }
    // The rename failed although the name is free, so the cause lies elsewhere, such as a missing
    // source or a denied permission, and another name would not help.
    if (!PathExists(target)) {
      return std::string();
    }
  }
  return std::string();
}

SettingsFile::LoadResult SettingsFile::Load(const std::string& path, bool keepCorruptAside) {
  LoadResult result;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Also covers a parent in the path that is not a folder. The result keeps its initial state:
  // kMissing, no values and the stamp of a missing file.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return result;
  }
  if (fd < 0) {
    result.problem = ErrnoText("cannot open");
    // There is no descriptor to ask, so the stamp comes from the path; it can still identify a
    // file that exists but may not be opened.
    result.stamp = StampOf(path);
  } else {
    // Taken before the read: a change made while reading shows as a newer
    // stamp at the next check, never as a stamp that claims it was read.
    struct stat info;
    if (fstat(fd, &info) == 0) {
      result.stamp = StampFromStat(info);
    }
    std::string bytes;
    const bool read = ReadAll(fd, bytes);
    if (!read) {
      result.problem = ErrnoText("cannot read");
    }
    close(fd);
    if (read && Parse(bytes, result.values, result.problem)) {
      result.status = LoadStatus::kLoaded;
      return result;
    }
  }
  result.status = LoadStatus::kCorrupt;
  // Parse may have stored some entries before it met the bad one; they are dropped so that no
  // caller gets half a file.
  result.values.clear();
  if (keepCorruptAside) {
    result.keptAside = KeepAside(path);
    // After a successful move this is normally the stamp of a missing file; if the move failed, it
    // is that of the file still in place.
    result.stamp = StampOf(path);
  }
  return result;
}

bool SettingsFile::Save(const std::string& path, const Values& values, std::string& problem,
                        Stamp* written) {
  boost::property_tree::ptree tree;
  std::ostringstream json;
  // The whole text is built in memory before the disk is touched, so an encoding error leaves the
  // existing file as it was.
  try {
    for (const auto& [key, value] : values) {
      // push_back, not put: keys may hold dots, which put() reads as paths.
      tree.push_back({WideToUTF8(key), boost::property_tree::ptree(WideToUTF8(value))});
    }
    boost::property_tree::write_json(json, tree, true);
  } catch (const std::exception& e) {
    problem = std::string("cannot encode: ") + e.what();
    return false;
  }

  struct stat info;
  // The status normally comes from the temporary file's descriptor, not from the path. If another
  // process replaces the file right after the rename, its stamp therefore differs from the one
  // returned here.
  if (!ReplaceFileAtomically(path, json.str(), 0600, problem, &info)) {
    return false;
  }
  if (written != nullptr) {
    *written = StampFromStat(info);
  }
  return true;
}

}  // namespace ZEV
