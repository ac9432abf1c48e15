// ctest-label: component
// One update check against the reference server: which versions are downloaded, when an
// archive counts as downloaded (only with a signature that holds), what a check leaves behind
// when it fails, and the clean-up of the updates folder.

#include <boost/lexical_cast.hpp>

#include <filesystem>
#include <thread>

#include "TestArchive.h"
#include "UpdateAgentFixture.h"
#include "agent/update/BuiltInUpdateKey.h"
#include "foundation/Exceptions.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

using ZEVTest::ReadFile;
using ZEVTest::WriteFile;

class AutoUpdateAgentTest : public ZEVTest::UpdateAgentFixture {};

// A user installation of version 1.0 in the folder: its root, with "current" naming 1.0.
std::string UserInstallationOf10(const ZEVTest::TempDir& folder) {
  const std::string root = std::filesystem::canonical(folder.Path()).string() + "/app";
  std::filesystem::create_directories(root + "/1.0/bin");
  WriteFile(root + "/1.0/bin/tarnwick", "old");
  std::filesystem::create_symlink("1.0", root + "/current");
  return root;
}

TEST_F(AutoUpdateAgentTest, NewerSignedVersionIsDownloadedOnceAndOlderEntriesGo) {
  ZEVFS::CreateFolder(UpdatesFolder() + L"/unpacked", false, true);
  WriteFile(UpdatesPath("1-5-tarnwick-linux.tar"), "older archive");
  WriteFile(UpdatesPath("launcher.sh"), "#!/bin/sh\n");
  auto& agent = MakeAgent();
  Offer("2.0");

  agent.Check();
  const std::string archive = "2-0-tarnwick-linux.tar";
  EXPECT_EQ((std::vector<std::string>{archive, archive + ".sig"}), UpdatesEntries());
  EXPECT_EQ(content_, ReadFile(UpdatesPath(archive)));
  EXPECT_EQ(key_.Sign(content_), ReadFile(UpdatesPath(archive + ".sig")));
  EXPECT_EQ(L"2.0", Preference(ZEV::WS::kDownloadedVersion));
  EXPECT_TRUE(agent.IsUpdateAvailable());
  EXPECT_EQ(L"version 2.0", agent.GetUpdateDescription());
  EXPECT_EQ(1u, server_->UpdateRequests().archive);
  EXPECT_EQ(0u, server_->UpdateRequests().withCredentials) << "the account's password stays home";

  agent.Check();
  EXPECT_EQ(1u, server_->UpdateRequests().archive) << "the same version is on disk already";

  ZEVFS::DeleteFilespec(UpdatesFolder() + L"/" + ZEV::UTF8ToWide(archive), false);
  agent.Check();
  EXPECT_EQ(2u, server_->UpdateRequests().archive) << "a deleted archive is fetched again";
  EXPECT_EQ(content_, ReadFile(UpdatesPath(archive)));
}

// The signature is the archive's address with ".sig" on its path; a query stays a query.
TEST_F(AutoUpdateAgentTest, AnAddressWithAQueryFindsTheSignatureBesideTheArchive) {
  auto& agent = MakeAgent();
  Offer("2.0", false, Signature::kGood, 3000,
        server_->BaseUrl() + "/updates/" + kArchiveName + "?channel=stable#notes");

  agent.Check();
  EXPECT_EQ(1u, server_->UpdateRequests().signature);
  EXPECT_EQ(1u, server_->UpdateRequests().archive);
  EXPECT_EQ(content_, ReadFile(UpdatesPath("2-0-tarnwick-linux.tar")));
  EXPECT_EQ(L"2.0", Preference(ZEV::WS::kDownloadedVersion));
}

TEST_F(AutoUpdateAgentTest, SameOrOlderVersionDownloadsNothing) {
  for (const char* version : {"1.0", "1.0.0.0", "0.9.9"}) {
    SCOPED_TRACE(version);
    auto& agent = MakeAgent(L"1.0");
    Offer(version);
    agent.Check();
    EXPECT_FALSE(agent.IsUpdateAvailable());
    EXPECT_EQ(L"", agent.GetUpdateDescription());
    EXPECT_EQ(L"https://tarnwick.invalid/whatsnew", agent.GetUpdateReleaseNotesURL())
        << "the manifest is current all the same";
  }
  EXPECT_EQ(0u, server_->UpdateRequests().archive);
  EXPECT_EQ(L"<none>", Preference(ZEV::WS::kDownloadedVersion));
}

