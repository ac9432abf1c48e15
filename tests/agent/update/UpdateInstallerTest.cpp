// Installing a downloaded update into the user's own installation, in a temporary home, from
// archives made and signed by the test: what a good archive leaves (the new version folder,
// "current" switched, one start of the new program), and that every archive that could write
// outside its folder, every unproven one and every copy that is not a user installation
// leaves the installation exactly as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestArchive.h"
#include "TestSigningKey.h"
#include "agent/update/UpdateArchiveExtractor.h"
#include "agent/update/UpdateInstaller.h"
#include "agent/update/UpdateSignatureVerifier.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/AutostartEntries.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using ZEVTest::ArchiveEntry;
using ZEVTest::File;
using ZEVTest::Folder;
using ZEVTest::Link;
using ZEVTest::ReadFile;
using ZEVTest::WriteFile;

// Its text differs from the installed "old program", so reading current/bin/tarnwick shows which
// version is active.
const ArchiveEntry kProgram = File("bin/tarnwick", "new program", 0755);
// The version the archive says it is; the tests offer it as 2.0 to replace 1.0.
const ArchiveEntry kVersion = File("VERSION", "2.0\n");

// Gives each test a home with version 1.0 installed under root_ and "current" naming it. A test
// builds an archive, passes it to Install, and then judges the result by the link, the paths below
// the home and the recorded starts.
class UpdateInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ZEV::WideToUTF8(ZEV::XdgFolders::DataHome()) + "/tarnwick-app";
    fs::create_directories(root_ + "/1.0/bin");
    // canonical needs an existing path, so the folders are made first. Resolving root_ here keeps
    // the paths that the tests compare as text free of links in the temporary folder's own path.
    root_ = fs::canonical(root_).string();
    WriteFile(root_ + "/1.0/bin/tarnwick", "old program");
    fs::permissions(root_ + "/1.0/bin/tarnwick", fs::perms::owner_all);
    // The target is the bare folder name, relative to root_, which is why Current() can be
    // compared with "1.0" and not with a full path.
    fs::create_symlink("1.0", root_ + "/current");
    environment_.program = root_ + "/current/bin/tarnwick";
    environment_.root = root_;
    // Records the command line and reports a successful start without running anything. The lambda
    // holds the fixture's pointer, so starts made through a copy of the environment land in
    // spawned_ as well.
    environment_.spawn = [this](const std::vector<std::string>& argv) {
      spawned_.push_back(argv);
      return true;
    };
  }

  // Signs the archive (or a copy with one byte changed after signing), puts both where the
  // update agent keeps them, and installs it as 2.0 in place of `installed`.
  bool Install(const std::string& archive, bool changeAByte = false,
               const std::string& installed = "1.0") {
    const std::string path = downloads_.Sub("2-0-tarnwick-linux.tar");
    std::string onDisk = archive;
    if (changeAByte) {
      // Flipping the lowest bit of the middle byte keeps the length the same. The signature below
      // is made over the unchanged archive, so it no longer matches the file on disk.
      onDisk[onDisk.size() / 2] ^= 0x01;
    }
    WriteFile(path, onDisk);
    WriteFile(path + ".sig", key_.Sign(archive));
    const ZEV::UpdateSignatureVerifier verifier(key_.PublicPem());
    ZEV::UpdateInstaller installer(verifier, environment_);
    return installer.Install(path, "2.0", installed);
  }

  // For tests that loop over cases. The old tree has to go before SetUp runs again, because
  // create_symlink fails while "current" exists, and the autostart folder goes too, so that one
  // case's login item is not found in the next. The home, the downloads folder and the key are
  // kept.
  void Reset() {
    fs::remove_all(root_);
    fs::remove_all(ZEV::AutostartEntries::DefaultFolder());
    spawned_.clear();
    SetUp();
  }

  std::string Current() const { return fs::read_symlink(root_ + "/current").string(); }
  // Every path below the home folder, sorted.
  std::vector<std::string> HomeTree() const {
    std::vector<std::string> paths;
    // The iterator does not descend into linked folders by default, so "current" counts as one
    // path and the version behind it is not listed twice.
    for (const auto& entry : fs::recursive_directory_iterator(home_.Path())) {
      paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  // Expects a HomeTree() taken before the install. That list holds paths and no contents, so the
  // old program's text is compared separately.
  void ExpectInstallationUnchanged(const std::vector<std::string>& before) {
    EXPECT_EQ("1.0", Current());
    EXPECT_EQ("old program", ReadFile(root_ + "/1.0/bin/tarnwick"));
    EXPECT_EQ(before, HomeTree()) << "no staging folder, no version folder, nothing else";
    EXPECT_TRUE(spawned_.empty());
  }

  ZEVTest::TempHome home_;
  // Kept apart from home_, because Install writes the archive and its signature here after a test
  // has taken its HomeTree() list.
  ZEVTest::TempDir downloads_;
  ZEVTest::TestSigningKey key_;
  std::string root_;
  ZEV::UpdateInstaller::Environment environment_;
  // One argument list for each start the installer asked for, in order.
  std::vector<std::vector<std::string>> spawned_;
};

TEST_F(UpdateInstallerTest, GoodArchiveBecomesCurrentAndStartsOnce) {
  struct Case {
    const char* name;
    bool gzip;
    bool loginItem;
  };
  const Case cases[] = {{"plain tar, started at login", false, true},
                        {"gzip, not started at login", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would begin with 2.0 already installed and current.
    Reset();
    ZEV::AutostartEntries autostart;
    if (c.loginItem) {
      // The item is registered with the versioned path on purpose: the check at the end of the
      // loop expects the path through "current", so the install has to have rewritten it.
      ASSERT_TRUE(autostart.Add(root_ + "/1.0/bin/tarnwick", ZEV::UpdateInstaller::kLoginItemName));
    }
    // Covers the entry kinds a good update may hold. The link bin/data steps up with "..", but
    // from bin that leads to share inside the same version, and it comes before share has been
    // written, so a target that does not exist yet must be accepted.
    const std::string archive = ZEVTest::MakeTar(
        {Folder("./"), Folder("bin"), kProgram, kVersion, Folder("lib"),
         File("lib/libzev.so.2", "library"),
         Link("lib/libzev.so", "libzev.so.2"), Link("bin/data", "../share"),
         ZEVTest::HardLink("lib/copy", "lib/libzev.so.2"), File("share/notes.txt", "notes", 0666)},
        c.gzip);

    ASSERT_TRUE(Install(archive));

    EXPECT_EQ("2.0", Current());
    EXPECT_EQ("new program", ReadFile(root_ + "/current/bin/tarnwick"));
    // Reads through the symbolic link, so both the link and the file it names must have arrived.
    EXPECT_EQ("library", ReadFile(root_ + "/2.0/lib/libzev.so"));
    EXPECT_EQ("library", ReadFile(root_ + "/2.0/lib/copy"));
    // The archive asks for 0666, which includes the others-write bit 0002; a mode taken over
    // unchanged would fail here.
    EXPECT_EQ(fs::perms::none, fs::status(root_ + "/2.0/share/notes.txt").permissions() &
                                   fs::perms::others_write)
        << "nobody else may change the installed files";
    EXPECT_EQ("old program", ReadFile(root_ + "/1.0/bin/tarnwick")) << "the running version stays";
    // One inner list means exactly one start, and its path runs through "current", which names 2.0
    // by now.
    const std::vector<std::vector<std::string>> expected = {
        {root_ + "/current/bin/tarnwick", "--relaunch"}};
    EXPECT_EQ(expected, spawned_);
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "1.0" || name == "2.0" || name == "current") << "left: " << name;
    }
    std::ostringstream names;
    // Checked in both directions: an existing login item must survive the update, and none may
    // appear where there was none.
    EXPECT_EQ(c.loginItem, autostart.Find(ZEV::UpdateInstaller::kLoginItemName, names));
    if (c.loginItem) {
      EXPECT_NE(std::string::npos,
                ReadFile(ZEV::AutostartEntries::DefaultFolder() + "/tarnwick.desktop")
                    .find("Exec=\"" + root_ + "/current/bin/tarnwick\""))
          << "login starts whatever version is current";
    }
  }
}

