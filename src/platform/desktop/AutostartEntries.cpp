/*
 * Manages the .desktop files in one autostart folder. Entries reads the folder afresh and parses a
 * name and a program out of each file; adding, removing and finding work from that list, so
 * nothing is cached between calls. Only keys in the main group count, both when reading entries
 * and when Add rewrites its own file. Removal works on whole files, whoever wrote them.
 */
#include "platform/desktop/AutostartEntries.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/DesktopEntryText.h"
#include "platform/settings/PosixFiles.h"

namespace ZEV {
namespace {

constexpr const char* kMainGroup = "[Desktop Entry]";

// A final newline adds no empty last line, and empty text gives no lines, so a missing file and an
// empty one look the same to Add.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The key of a "Key=Value" line (blanks around "=" allowed) and its value; false for other
// lines.
bool SplitKey(const std::string& line, std::string& key, std::string& value) {
  const std::string::size_type equals = line.find('=');
  if (equals == std::string::npos || line.empty() || line[0] == '#' || line[0] == '[') {
    return false;
  }
  // In "Name = Foo" the "=" is at 5 and the last non-blank before it at 3, so the key is "Name";
  // the value starts at 7.
  key = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
  const std::string::size_type start = line.find_first_not_of(' ', equals + 1);
  value = start == std::string::npos ? std::string() : line.substr(start);
  return true;
}

// A file that is already gone counts as removed. Other failures are only logged, so a caller's
// loop goes on to the next entry.
void Unlink(const std::string& file) {
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kUtils,
                 L"Cannot remove " << UTF8ToWide(file) << L": " << UTF8ToWide(std::strerror(errno)));
  }
}

}  // namespace

std::string AutostartEntries::DefaultFolder() { return XdgFolders::ConfigHomeBytes() + "/autostart"; }

AutostartEntries::AutostartEntries(std::string folder) : mFolder(std::move(folder)) {}

std::vector<AutostartEntries::Entry> AutostartEntries::Entries() const {
  std::vector<Entry> entries;
  DIR* dir = opendir(mFolder.c_str());
  // A folder that cannot be opened, a missing one included, gives an empty list and no error.
  if (dir == nullptr) {
    return entries;
  }
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    const std::string suffix = ".desktop";
    // The strict size test leaves out a file named just ".desktop".
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      entries.push_back(Entry{mFolder + "/" + name, std::string(), std::string()});
    }
  }
  closedir(dir);
  // readdir promises no order; sorting by path makes the results, and the entry at which Find
  // stops, repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.file < b.file; });
  for (Entry& entry : entries) {
    std::string bytes;
    // An unreadable file stays in the list with an empty name and program, so RemovePath passes
    // over it.
    if (!ReadFileBytes(entry.file, bytes)) {
      continue;
    }
    bool inMain = false;
    for (const std::string& line : SplitLines(bytes)) {
      std::string key;
      std::string value;
      if (!line.empty() && line[0] == '[') {
        // Later groups, such as those for desktop actions, can have a Name and Exec of their own,
        // which must not replace the entry's.
        inMain = line == kMainGroup;
      } else if (inMain && SplitKey(line, key, value)) {
        if (key == "Name") {
          entry.name = DesktopEntryText::UnescapeValue(value);
        } else if (key == "Exec") {
          entry.program = DesktopEntryText::ProgramOf(value);
        }
      }
    }
  }
  return entries;
}

bool AutostartEntries::Add(const std::string& givenPath, const std::string& name) {
  std::string path = givenPath;
  if (!DesktopEntryText::AcceptEntry(path, name)) {
    return false;
  }
  const std::string own = mFolder + "/" + kOwnFileName;
  std::string bytes;
  // A missing file just means starting from no lines. Another read error stops here, because
  // writing would lose the lines that could not be read.
  if (!ReadFileBytes(own, bytes) && errno != ENOENT) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kUtils, L"Cannot read " << UTF8ToWide(own));
    return false;
  }
  // Our own file keeps its other lines; Name and Exec (and translated names, which would
  // show the old name) are written anew at the top of the main group.
  std::vector<std::string> lines = SplitLines(bytes);
  std::vector<std::string> kept;
  bool inMain = false;
  bool hasMain = false;
  for (const std::string& line : lines) {
    std::string key;
    std::string value;
    if (!line.empty() && line[0] == '[') {
      inMain = line == kMainGroup;
      // Stays true once the group has been seen, even when other groups follow it.
      hasMain = hasMain || inMain;
    } else if (inMain && SplitKey(line, key, value) &&
               (key == "Exec" || key == "Name" || key.rfind("Name[", 0) == 0)) {
      continue;
    }
    kept.push_back(line);
  }
  // Guarantees that the find below succeeds, so main + 1 is a valid place to insert.
  if (!hasMain) {
    kept.insert(kept.begin(), {kMainGroup, "Type=Application"});
  }
  const auto main = std::find(kept.begin(), kept.end(), kMainGroup);
  // A file holding "[Desktop Entry]" and "Type=Application" ends up with Name and Exec between
  // those two lines.
  kept.insert(main + 1, {"Name=" + DesktopEntryText::EscapeValue(name),
                         "Exec=" + DesktopEntryText::ExecOf(path)});

  if (!DesktopEntryText::WriteLines(own, kept)) {
    return false;
  }
  // Only once ours is written, so a failed write loses no entry that starts the program.
  for (const Entry& entry : Entries()) {
    // Leaving out our own file matters: it now names the same program and would otherwise be
    // deleted straight after being written.
    if (entry.program == path && entry.file != own) {
      Unlink(entry.file);
    }
  }
  return true;
}

void AutostartEntries::Remove(const std::string& name) {
  // Names need not be unique, so the loop goes on after a match and removes each entry that has
  // this name.
  for (const Entry& entry : Entries()) {
    if (entry.name == name) {
      Unlink(entry.file);
    }
  }
}

void AutostartEntries::RemovePath(const std::string& path) {
  // An entry whose program cannot be read has none, and stays. A user installation's entry
  // starts the program through the "current" link, so a path naming the same program once
  // resolved counts as the same.
  const std::string resolved = ResolvedPath(path);
  for (const Entry& entry : Entries()) {
    if (!entry.program.empty() &&
        (entry.program == path ||
         (!resolved.empty() && ResolvedPath(entry.program) == resolved))) {
      Unlink(entry.file);
    }
  }
}

bool AutostartEntries::Find(const std::string& name, std::ostream& inspected) {
  for (const Entry& entry : Entries()) {
    // Written before the comparison, so after a match the last name in the stream is the matching
    // one, and without a match the stream lists them all.
    inspected << entry.name << '\n';
    if (entry.name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace ZEV
