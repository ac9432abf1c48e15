// Installing the file manager extension for the user: the decision by versions, the older
// copy and the former product's extension going to the trash under a free name, and the
// emblem icons coming with a new copy.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "agent/extension/ZEVPearlServices.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

using ZEV::ZEVPearlServices;
using ZEVTest::ReadFile;
using ZEVTest::WriteFile;

std::string Extension(const std::string& versionLine, const std::string& tag) {
  return "# -*- coding: utf-8 -*-\n" + versionLine + "\nTAG = '" + tag + "'\n";
}

std::string Versioned(const std::string& version, const std::string& tag) {
  return Extension("__version__ = \"" + version + "\"", tag);
}

struct UserHome {
  ZEVTest::TempHome home;
  ZEVTest::TempDir shipped;
  ZEVPearlServices::Places places = ZEVPearlServices::Places::ForUser(shipped.Path());

  std::string Installed() const { return places.extensionsFolder + "/tarnwick_nautilus.py"; }
  std::string Trashed(const std::string& name) const {
    return home.Sub(".local/share/Trash/files/" + name);
  }
  void Ship(const std::string& text) { WriteFile(shipped.Sub("tarnwick_nautilus.py"), text); }
  void Install(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(places.extensionsFolder);
    WriteFile(places.extensionsFolder + "/" + file, text);
  }
};

TEST(ExtensionInstaller, DecidesByVersionsAndTrashesTheOlderCopy) {
  enum Outcome { kInstalled, kReplaced, kKept };
  struct Case {
    std::optional<std::string> installed;  // the file's text; none: no file
    std::string shipped;
    Outcome outcome;
  };
  const Case cases[] = {
      {std::nullopt, Versioned("1.2.4", "new"), kInstalled},
      {Versioned("1.2.3", "old"), Versioned("1.2.4", "new"), kReplaced},
      {Versioned("1.2", "old"), Versioned("1.2.1", "new"), kReplaced},
      {Versioned("1.5", "old"), Versioned("2.0", "new"), kReplaced},
      {Versioned("1.9", "old"), Versioned("1.10", "new"), kReplaced},
      {Versioned("1.3", "old"), Versioned("1.2.9", "new"), kKept},
      {Versioned("2.0", "old"), Versioned("1.5", "new"), kKept},
      {Versioned("1.2.1", "old"), Versioned("1.2", "new"), kKept},
      {Versioned("1.2.4", "old"), Versioned("1.2.4", "new"), kKept},
      {Extension("__version__='1.3'", "old"), Versioned("1.3", "new"), kKept},
      // An unreadable version counts as none: a shipped version replaces it, and a shipped
      // copy without one replaces nothing.
      {Extension("VERSION = 3", "old"), Versioned("0.1", "new"), kReplaced},
      {Versioned("1.0", "old"), Extension("__version__ = 2.0", "new"), kKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.installed ? *c.installed : "none") + " / " + c.shipped);
    UserHome setup;
    setup.Ship(c.shipped);
    if (c.installed) {
      setup.Install("tarnwick_nautilus.py", *c.installed);
    }

    ZEVPearlServices::checkInstallation(setup.places);

    if (c.outcome == kKept) {
      EXPECT_EQ(ReadFile(setup.Installed()), *c.installed);
      EXPECT_FALSE(std::filesystem::exists(setup.home.Sub(".local/share/Trash")));
      continue;
    }
    EXPECT_EQ(ReadFile(setup.Installed()), c.shipped);
    const std::string trashed = setup.Trashed("tarnwick_nautilus.py");
    if (c.outcome == kReplaced) {
      EXPECT_EQ(ReadFile(trashed), *c.installed);
      EXPECT_NE(ReadFile(setup.home.Sub(".local/share/Trash/info/tarnwick_nautilus.py.trashinfo"))
                    .find("Path=" + setup.Installed()),
                std::string::npos);
    } else {
      EXPECT_FALSE(std::filesystem::exists(trashed));
    }
  }
}