// There is no Reset between the cases: each must leave the installation as it found it, so the
// next starts from the same state.
TEST_F(UpdateInstallerTest, ArchivesThatCouldReachOutsideOrAreUnprovenChangeNothing) {
  // Lies outside the home, where HomeTree() cannot see it, and so is looked for separately. The
  // process id keeps test runs at the same time apart.
  const std::string escape = "/tmp/tarnwick-update-escape-" + std::to_string(::getpid());
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    bool changeAByte;
  };
  // Each holds the program and its version, so that only its own fault can refuse it.
  const std::vector<Case> cases = {
      {"a step up", {kProgram, kVersion, File("../x", "out")}, false},
      {"a step up inside a path", {kProgram, kVersion, File("bin/../../x", "out")}, false},
      {"an absolute path", {kProgram, kVersion, File(escape, "out")}, false},
      {"a link to /", {kProgram, kVersion, Link("root", "/")}, false},
      {"a link up and out", {kProgram, kVersion, Link("lib/up", "../../..")}, false},
      {"a link, then a file through it",
       {kProgram, kVersion, Link("up", ".."), File("up/x", "out")},
       false},
      {"a file through a link inside",
       {kProgram, kVersion, Link("lib2", "bin"), File("lib2/x", "in")},
       false},
      // d/l1 is the folder itself, so d/l1/.. is the folder above it.
      {"a link out through an earlier link",
       {kProgram, kVersion, Link("d/l1", ".."), Link("l2", "d/l1/..")},
       false},
      {"a link out through a later link",
       {kProgram, kVersion, Link("l2", "d/l1/.."), Link("d/l1", "..")},
       false},
      {"a hard link to a file outside",
       {kProgram, kVersion, ZEVTest::HardLink("passwd", "/etc/passwd")},
       false},
      {"a device node", {kProgram, kVersion, ZEVTest::Device("dev/null")}, false},
      {"no program", {kVersion, File("bin/other", "x", 0755)}, false},
      {"a program that is a link",
       {kVersion, Link("bin/tarnwick", "other"), File("bin/other", "x", 0755)},
       false},
      {"a changed byte", {kProgram, kVersion}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = HomeTree();
    EXPECT_FALSE(Install(ZEVTest::MakeTar(c.entries), c.changeAByte));
    ExpectInstallationUnchanged(before);
    EXPECT_FALSE(fs::exists(escape));
    // Unpacked in a folder directly under root_, the entries ../x and bin/../../x would land here,
    // and so would up/x through the link "up".
    EXPECT_FALSE(fs::exists(root_ + "/x"));
    EXPECT_FALSE(fs::exists(home_.Path() + "/.local/x"));
  }
}

