// Installing the file manager extension for the user: the decision by versions, the older
// copy and the former product's extension going to the trash under a free name, the emblem
// icons coming with a new copy, the former agent quit and its program trashed, and the file
// manager restarted only when the user agrees.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/extension/ZEVPearlServices.h"
#include "support/FileContents.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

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

// A program of the test's own, started with its arguments; killed and collected at the end
// unless the test collected it.
class Started {
 public:
  explicit Started(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& arg : argv) {
      args.push_back(arg.data());
    }
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t Pid() const { return pid_; }
  // Whether the process already runs `program`: posix_spawn returns once the child's memory is
  // its own, which can be before the kernel gives it the program's file and name.
  bool Runs(const std::string& program) const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::error_code error;
    const std::string comm = std::filesystem::path(program).filename().string().substr(0, 15);
    return pid_ > 0 && std::filesystem::read_symlink(proc + "/exe", error) == program &&
           ReadFile(proc + "/comm") == comm + "\n";
  }
  // Collects the program once it has ended; false while it runs.
  bool Ended(int& status) {
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
    }
    return pid_ <= 0;
  }
  void Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A copy of the system's sleep program under the given path, so that a process runs that file.
std::string SleepProgram(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file("/usr/bin/sleep", path);
  return path;
}

// The former agent beside this one is asked to quit (its other processes, and programs of
// other names, are left alone) and its program goes to the trash.
TEST(ExtensionInstaller, FormerAgentBesideThisOneQuitsAndItsProgramGoesToTheTrash) {
  UserHome setup;
  ZEVTest::TempDir tree;
  setup.places = ZEVPearlServices::Places::ForUser(setup.shipped.Path(), tree.Sub("bin"));
  const std::string former = SleepProgram(tree.Sub("bin/quillmore"));
  EXPECT_EQ(setup.places.formerProgram, former);
  const std::string other = SleepProgram(tree.Sub("bin/tarnwick"));
  Started formerAgent({former, "600"});
  Started otherAgent({other, "600"});
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return formerAgent.Runs(former) && otherAgent.Runs(other); }));

  ZEVPearlServices::checkInstallation(setup.places);

  int status = 0;
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return formerAgent.Ended(status); })) << "still running";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(::kill(otherAgent.Pid(), 0), 0) << "another program was stopped";
  EXPECT_FALSE(std::filesystem::exists(former));
  EXPECT_TRUE(std::filesystem::exists(setup.Trashed("quillmore")));
  EXPECT_TRUE(std::filesystem::exists(other));
}

// Nautilus keeps a replaced extension loaded until it restarts, and restarting closes its
// windows: the user is asked only when an extension was moved away while Nautilus runs, and
// only a yes tells it to quit.
TEST(ExtensionInstaller, FileManagerRestartsOnlyWhenAnExtensionMovedAndTheUserAgrees) {
  ZEVTest::TempDir tree;
  // A running Nautilus, and the "nautilus" command that the agent runs, noting its arguments.
  const std::string running = SleepProgram(tree.Sub("running/nautilus"));
  Started nautilus({running, "600"});
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return nautilus.Runs(running); }));
  const std::string noted = tree.Sub("nautilus-arguments");
  std::filesystem::create_directories(tree.Sub("path"));
  WriteFile(tree.Sub("path/nautilus"), "#!/bin/sh\necho \"$@\" >> " + noted + "\n");
  std::filesystem::permissions(tree.Sub("path/nautilus"), std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string savedPath = path ? path : "";
  ::setenv("PATH", (tree.Sub("path") + ":" + savedPath).c_str(), 1);

  struct Case {
    const char* what;
    bool formerExtension;
    std::string installed;  // our installed copy's version
    bool answer;
    bool asked;
  };
  const Case cases[] = {
      {"nothing moved", false, "1.0", true, false},
      {"former extension moved, no", true, "1.0", false, true},
      {"older copy replaced, no", false, "0.9", false, true},
      {"former extension moved, yes", true, "1.0", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserHome setup;
    setup.Ship(Versioned("1.0", "new"));
    setup.Install("tarnwick_nautilus.py", Versioned(c.installed, "installed"));
    if (c.formerExtension) {
      setup.Install("quillmore_nautilus.py", "former");
    }
    bool asked = false;
    ZEVPearlServices::checkInstallation(setup.places, [&] {
      asked = true;
      return c.answer;
    });
    EXPECT_EQ(c.asked, asked);
  }
  // Only the last case said yes: its restart is the one and only.
  EXPECT_TRUE(ZEVTest::WaitFor([&] { return ReadFile(noted) == "-q\n"; })) << ReadFile(noted);
  ::setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
