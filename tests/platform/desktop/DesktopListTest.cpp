// The desktop's per-user lists, the sidebar bookmarks and the autostart entries: adding
// replaces every entry of the same path, names match with letter case, foreign entries stay
// byte for byte, and texts that would break a one-line entry are refused.

#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/AutostartEntries.h"
#include "platform/desktop/DesktopEntryText.h"
#include "platform/desktop/GtkBookmarks.h"
#include "platform/desktop/LinuxIntegrationUtils.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

using ZEVTest::ReadFile;
using ZEVTest::TempHome;
using ZEVTest::WriteFile;
using Named = std::vector<std::pair<std::string, std::string>>;  // (name, path)

// Every file of a folder and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  // A folder that does not exist gives an empty map, the same as an empty folder, so a comparison
  // of two snapshots cannot tell these apart.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      // Only the two directory links are skipped. A hidden or temporary file left behind by a list
      // still lands in the map and makes a comparison with an earlier snapshot fail.
      if (name != "." && name != "..") {
        files[name] = ReadFile(folder + "/" + name);
      }
    }
    closedir(dir);
  }
  return files;
}

// The names a list shows, in order (a lookup that matches nothing inspects them all).
std::string Names(ZEV::IDesktopList& list) {
  std::ostringstream inspected;
  // Find writes each name it looks at to the stream, one per line, and returns early on a match.
  // The leading control byte keeps this text from equalling a seeded name, so the search runs to
  // the end.
  EXPECT_FALSE(list.Find("\x01no such name", inspected));
  return inspected.str();
}

// One list kind: how to make it, how a foreign program writes entries into it, and where its
// files are.
struct Kind {
  // Besides naming the kind in failure messages, the label selects the checks that depend on the
  // file format, so a changed label must also be changed in the comparisons with "bookmarks".
  const char* label;
  std::function<std::unique_ptr<ZEV::IDesktopList>()> make;
  std::function<void(const TempHome&, const Named&)> seed;
  std::function<std::string(const TempHome&)> folder;
};

void SeedBookmarks(const TempHome& home, const Named& entries) {
  // A bookmark that is not a local file comes first. The lists of names expected below leave it
  // out, yet its line has to survive every change.
  std::string bytes = "sftp://host/share Remote\n";
  for (const auto& [name, path] : entries) {
    // The path goes into the URI as it is, without percent-encoding, so seeds need paths made of
    // plain characters.
    bytes += "file://" + path + " " + name + "\n";
  }
  std::filesystem::create_directories(home.Sub(".config/gtk-3.0"));
  WriteFile(home.Sub(".config/gtk-3.0/bookmarks"), bytes);
}

void SeedAutostart(const TempHome& home, const Named& entries) {
  std::filesystem::create_directories(home.Sub(".config/autostart"));
  // The counter makes file names that are unique and sort in seed order for up to ten entries;
  // "10-" would sort before "2-". The tests look files up by these names, such as
  // "1-foreign.desktop" for the second seed.
  int n = 0;
  for (const auto& [name, path] : entries) {
    // The translated name and the arguments after the program are there to be ignored: a list has
    // to show Name, not Name[de], and has to recognise the path without "--hidden %U". The program
    // is unquoted, so a seeded path must not contain blanks.
    WriteFile(home.Sub(".config/autostart/" + std::to_string(n++) + "-foreign.desktop"),
              "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Fremd\nExec=" +
                  path + " --hidden %U\n");
  }
}

const Kind kKinds[] = {
    {"bookmarks", [] { return std::make_unique<ZEV::GtkBookmarks>(); }, SeedBookmarks,
     [](const TempHome& home) { return home.Sub(".config/gtk-3.0"); }},
    {"autostart", [] { return std::make_unique<ZEV::AutostartEntries>(); }, SeedAutostart,
     [](const TempHome& home) { return home.Sub(".config/autostart"); }},
};