TEST_F(UpdateInstallerTest, CopyOutsideTheUserInstallationWritesNothing) {
  ZEVTest::TempDir build;
  fs::create_directories(build.Path() + "/bin");
  WriteFile(build.Path() + "/bin/tarnwick", "built");
  struct Case {
    const char* name;
    std::string program;
    std::string current;  // what "current" names
  };
  // Each case breaks one condition: the program lies outside root_, "current" names another
  // version (0.9, which has no folder), or the file is in the current version but not at
  // bin/tarnwick.
  const std::vector<Case> cases = {
      {"a build folder", build.Path() + "/bin/tarnwick", "1.0"},
      {"a version that is not current", root_ + "/1.0/bin/tarnwick", "0.9"},
      {"another program in the version", root_ + "/1.0/tarnwick", "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the link itself and not the version it names; create_symlink would fail on an
    // existing path.
    fs::remove(root_ + "/current");
    fs::create_symlink(c.current, root_ + "/current");
    // Written before the list of paths is taken, so that it belongs to the expected state.
    WriteFile(root_ + "/1.0/tarnwick", "misplaced");
    environment_.program = c.program;
    const std::vector<std::string> before = HomeTree();
    EXPECT_FALSE(Install(ZEVTest::MakeTar({kProgram, kVersion})));
    EXPECT_EQ(before, HomeTree());
    EXPECT_TRUE(spawned_.empty());
    // A program that is not the current version's own is launched by the path it already has.
    EXPECT_EQ(c.program, ZEV::UpdateInstaller::LaunchPath(environment_));
  }
  // The opposite case: the program is given by its versioned path while "current" names that
  // version, so the launch path goes through the link and will follow a later switch.
  environment_.program = root_ + "/1.0/bin/tarnwick";
  fs::remove(root_ + "/current");
  fs::create_symlink("1.0", root_ + "/current");
  EXPECT_EQ(root_ + "/current/bin/tarnwick", ZEV::UpdateInstaller::LaunchPath(environment_));
}

// The signature proves the bytes, not the version they are offered as: the archive names its
// version, and only the offered version, newer than the running one, goes in. Otherwise an
// older signed archive offered as a newer version would install a downgrade.
TEST_F(UpdateInstallerTest, OnlyAnArchiveOfTheOfferedNewerVersionIsInstalled) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    const char* installed;
    bool installs;
  };
  // Versions are compared by value, so 2.0.0 with a Windows line ending still counts as 2.0. A
  // VERSION that is a link is refused even though the file behind it says 2.0. In the last case
  // the archive is what it was offered as, but 2.0 is below the running 2.1.
  const std::vector<Case> cases = {
      {"the offered version", {kProgram, kVersion}, "1.0", true},
      {"the offered version, written longer", {kProgram, File("VERSION", "2.0.0\r\n")}, "1.0",
       true},
      {"an older version offered as 2.0", {kProgram, File("VERSION", "1.5\n")}, "1.0", false},
      {"no version", {kProgram}, "1.0", false},
      {"an empty version", {kProgram, File("VERSION", "")}, "1.0", false},
      {"not a version", {kProgram, File("VERSION", "two\n")}, "1.0", false},
      {"a version that is a link",
       {kProgram, File("share/version", "2.0\n"), Link("VERSION", "share/version")},
       "1.0",
       false},
      {"not newer than the running version", {kProgram, kVersion}, "2.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that installs leaves 2.0 current, so each one starts from a fresh 1.0, and the list
    // of paths is taken only after that.
    Reset();
    const std::vector<std::string> before = HomeTree();
    EXPECT_EQ(c.installs, Install(ZEVTest::MakeTar(c.entries), false, c.installed));
    if (c.installs) {
      EXPECT_EQ("2.0", Current());
    } else {
      ExpectInstallationUnchanged(before);
    }
  }
}

