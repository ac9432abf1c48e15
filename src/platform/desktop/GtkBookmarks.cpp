/*
 * Edits the bookmarks by reading the whole file into lines, filtering them in memory and writing
 * all of them back. Load keeps each line's raw text beside the path and name decoded from it;
 * matching uses the decoded fields, Save writes only the raw text, and so untouched lines survive
 * unchanged. An empty path marks a line that is no file entry, and the remove and find methods
 * pass over it.
 */
#include "platform/desktop/GtkBookmarks.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/DesktopEntryText.h"
#include "platform/settings/PosixFiles.h"

namespace ZEV {
namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

// The local path of a file URI; empty for any other URI.
std::string PathOfURI(const std::string& uri) {
  GText path(g_filename_from_uri(uri.c_str(), nullptr, nullptr), &g_free);
  return path ? std::string(path.get()) : std::string();
}

std::string PathToURI(const std::string& path) {
  GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
  return uri ? std::string(uri.get()) : std::string();
}

// g_path_get_basename returns a text of its own, which the temporary frees once the result has
// been copied.
std::string LastComponent(const std::string& path) {
  return GText(g_path_get_basename(path.c_str()), &g_free).get();
}

}  // namespace

std::string GtkBookmarks::DefaultPath() { return XdgFolders::ConfigHomeBytes() + "/gtk-3.0/bookmarks"; }

GtkBookmarks::GtkBookmarks(std::string file) : mFile(std::move(file)) {}

bool GtkBookmarks::Load(std::vector<Line>& lines) const {
  std::string bytes;
  if (!ReadFileBytes(mFile, bytes)) {
    // A file that does not exist yet is an empty list, so the first Add can create it. errno must
    // be read before another call changes it.
    if (errno == ENOENT) {
      return true;
    }
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kUtils,
                 L"Cannot read " << UTF8ToWide(mFile) << L": " << UTF8ToWide(std::strerror(errno)));
    return false;
  }
  std::string::size_type start = 0;
  while (start < bytes.size()) {
    std::string::size_type end = bytes.find('\n', start);
    // The last line may lack its line feed; it then runs to the end of the bytes.
    if (end == std::string::npos) {
      end = bytes.size();
    }
    Line line;
    line.text = bytes.substr(start, end - start);
    const std::string::size_type space = line.text.find(' ');
    line.path = PathOfURI(line.text.substr(0, space));
    if (!line.path.empty()) {
      line.name = space == std::string::npos ? LastComponent(line.path) : line.text.substr(space + 1);
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

bool GtkBookmarks::Save(const std::vector<Line>& lines) const {
  std::vector<std::string> texts;
  for (const Line& line : lines) {
    texts.push_back(line.text);
  }
  // A bookmarks file kept elsewhere (with the user's other settings) behind a link stays
  // there: the new file replaces the link's target, not the link.
  const std::string target = ResolvedPath(mFile);
  // When no resolved path comes back, mFile itself is written.
  return DesktopEntryText::WriteLines(target.empty() ? mFile : target, texts);
}

bool GtkBookmarks::Add(const std::string& givenPath, const std::string& name) {
  std::string path = givenPath;
  std::vector<Line> lines;
  if (!DesktopEntryText::AcceptEntry(path, name) || !Load(lines)) {
    return false;
  }
  // Converted before anything is written, so a path that has no URI leaves the file as it was.
  const std::string uri = PathToURI(path);
  if (uri.empty()) {
    return false;
  }
  std::vector<Line> kept;
  for (Line& line : lines) {
    // Decoded paths are compared, so an old entry that escapes the same path differently is
    // replaced too. Lines with an empty path never match, since AcceptEntry lets only absolute
    // paths through.
    if (line.path != path) {
      kept.push_back(std::move(line));
    }
  }
  // Without a name the line is the bare URI, and a later Load takes the name from the path's last
  // component.
  kept.push_back(Line{name.empty() ? uri : uri + " " + name, path, name});
  return Save(kept);
}

void GtkBookmarks::RemoveWhere(const std::function<bool(const Line&)>& drop) {
  std::vector<Line> lines;
  if (!Load(lines)) {
    return;
  }
  std::vector<Line> kept;
  for (Line& line : lines) {
    // The empty path test comes first, so drop is never asked about a line that is no file entry.
    if (line.path.empty() || !drop(line)) {
      kept.push_back(std::move(line));
    }
  }
  // Moving lines out leaves the size of the vector alone, so unequal sizes mean that something was
  // dropped. Without a match the file is not rewritten.
  if (kept.size() != lines.size()) {
    Save(kept);
  }
}

void GtkBookmarks::Remove(const std::string& name) {
  RemoveWhere([&name](const Line& line) { return line.name == name; });
}

void GtkBookmarks::RemovePath(const std::string& path) {
  RemoveWhere([&path](const Line& line) { return line.path == path; });
}

bool GtkBookmarks::Find(const std::string& name, std::ostream& inspected) {
  std::vector<Line> lines;
  if (!Load(lines)) {
    return false;
  }
  // The name is written before it is compared, so a match is the last line of the output.
  for (const Line& line : lines) {
    if (line.path.empty()) {
      continue;
    }
    inspected << line.name << '\n';
    if (line.name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace ZEV