TEST(DesktopList, AddingTwiceLeavesOneEntryLastUnderTheSecondName) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    TempHome home;
    const std::string ours = home.Sub("Tarnwick");
    // The former entry sits in the middle, so the checks can tell a replacement in place from a
    // removal followed by an append.
    kind.seed(home, {{"Music", "/srv/music"}, {"Former", ours}, {"Videos", "/srv/videos"}});
    const auto before = Snapshot(kind.folder(home));
    auto list = kind.make();

    ASSERT_TRUE(list->Add(ours, "First"));
    ASSERT_TRUE(list->Add(ours, "Second"));

    std::ostringstream found;
    EXPECT_TRUE(list->Find("Second", found));
    EXPECT_FALSE(list->Find("First", found));
    EXPECT_FALSE(list->Find("Former", found));
    // The first Add drops Former and appends First; the second drops First and appends Second.
    // Music and Videos keep their order.
    EXPECT_EQ(Names(*list), "Music\nVideos\nSecond\n");
    const auto after = Snapshot(kind.folder(home));
    if (std::string(kind.label) == "bookmarks") {
      EXPECT_EQ(after.at("bookmarks"),
                "sftp://host/share Remote\nfile:///srv/music Music\n"
                "file:///srv/videos Videos\nfile://" + ours + " Second\n");
    } else {
      EXPECT_EQ(after.at("0-foreign.desktop"), before.at("0-foreign.desktop"));
      EXPECT_EQ(after.count("1-foreign.desktop"), 0u) << "the former entry of the same path";
      EXPECT_EQ(after.at("2-foreign.desktop"), before.at("2-foreign.desktop"));
      EXPECT_EQ(after.at("tarnwick.desktop"),
                "[Desktop Entry]\nName=Second\nExec=\"" + ours + "\"\nType=Application\n");
    }
  }
}

TEST(DesktopList, NamesMatchWithLetterCaseAndFindStopsAtTheFirstMatch) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    TempHome home;
    kind.seed(home, {{"Alpha", "/srv/a"}, {"Tarnwick", "/srv/t"}, {"Omega", "/srv/o"}});
    const auto before = Snapshot(kind.folder(home));
    auto list = kind.make();

    // These differ from the stored name only by case, by a trailing blank or by being a prefix of
    // it. Remove has to miss them just as Find does, which the snapshot after the loop proves.
    for (const char* other : {"tarnwick", "TARNWICK", "Tarnwick ", "Tarn"}) {
      std::ostringstream inspected;
      EXPECT_FALSE(list->Find(other, inspected)) << other;
      list->Remove(other);
    }
    EXPECT_EQ(Snapshot(kind.folder(home)), before);

    std::ostringstream inspected;
    EXPECT_TRUE(list->Find("Tarnwick", inspected));
    // Omega is absent because the search ended at the match; a search through the whole list would
    // have written it too.
    EXPECT_EQ(inspected.str(), "Alpha\nTarnwick\n");

    list->Remove("Tarnwick");
    EXPECT_EQ(Names(*list), "Alpha\nOmega\n");
  }
}

TEST(DesktopList, RemovingAPathDropsOnlyTheEntriesOfExactlyThatPath) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    TempHome home;
    const std::string ours = home.Sub("Tarnwick");
    // The neighbours are a folder inside the path, a longer name with the same beginning and a
    // name in other case. A prefix comparison would wrongly drop the first two, and stopping at
    // the first hit would leave "Again".
    kind.seed(home, {{"Ours", ours},
                     {"Inside", ours + "/Docs"},
                     {"Longer", ours + "2"},
                     {"Upper", home.Sub("TARNWICK")},
                     {"Again", ours}});
    auto list = kind.make();

    list->RemovePath(ours);

    EXPECT_EQ(Names(*list), "Inside\nLonger\nUpper\n");
    if (std::string(kind.label) == "bookmarks") {
      // A result of 0 from rfind with start 0 means that the file begins with this line.
      EXPECT_EQ(
          ReadFile(home.Sub(".config/gtk-3.0/bookmarks")).rfind("sftp://host/share Remote\n", 0),
          0u);
    }
  }
}