TEST(UpdateArchivePaths, LinksAreResolvedWithinTheFolder) {
  struct Case {
    const char* link;
    const char* target;
    bool inside;
  };
  // A target is read from the link's own folder. From a/b/c, "../../d" climbs from a/b to the root
  // and ends at d, inside; from a/b, "../../x" starts in a, and its second step leaves. The root
  // itself counts as inside, while an empty target is refused.
  const Case cases[] = {
      {"lib/a.so", "a.so.1", true},      {"bin/data", "../share", true},
      {"a/b/c", "../../d", true},        {"top", ".", true},
      {"top", "..", false},              {"a/b", "../../x", false},
      {"a", "/", false},                 {"a", "/etc/passwd", false},
      {"a", "", false},                  {"a/b", "../x/../../y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, ZEV::UpdateArchiveExtractor::LinkStaysInside(c.link, c.target))
        << c.link << " -> " << c.target;
  }
}

// The map gives the archive's other links, from path to target. A ".." after a link must be taken
// from where that link leads, not by striking out the name before it.
TEST(UpdateArchivePaths, LinksAreFollowedThroughTheArchivesOtherLinks) {
  struct Case {
    const char* link;
    const char* target;
    std::map<std::string, std::string> others;
    bool inside;
  };
  // With m leading to x/y, "m/.." is x and "m/../.." is the root, both inside, while a third step
  // up leaves. For deep/l the path goes up to the root, through m back into deep, up to the root
  // again and then out. An absolute target behind another link counts as outside, and two links
  // that name each other lead nowhere and are refused.
  const Case cases[] = {
      {"l2", "d/l1/..", {{"d/l1", ".."}}, false},
      {"l2", "d/l1/x", {{"d/l1", ".."}}, true},
      {"a/l", "../b/c", {{"b", "a"}}, true},
      {"l", "m/..", {{"m", "x/y"}}, true},
      {"deep/l", "../m/../..", {{"m", "deep"}}, false},
      {"l", "m/../../..", {{"m", "x/y"}}, false},
      {"l", "m/../..", {{"m", "x/y"}}, true},
      {"l", "m", {{"m", "/etc"}}, false},
      {"l", "m", {{"m", "n"}, {"n", "m"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, ZEV::UpdateArchiveExtractor::LinkStaysInside(c.link, c.target, c.others))
        << c.link << " -> " << c.target;
  }
}

}  // namespace
