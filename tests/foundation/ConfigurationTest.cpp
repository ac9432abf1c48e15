// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/DataProtection.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/LinuxConfigurationEra1.h"
#include "platform/configuration/LinuxConfigurationEra2.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using FSTest::W;
using Status = ZEV::IConfiguration::Status;

// The variable must be set when this is called, because getenv returns null for an unset one and a
// std::string cannot be built from null.
std::string Env(const char* name) { return std::getenv(name); }

// Writes one byte, which is enough since the tests depend on the file's presence and name. The
// folder must already exist: ofstream creates no directories, and a failed open goes unreported
// here.
void PutFile(const std::string& path) { std::ofstream(path) << "x"; }

class ConfigurationTest : public ::testing::Test {
 protected:
  // The process-wide preference store settles on the settings file of the
  // environment it is first used in: let that be the program's home, which
  // outlives every test's own.
  static void SetUpTestSuite() { ZEV::IPreferences::Instance()->SettingExists(L"FlexibleConfig"); }

  // Sits directly below the fixture's own home, so it is of no use for a TempHome that a test
  // creates itself.
  std::string UserFolder(const char* generation = "Tarnwick") const {
    return home_.Path() + "/" + generation;
  }
  // Reads the environment at each call, so it follows the current XDG_DATA_HOME and must not be
  // called once a test has unset that variable.
  std::string AdminFolder(const char* generation = "Tarnwick") const {
    return Env("XDG_DATA_HOME") + "/" + generation;
  }

  // Google Test builds a new fixture object for each test, so the home is in place before the test
  // body runs and no test finds folders left by another.
  ZEVTest::TempHome home_;
};

TEST_F(ConfigurationTest, EveryPathLiesUnderTheTestsXdgFolders) {
  ZEV::LinuxConfigurationEra2 configuration;
  const std::wstring admin = W(AdminFolder());
  const std::wstring data = W(Env("XDG_DATA_HOME"));
  const struct {
    std::wstring actual;
    std::wstring expected;
  } cases[] = {
      {configuration.GetWorkspaceUserFolderspec(), W(UserFolder())},
      {configuration.GetWorkspaceAdminFolderspec(), admin},
      {configuration.GetApplicationUpdatesFolderspec(), admin + L"/Updates"},
      {configuration.GetWorkspaceTrashFolderspec(), data + L"/Trash"},
      {configuration.GetWorkspaceTempFolderspec(), W(Env("XDG_CACHE_HOME")) + L"/Tarnwick/tmp"},
      {configuration.GetWorkspaceSynchronizationDatabaseFilespec(), admin + L"/sync.db"},
      {configuration.GetLWVDatabasePath(), admin + L"/lwv.db"},
      {configuration.GetServerHierarchyDatabaseFilespec(), admin + L"/server.db"},
      {configuration.GetWorkspaceSynchronizationIDDatabaseFilespec(), admin + L"/syncid.db"},
      {configuration.GetParticipantDatabaseFilespec(), admin + L"/participants.db"},
      {configuration.GetWorkspaceFileJobDatabaseFilespec(), admin + L"/filexferjob.db"},
      {configuration.GetWorkspacePhoneHomeDatabaseFilespec(), admin + L"/stats.db"},
  };
  // The first check pins the exact path, the second that it starts with the home folder. The slash
  // appended to the home matters: without it a sibling such as /tmp/ab would pass as lying under
  // /tmp/a.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, c.actual);
    EXPECT_EQ(0u, c.actual.find(W(home_.Path()) + L"/")) << c.actual;
  }

  // The former generation uses the same scheme under its own folder name, so two paths are enough
  // to show that the name is what differs.
  ZEV::LinuxConfigurationEra1 former;
  EXPECT_EQ(W(UserFolder("Quillmore")), former.GetWorkspaceUserFolderspec());
  EXPECT_EQ(W(AdminFolder("Quillmore")) + L"/server.db",
            former.GetServerHierarchyDatabaseFilespec());
}