TEST(DesktopList, TextsThatWouldBreakAnEntryAreRefusedAndChangeNothing) {
  struct Case {
    const char* path;  // below the home folder unless absolute
    const char* name;
  };
  // The first three cases spoil the name with a line feed, a carriage return or a tab; the next
  // two put a control character into the path; the last has a path that is not absolute.
  const Case cases[] = {
      {"Tarnwick", "Tarn\nwick"},   {"Tarnwick", "Tarn\rwick"}, {"Tarnwick", "Tab\there"},
      {"Tarn\nwick", "Tarnwick"},   {"Tarn\x7fwick", "Tarnwick"},
      {"relative/Tarnwick", "Tarnwick"},
  };
  for (const Kind& kind : kKinds) {
    TempHome home;
    kind.seed(home, {{"Music", "/srv/music"}});
    const auto before = Snapshot(kind.folder(home));
    auto list = kind.make();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.label) + " " + c.path + " / " + c.name);
      // A leading 'r' marks the relative path, which is passed on unchanged. A new case meant to
      // lie below the home folder must therefore not start with that letter.
      const std::string path = c.path[0] == 'r' ? std::string(c.path) : home.Sub(c.path);
      EXPECT_FALSE(list->Add(path, c.name));
      EXPECT_EQ(Snapshot(kind.folder(home)), before);
    }
  }
}

TEST(DesktopList, OwnAutostartEntryKeepsTheUsersOtherLines) {
  TempHome home;
  std::filesystem::create_directories(home.Sub(".config/autostart"));
  // The existing file mixes lines to be replaced with lines to be kept, and its second group has
  // Name and Exec keys of its own that must not be mistaken for those of the main entry.
  WriteFile(home.Sub(".config/autostart/tarnwick.desktop"),
            "# kept\n[Desktop Entry]\nType=Application\nName=Old\nName[fr]=Vieux\n"
            "Exec=/old/tarnwick\nHidden=true\n\n[Desktop Action Sync]\nName=Sync now\n"
            "Exec=tarnwickctl sync\n");

  ASSERT_TRUE(ZEV::LinuxIntegrationUtils::addPathToLoginItems(L"/opt/tarnwick/bin/tarnwick",
                                                              L"Tarnwick Desktop App"));

  // Name, Exec and Type now stand right below the group header in this order. The French name is
  // gone, since it would go on showing the old text in a French session, while the comment, Hidden
  // and the action group are unchanged.
  EXPECT_EQ(ReadFile(home.Sub(".config/autostart/tarnwick.desktop")),
            "# kept\n[Desktop Entry]\nName=Tarnwick Desktop App\n"
            "Exec=\"/opt/tarnwick/bin/tarnwick\"\nType=Application\nHidden=true\n\n"
            "[Desktop Action Sync]\nName=Sync now\nExec=tarnwickctl sync\n");
  EXPECT_TRUE(ZEV::LinuxIntegrationUtils::findPathFromLoginItemsUsingName(L"Tarnwick Desktop App"));
}

TEST(DesktopEntryText, ProgramsAreQuotedSoThatTheyReadBackExactly) {
  struct Case {
    const char* program;
    const char* exec;  // as it stands in the file
  };
  // Two layers of escaping add up. Quoting puts a backslash before a quote, backtick, dollar sign
  // or backslash, and the string format then doubles each backslash: a quote ends up behind two
  // backslashes, and one backslash becomes four. A percent sign is doubled because a single one
  // starts a field code.
  const Case cases[] = {
      {"/opt/tarnwick/bin/tarnwick", R"("/opt/tarnwick/bin/tarnwick")"},
      {"/home/a b/tarn wick", R"("/home/a b/tarn wick")"},
      {R"(/x/"q"/$(x)`y`)", R"("/x/\\"q\\"/\\$(x)\\`y\\`")"},
      {"/x/it's;&|<>", R"("/x/it's;&|<>")"},
      {"/x/100%u", R"("/x/100%%u")"},
      {R"(/x/back\slash)", R"("/x/back\\\\slash")"},
      {"/home/zoë/Ταρν", R"("/home/zoë/Ταρν")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(ZEV::DesktopEntryText::ExecOf(c.program), c.exec);
    EXPECT_EQ(ZEV::DesktopEntryText::ProgramOf(c.exec), c.program);
  }

  // Entries of other programs: an unquoted program ends at the first blank, also when that blank
  // is written as \s, and leading blanks are skipped. A quote that is never closed yields no
  // program at all.
  const std::pair<const char*, const char*> foreign[] = {
      {"tarnwick --hidden", "tarnwick"},
      {R"("/a b/c" %U)", "/a b/c"},
      {R"(  /usr/bin/x\s--flag)", "/usr/bin/x"},
      {R"("/unclosed)", ""},
      {"", ""},
  };
  for (const auto& [exec, program] : foreign) {
    EXPECT_EQ(ZEV::DesktopEntryText::ProgramOf(exec), program) << exec;
  }
}

}  // namespace
