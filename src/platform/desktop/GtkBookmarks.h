#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/IDesktopList.h"

namespace ZEV {

// The GTK bookmarks file that file managers show in their sidebar: one entry a line, "URI" or
// "URI name". An entry's path is its file URI's; its name is the text after the URI, or the
// path's last component when there is none. Lines of any other form stay byte for byte, and
// the file is only ever replaced as a whole (atomically); a file reached through a link is
// replaced where the link points, and the link stays.
class GtkBookmarks : public IDesktopList {
 public:
  // $XDG_CONFIG_HOME/gtk-3.0/bookmarks
  static std::string DefaultPath();

  explicit GtkBookmarks(std::string file = DefaultPath());

  bool Add(const std::string& path, const std::string& name) override;
  void Remove(const std::string& name) override;
  void RemovePath(const std::string& path) override;
  bool Find(const std::string& name, std::ostream& inspected) override;

 private:
  struct Line {
    std::string text;  // as in the file, without the line feed
    std::string path;  // empty for lines that are not file entries
    std::string name;
  };
  // False when the file exists but cannot be read.
  bool Load(std::vector<Line>& lines) const;
  bool Save(const std::vector<Line>& lines) const;
  // Drops the file entries for which drop answers true; other lines stay.
  void RemoveWhere(const std::function<bool(const Line&)>& drop);

  std::string mFile;
};

}  // namespace ZEV