// An archive whose origin cannot be shown is never recorded and never left on disk, and the
// check fails, so the manifest that offered it does not become current. The signature comes
// first: without a usable one the archive is not even fetched.
TEST_F(AutoUpdateAgentTest, UnprovenArchiveLeavesNothingRecorded) {
  struct Case {
    const char* name;
    Signature signature;
    std::string url;  // empty: the server's own
    std::uint64_t archiveRequests;
    const char* logged;  // the warning, when there is one
  };
  const Case cases[] = {
      {"wrong signature", Signature::kWrong, "", 1, "does not hold: deleted"},
      {"cut signature", Signature::kShort, "", 0, "does not hold"},
      {"missing signature", Signature::kMissing, "", 0, nullptr},
      {"http to another host", Signature::kGood,
       "http://updates.example.invalid/updates/tarnwick-linux.tar", 0, "over plain http"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& agent = MakeAgent();
    const std::uint64_t before = server_->UpdateRequests().archive;
    Offer("2.0", false, c.signature, 3000, c.url);
    ZEVTest::LogLines log;
    EXPECT_THROW(agent.Check(), ZEV::ApplicationException);
    EXPECT_EQ(c.archiveRequests, server_->UpdateRequests().archive - before);
    EXPECT_EQ(L"<none>", Preference(ZEV::WS::kDownloadedVersion));
    EXPECT_TRUE(UpdatesEntries().empty());
    EXPECT_FALSE(agent.IsUpdateAvailable());
    if (c.logged != nullptr) {
      EXPECT_EQ(1u, log.Containing(c.logged).size());
    }
  }
}

// A version or an archive name that cannot be used fails the check before anything is
// fetched, and the manifest of the last good check stays.
TEST_F(AutoUpdateAgentTest, UnusableVersionOrNameFailsTheCheckAndKeepsTheManifest) {
  auto& agent = MakeAgent();
  Offer("2.0");
  agent.Check();
  ASSERT_EQ(L"version 2.0", agent.GetUpdateDescription());
  const std::string base = server_->BaseUrl() + "/updates/";
  struct Case {
    const char* version;
    std::string url;
  };
  const Case cases[] = {
      {"1.2b", ""},          {"1..2", ""},          {"1.2.", ""},
      {"2147483648", ""},    {"3/../../x", ""},     {"3.0", base + ".."},
      {"3.0", base},         {"3.0", base + "a%2F..%2Fb.tar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.url);
    Offer(c.version, false, Signature::kGood, 3000, c.url);
    EXPECT_ANY_THROW(agent.Check());
    EXPECT_EQ(L"version 2.0", agent.GetUpdateDescription());
  }
  EXPECT_EQ(1u, server_->UpdateRequests().archive);
  EXPECT_EQ(L"2.0", Preference(ZEV::WS::kDownloadedVersion));
}

TEST_F(AutoUpdateAgentTest, InstallerPathIsTheDashedVersionAndTheLastPlainSegment) {
  auto& agent = MakeAgent();
  const std::wstring folder = UpdatesFolder() + L"/";
  struct Case {
    const wchar_t* url;
    const wchar_t* version;
    const wchar_t* name;
  };
  const Case cases[] = {
      {L"https://h/dl/TarnwickLinux.tar", L"2.1.0.45", L"2-1-0-45-TarnwickLinux.tar"},
      {L"TarnwickLinux.tar", L"1.2", L"1-2-TarnwickLinux.tar"},
      {L"https://h/a/b.tar.gz?token=1/../../c#x/y", L"3", L"3-b.tar.gz"},
      {L"https://h/a_b+c-1.tar", L"", L"-a_b+c-1.tar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(folder + c.name, agent.GetInstallerPath(c.url, c.version));
  }
  for (const wchar_t* url : {L"https://h/", L"https://h/..", L"https://h/.hidden",
                             L"https://h/a%2F..", L"https://h/a b.tar", L"https://h/a\\b"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(agent.GetInstallerPath(url, L"1"), ZEV::UnexpectedServerResponseException);
  }
  EXPECT_THROW(agent.GetInstallerPath(L"https://h/a.tar", L"1/2"), boost::bad_lexical_cast);
}

TEST_F(AutoUpdateAgentTest, ForcedVersionIsRecordedUntilAnOptionalOneFollows) {
  auto& agent = MakeAgent();
  Offer("2.0", true);
  agent.Check();
  EXPECT_TRUE(agent.IsMandatory());
  EXPECT_EQ(L"2.0", Preference(ZEV::WS::kMandatoryUpdate));
  Offer("2.1", false);
  agent.Check();
  EXPECT_FALSE(agent.IsMandatory());
  EXPECT_EQ(L"<none>", Preference(ZEV::WS::kMandatoryUpdate));
}

TEST_F(AutoUpdateAgentTest, AutoUpdatePresentMeansNoRequestWhateverItsValue) {
  ZEV::IPreferences::Instance()->SetSetting(ZEV::kAutoupdate, L"false");
  auto& agent = MakeAgent();
  Offer("2.0");
  agent.Check();
  EXPECT_EQ(0u, server_->UpdateRequests().manifest);
  EXPECT_FALSE(agent.IsUpdateAvailable());
}

TEST_F(AutoUpdateAgentTest, StoredMandatoryVersionIsCheckedAtConstruction) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* left;
    bool warned;
  };
  const Case cases[] = {
      {L"x", L"<none>", true},
      {L"1.2b", L"<none>", true},
      {L"1.0", L"<none>", false},
      {L"0.5", L"<none>", false},
      {L"2.0", L"2.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ZEV::IPreferences::Instance()->SetSetting(ZEV::WS::kMandatoryUpdate, c.stored);
    ZEVTest::LogLines log;
    EXPECT_NO_THROW(MakeAgent(L"1.0"));
    EXPECT_EQ(c.left, Preference(ZEV::WS::kMandatoryUpdate));
    EXPECT_EQ(c.warned ? 1u : 0u, log.Containing("not a version").size());
  }
}

TEST_F(AutoUpdateAgentTest, WithoutABuiltInKeyChecksRunButNothingIsDownloaded) {
  if (!ZEV::BuiltInUpdateKeyPem().empty()) {
    GTEST_SKIP() << "this build carries an update signing key";
  }
  const auto agent = ZEV::IAutoUpdateAgent::CreateUpdateAgent(session_);
  EXPECT_EQ(L"ZevLinuxAgent", agent->GetManifestName());
  Offer("99.0");
  agent->ProcessUpdate();
  EXPECT_EQ(1u, server_->UpdateRequests().manifest);
  EXPECT_EQ(0u, server_->UpdateRequests().archive);
  EXPECT_EQ(L"<none>", Preference(ZEV::WS::kDownloadedVersion));
  EXPECT_TRUE(UpdatesEntries().empty());
}

// The agent installs the archive it downloaded and checked for the available version, and
// nothing while no newer version is known.
TEST_F(AutoUpdateAgentTest, InstallsTheDownloadedArchiveOfTheAvailableVersion) {
  ZEVTest::TempDir installations;
  const std::string root = UserInstallationOf10(installations);
  std::vector<std::vector<std::string>> spawned;
  ZEV::UpdateInstaller::Environment environment;
  environment.program = root + "/1.0/bin/tarnwick";
  environment.root = root;
  environment.spawn = [&spawned](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
  };
  auto& agent = MakeAgent();
  agent.SetInstallEnvironment(environment);

  EXPECT_FALSE(agent.InstallUpdate()) << "no newer version is known yet";
  EXPECT_EQ(ZEV::UpdateInstallRoute::kByThisAgent, agent.GetInstallRoute());

  // An older signed archive offered as a newer version: the archive says what it is.
  OfferArchive("3.0", ZEVTest::MakeTar({ZEVTest::File("bin/tarnwick", "old", 0755),
                                        ZEVTest::File("VERSION", "1.5\n")}));
  agent.Check();
  ASSERT_TRUE(agent.IsUpdateAvailable());
  EXPECT_FALSE(agent.InstallUpdate());
  EXPECT_EQ("1.0", std::filesystem::read_symlink(root + "/current").string());
  EXPECT_TRUE(spawned.empty());

  OfferArchive("2.0", ZEVTest::MakeTar({ZEVTest::File("bin/tarnwick", "new", 0755),
                                        ZEVTest::File("VERSION", "2.0\n")}));
  agent.Check();
  ASSERT_TRUE(agent.InstallUpdate());
  EXPECT_EQ("2.0", std::filesystem::read_symlink(root + "/current").string());
  EXPECT_EQ("new", ReadFile(root + "/current/bin/tarnwick"));
  const std::vector<std::vector<std::string>> expected = {
      {root + "/current/bin/tarnwick", "--relaunch"}};
  EXPECT_EQ(expected, spawned);
}

// Where an update comes from when this copy cannot install it: the prompt says so instead of
// offering an install that would do nothing.
TEST_F(AutoUpdateAgentTest, InstallRouteFollowsTheKeyAndWhereTheAgentRuns) {
  ZEVTest::TempDir installations;
  const std::string root = UserInstallationOf10(installations);
  struct Case {
    const char* name;
    bool key;
    std::string program;
    ZEV::UpdateInstallRoute route;
  };
  const Case cases[] = {
      {"user installation", true, root + "/current/bin/tarnwick",
       ZEV::UpdateInstallRoute::kByThisAgent},
      {"package", true, "/usr/bin/tarnwick", ZEV::UpdateInstallRoute::kThroughItsPackage},
      {"user installation, no key", false, root + "/current/bin/tarnwick",
       ZEV::UpdateInstallRoute::kNotByThisBuild},
      {"package, no key", false, "/usr/bin/tarnwick", ZEV::UpdateInstallRoute::kNotByThisBuild},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEVTest::CheckingAgent agent(session_, L"1.0", c.key ? key_.PublicPem() : std::string());
    ZEV::UpdateInstaller::Environment environment;
    environment.program = c.program;
    environment.root = root;
    agent.SetInstallEnvironment(environment);
    EXPECT_EQ(c.route, agent.GetInstallRoute());
  }
}

// The archive is read only up to its bound, whatever the server goes on sending: the size the
// manifest gives, and never more than the setting allows. The server holds every download
// past its first MiB, so a check that reads on never ends while the hold lasts.
TEST_F(AutoUpdateAgentTest, ArchiveIsReadOnlyUpToItsBound) {
  constexpr std::size_t kArchive = 4 * 1024 * 1024;
  struct Case {
    const char* label;
    std::optional<std::uint64_t> manifestSize;
    const wchar_t* setting;  // nullptr: the default
    bool kept;
  };
  const Case cases[] = {
      {"the manifest's size", 64 * 1024, nullptr, false},
      {"the setting", std::nullopt, L"65536", false},
      {"the smaller of the two", 8 * 1024 * 1024, L"65536", false},
      {"within both", kArchive, L"8388608", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto preferences = ZEV::IPreferences::Instance();
    if (c.setting != nullptr) {
      preferences->SetSetting(kArchiveLimitKey, std::wstring(c.setting));
    } else {
      preferences->DeleteSetting(kArchiveLimitKey);
    }
    auto& agent = MakeAgent();
    manifestSize_ = c.manifestSize;
    Offer("2.0", false, Signature::kGood, kArchive);
    server_->HoldUpdateArchive(c.kept ? 0 : 1024 * 1024);
    std::atomic<bool> done{false};
    bool failed = false;
    std::thread check([&] {
      try {
        agent.Check();
      } catch (const ZEV::ApplicationException&) {
        failed = true;
      }
      done = true;
    });
    EXPECT_TRUE(ZEVTest::WaitFor([&] { return done.load(); })) << "the download read on";
    server_->HoldUpdateArchive(0);
    check.join();
    EXPECT_EQ(!c.kept, failed);
    const std::string archive = "2-0-tarnwick-linux.tar";
    const std::vector<std::string> kept = {archive, archive + ".sig"};
    EXPECT_EQ(c.kept ? kept : std::vector<std::string>(), UpdatesEntries());
    ZEVFS::DeleteFilespec(UpdatesFolder(), false);
    ClearPreferences();
  }
}

}  // namespace