TEST(ExtensionInstaller, OldCopyTakesTheNextFreeNameInTheTrash) {
  UserHome setup;
  setup.Ship(Versioned("1.2.4", "new"));
  setup.Install("tarnwick_nautilus.py", Versioned("1.2.3", "old"));
  std::filesystem::create_directories(setup.home.Sub(".local/share/Trash/files"));
  WriteFile(setup.Trashed("tarnwick_nautilus.py"), "earlier");

  ZEVPearlServices::checkInstallation(setup.places);

  EXPECT_EQ(ReadFile(setup.Trashed("tarnwick_nautilus.py")), "earlier");
  EXPECT_EQ(ReadFile(setup.Trashed("tarnwick_nautilus.py 1")), Versioned("1.2.3", "old"));
  EXPECT_EQ(ReadFile(setup.Installed()), Versioned("1.2.4", "new"));
}

TEST(ExtensionInstaller, FormerProductsExtensionGoesToTheTrashEvenWhenOursIsCurrent) {
  UserHome setup;
  setup.Ship(Versioned("1.0", "new"));
  setup.Install("tarnwick_nautilus.py", Versioned("1.0", "same"));
  setup.Install("quillmore_nautilus.py", "former");

  ZEVPearlServices::checkInstallation(setup.places);

  EXPECT_FALSE(std::filesystem::exists(setup.places.extensionsFolder + "/quillmore_nautilus.py"));
  EXPECT_EQ(ReadFile(setup.Trashed("quillmore_nautilus.py")), "former");
  EXPECT_EQ(ReadFile(setup.Installed()), Versioned("1.0", "same"));
}

TEST(ExtensionInstaller, NewCopyBringsItsEmblemsAndIsReadableByNautilus) {
  UserHome setup;
  setup.Ship(Versioned("1.0", "new"));
  WriteFile(setup.shipped.Sub("Synced.png"), "png bytes");
  WriteFile(setup.shipped.Sub("Shared.svg"), "<svg/>");
  WriteFile(setup.shipped.Sub("README"), "not an icon");

  ZEVPearlServices::checkInstallation(setup.places);

  struct stat st {};
  ASSERT_EQ(stat(setup.Installed().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const std::string icons = setup.places.iconsFolder;
  EXPECT_EQ(ReadFile(icons + "/48x48/emblems/Synced.png"), "png bytes");
  EXPECT_EQ(ReadFile(icons + "/scalable/emblems/Shared.svg"), "<svg/>");
  EXPECT_FALSE(std::filesystem::exists(icons + "/48x48/emblems/README"));
  // Nothing but the extension itself lands where Nautilus loads Python files.
  std::string loaded;
  for (const auto& entry : std::filesystem::directory_iterator(setup.places.extensionsFolder)) {
    loaded += entry.path().filename().string() + "\n";
  }
  EXPECT_EQ(loaded, "tarnwick_nautilus.py\n");
}

TEST(ExtensionInstaller, ShippedFolderIsFoundBesideTheProgram) {
  ZEVTest::TempDir tree;
  const std::string shipped = tree.Sub("share/tarnwick/nautilus");
  std::filesystem::create_directories(shipped);
  std::filesystem::create_directories(tree.Sub("bin"));
  std::filesystem::create_directories(tree.Sub("apps/tarnwick"));
  EXPECT_EQ(ZEVPearlServices::ShippedFolderBeside(tree.Sub("bin")), "");
  WriteFile(shipped + "/tarnwick_nautilus.py", Versioned("1.0", "x"));
  EXPECT_EQ(ZEVPearlServices::ShippedFolderBeside(tree.Sub("bin")),
            tree.Sub("bin/../share/tarnwick/nautilus"));
  EXPECT_EQ(ZEVPearlServices::ShippedFolderBeside(tree.Sub("apps/tarnwick")),
            tree.Sub("apps/tarnwick/../../share/tarnwick/nautilus"));
}

}  // namespace