// The temp folder getter has a side effect: by the time it returns, the folder exists with access
// for its owner alone. The other getters called here only compute a path.
TEST_F(ConfigurationTest, OnlyTheTempFolderIsCreatedAndItIsPrivate) {
  ZEV::LinuxConfigurationEra2 configuration;
  const std::string temp = ZEV::WideToUTF8(configuration.GetWorkspaceTempFolderspec());
  struct stat st {};
  ASSERT_EQ(0, stat(temp.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask keeps the nine permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(0700u, st.st_mode & 0777u);

  // The results are dropped on purpose: the calls are made so that any folder they created would
  // be caught by the checks that follow.
  configuration.GetApplicationUpdatesFolderspec();
  configuration.GetWorkspaceTrashFolderspec();
  EXPECT_FALSE(fs::exists(AdminFolder()));
  EXPECT_FALSE(fs::exists(UserFolder()));
}

// A relative XDG path is treated like an unset one, as the XDG base directory rules demand. The
// expected paths are spelled out from the home because AdminFolder() needs the variable that is
// unset here.
TEST_F(ConfigurationTest, UnsetOrRelativeXdgVariablesFallBackBelowTheHome) {
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  // Constructed after the environment is changed, so the changed variables are the ones it sees.
  ZEV::LinuxConfigurationEra2 configuration;
  EXPECT_EQ(W(home_.Path()) + L"/.local/share/Tarnwick",
            configuration.GetWorkspaceAdminFolderspec());
  EXPECT_EQ(W(home_.Path()) + L"/.local/share/Trash", configuration.GetWorkspaceTrashFolderspec());
  EXPECT_EQ(W(home_.Path()) + L"/.cache/Tarnwick/tmp", configuration.GetWorkspaceTempFolderspec());
}

// One row per workspace layout of one folder generation: which folders
// exist, what the user folder holds and which key databases exist.
struct Layout {
  // Printed when a check fails, to tell which row of the loop it was.
  const char* name;
  // Names the folders to create and also the generation the factory is expected to choose for
  // them.
  const char* generation;
  // The databases are written only when this is true, so a row without an admin folder keeps that
  // list empty.
  bool admin;
  // Likewise, userContent has an effect only when this is true.
  bool user;
  std::vector<const char*> userContent;
  std::vector<const char*> databases;
  Status expected;
};

TEST_F(ConfigurationTest, DetailedStatusFollowsTheFoldersAndKeyDatabases) {
  // Without the current admin folder the factory judges the former
  // generation, so the layouts without an admin folder are former ones.
  const Layout layouts[] = {
      {"nothing", "Quillmore", false, false, {}, {}, ZEV::IConfiguration::WorkspaceDoesNotExist},
      {"empty folders", "Tarnwick", true, true, {}, {}, ZEV::IConfiguration::WorkspaceFoldersEmpty},
      {"only Finder files",
       "Tarnwick",
       true,
       true,
       {".DS_Store", "Icon\r"},
       {},
       ZEV::IConfiguration::WorkspaceFoldersEmpty},
      {"complete",
       "Tarnwick",
       true,
       true,
       {"a.txt"},
       {"server.db", "sync.db", "syncid.db"},
       ZEV::IConfiguration::WorkspaceComplete},
      {"user content, no admin",
       "Quillmore",
       false,
       true,
       {"a.txt"},
       {},
       ZEV::IConfiguration::UserFolderWithContentNoDatabases},
      {"user content, no databases",
       "Tarnwick",
       true,
       true,
       {"a.txt"},
       {},
       ZEV::IConfiguration::UserFolderWithContentNoDatabases},
      {"hidden file is content",
       "Tarnwick",
       true,
       true,
       {".hidden"},
       {},
       ZEV::IConfiguration::UserFolderWithContentNoDatabases},
      {"empty user, no admin",
       "Quillmore",
       false,
       true,
       {},
       {},
       ZEV::IConfiguration::UserFolderEmptyNoAdminFolder},
      {"server.db missing",
       "Tarnwick",
       true,
       true,
       {},
       {"sync.db", "syncid.db"},
       ZEV::IConfiguration::FlexibleConfigSomeDatabases},
      {"server.db alone",
       "Tarnwick",
       true,
       true,
       {},
       {"server.db"},
       ZEV::IConfiguration::FlexibleConfigSomeDatabases},
      {"syncid.db alone",
       "Quillmore",
       true,
       true,
       {},
       {"syncid.db"},
       ZEV::IConfiguration::FlexibleConfigSomeDatabases},
      {"sync.db alone",
       "Tarnwick",
       true,
       true,
       {},
       {"sync.db"},
       ZEV::IConfiguration::DatabasesIncompleteNotRecoverable},
      {"sync.db and server.db",
       "Quillmore",
       true,
       true,
       {},
       {"sync.db", "server.db"},
       ZEV::IConfiguration::DatabasesIncompleteNotRecoverable},
      {"other databases only",
       "Tarnwick",
       true,
       true,
       {},
       {"lwv.db", "participants.db"},
       ZEV::IConfiguration::WorkspaceFoldersEmpty},
      {"admin without user",
       "Tarnwick",
       true,
       false,
       {},
       {},
       ZEV::IConfiguration::AdminFolderWithoutUserFolder},
  };
  for (const Layout& layout : layouts) {
    // A new home for each row keeps the folders of the previous row out of the judgement. It must
    // be created before the paths below are formed, and they are built by hand because
    // UserFolder() would still point into the fixture's home.
    ZEVTest::TempHome home;
    const std::string admin = Env("XDG_DATA_HOME") + "/" + layout.generation;
    const std::string user = home.Path() + "/" + layout.generation;
    if (layout.admin) {
      fs::create_directories(admin);
      for (const char* database : layout.databases) {
        PutFile(admin + "/" + database);
      }
    }
    if (layout.user) {
      fs::create_directories(user);
      for (const char* item : layout.userContent) {
        PutFile(user + "/" + item);
      }
    }
    // RawFactory returns a configuration even when no workspace exists, as the first row needs.
    const auto configuration = ZEV::IConfiguration::RawFactory();
    // Checks the chosen generation first, since a status judged on the wrong folders could match
    // by accident.
    EXPECT_EQ(W(user), configuration->GetWorkspaceUserFolderspec()) << layout.name;
    EXPECT_EQ(layout.expected, configuration->GetWorkspaceDetailedStatus()) << layout.name;
    // The static call makes its own choice of generation and has to reach the same answer.
    EXPECT_EQ(layout.expected, ZEV::IConfiguration::SafeGetWorkspaceStatus()) << layout.name;
  }
}

TEST_F(ConfigurationTest, CurrentUserFolderAloneIsJudgedAsTheFormerGeneration) {
  fs::create_directories(UserFolder());
  PutFile(UserFolder() + "/a.txt");
  // Asked directly (as the migration does), the current generation sees its
  // user folder with content; the factory falls back to the former one.
  EXPECT_EQ(ZEV::IConfiguration::UserFolderWithContentNoDatabases,
            ZEV::LinuxConfigurationEra2().GetWorkspaceDetailedStatus());
  EXPECT_EQ(ZEV::IConfiguration::WorkspaceDoesNotExist,
            ZEV::IConfiguration::SafeGetWorkspaceStatus());
}

// The steps build on each other: each adds folders to those already there, so their order is part
// of the test.
TEST_F(ConfigurationTest, FactoryPicksTheGenerationWhoseAdminFolderExists) {
  // Neither exists: the former generation, whose workspace does not exist.
  EXPECT_EQ(W(UserFolder("Quillmore")),
            ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec());
  EXPECT_EQ(ZEV::IConfiguration::WorkspaceDoesNotExist,
            ZEV::IConfiguration::SafeGetWorkspaceStatus());

  // Only the former generation is installed: it is the one judged.
  fs::create_directories(AdminFolder("Quillmore"));
  // Both folders are needed before Instance() is called below, as it throws while one is missing.
  fs::create_directories(UserFolder("Quillmore"));
  EXPECT_EQ(W(AdminFolder("Quillmore")),
            ZEV::IConfiguration::Instance(true)->GetWorkspaceAdminFolderspec());
  EXPECT_EQ(ZEV::IConfiguration::WorkspaceFoldersEmpty,
            ZEV::IConfiguration::SafeGetWorkspaceStatus());

  // The current generation's admin folder wins even without its user folder.
  fs::create_directories(AdminFolder());
  // RawFactory is used because Instance() would throw in this state, where the current user folder
  // does not exist.
  EXPECT_EQ(W(AdminFolder()), ZEV::IConfiguration::RawFactory()->GetWorkspaceAdminFolderspec());
  EXPECT_EQ(ZEV::IConfiguration::AdminFolderWithoutUserFolder,
            ZEV::IConfiguration::SafeGetWorkspaceStatus());
}

// Starts with an admin folder and no user folder, then completes the layout step by step to show
// what each level of validity asks for.
TEST_F(ConfigurationTest, InstanceThrowsWhileAWorkspaceFolderIsMissing) {
  fs::create_directories(AdminFolder());
  // The flag makes no difference to the exception: both values must give the same message and
  // status.
  for (bool quiet : {true, false}) {
    try {
      ZEV::IConfiguration::Instance(quiet);
      ADD_FAILURE() << "no exception, quiet " << quiet;
    } catch (const ZEV::ConfigurationException& e) {
      EXPECT_STREQ("existing workpace not valid", e.what());
      // The exception does not carry the judged status. This layout is judged
      // AdminFolderWithoutUserFolder elsewhere, yet the catcher sees StatusNotSet and has to ask
      // for the status separately.
      EXPECT_EQ(ZEV::IConfiguration::StatusNotSet, e.GetConfigStatus());
    }
  }

  fs::create_directories(UserFolder());
  const auto configuration = ZEV::IConfiguration::Factory(false);
  EXPECT_EQ(W(UserFolder()), configuration->GetWorkspaceUserFolderspec());
  EXPECT_TRUE(configuration->IsValidConfiguration(true));
  // The stricter test wants the key databases as well.
  EXPECT_FALSE(configuration->IsValidConfiguration(false));
  // The same object must now give a different answer, so validity has to be worked out from the
  // disk at each call and not remembered from construction.
  for (const char* database : {"server.db", "sync.db", "syncid.db"}) {
    PutFile(AdminFolder() + "/" + database);
  }
  EXPECT_TRUE(configuration->IsValidConfiguration(false));
}

// Statuses 1 to 3 are accepted under either setting and 4 to 6 only while flexible. The others
// listed, 0, 7 to 9 and -1, are refused under both.
TEST_F(ConfigurationTest, FlexibleConfigDecidesTheMiddleStatuses) {
  const auto preferences = ZEV::IPreferences::Instance();
  struct Row {
    // Held as a plain int so that numbers such as -1 can be cast to Status and tried too.
    int status;
    bool whenFlexible;
    bool whenStrict;
  };
  const Row rows[] = {
      {0, false, false}, {1, true, true},   {2, true, true},    {3, true, true},
      {4, true, false},  {5, true, false},  {6, true, false},   {7, false, false},
      {8, false, false}, {9, false, false}, {-1, false, false},
  };
  // Unset means flexible.
  preferences->DeleteSetting(L"FlexibleConfig");
  for (const Row& row : rows) {
    EXPECT_EQ(row.whenFlexible,
              ZEV::IConfiguration::IsAcceptableWorkspaceStatus(static_cast<Status>(row.status)))
        << "unset, status " << row.status;
  }
  // Read at each call: a change takes effect at once.
  for (bool flexible : {false, true, false}) {
    ASSERT_TRUE(preferences->SetSetting(L"FlexibleConfig", flexible));
    for (const Row& row : rows) {
      EXPECT_EQ(flexible ? row.whenFlexible : row.whenStrict,
                ZEV::IConfiguration::IsAcceptableWorkspaceStatus(static_cast<Status>(row.status)))
          << "flexible " << flexible << ", status " << row.status;
    }
  }
  // The store is shared by the whole process, so a value left here would reach later tests.
  preferences->DeleteSetting(L"FlexibleConfig");
}

TEST_F(ConfigurationTest, FlexibleConfigAppliesToStatusesJudgedFromDisk) {
  // Status 6 from disk: the layout is acceptable only while flexible.
  fs::create_directories(UserFolder());
  fs::create_directories(AdminFolder());
  PutFile(AdminFolder() + "/server.db");
  // The status is judged once, before the preference is touched, and the same value is then passed
  // in twice. The preference therefore changes the acceptance and not the judgement.
  const Status status = ZEV::IConfiguration::SafeGetWorkspaceStatus();
  ASSERT_EQ(ZEV::IConfiguration::FlexibleConfigSomeDatabases, status);
  const auto preferences = ZEV::IPreferences::Instance();
  ASSERT_TRUE(preferences->SetSetting(L"FlexibleConfig", false));
  EXPECT_FALSE(ZEV::IConfiguration::IsAcceptableWorkspaceStatus(status));
  ASSERT_TRUE(preferences->SetSetting(L"FlexibleConfig", true));
  EXPECT_TRUE(ZEV::IConfiguration::IsAcceptableWorkspaceStatus(status));
  preferences->DeleteSetting(L"FlexibleConfig");
}

// The link points to an existing folder inside the home, so the refusal is due to the link itself
// and not to a missing target.
TEST_F(ConfigurationTest, TempFolderPlantedAsALinkIsRefused) {
  // Creates only the parent and leaves the name tmp free for the link.
  fs::create_directories(Env("XDG_CACHE_HOME") + "/Tarnwick");
  fs::create_directories(home_.Path() + "/elsewhere");
  fs::create_directory_symlink(home_.Path() + "/elsewhere",
                               Env("XDG_CACHE_HOME") + "/Tarnwick/tmp");
  // Construction stands outside the throw check: the refusal has to come from the getter, which is
  // where the folder is examined.
  ZEV::LinuxConfigurationEra2 configuration;
  EXPECT_THROW(configuration.GetWorkspaceTempFolderspec(), ZEV::LocalFileAccessDeniedException);
}

TEST(DataProtectionTest, EncryptAndDecryptLeaveTheTextAsItIs) {
  // The samples are an empty text, plain ASCII, and one with characters beyond ASCII and beyond
  // the 16-bit range. The loop variable is a copy because the list holds character pointers, which
  // are converted one by one.
  for (const std::wstring text : {L"", L"secret", L"p\u00e4ss \U0001F511"}) {
    for (const std::wstring& key : {std::wstring(ZEV::kCredentialProtectionKey), std::wstring()}) {
      EXPECT_EQ(text, ZEV::EncryptString(key, text));
      EXPECT_EQ(text, ZEV::DecryptString(key, text));
    }
  }
}

}  // namespace
