#pragma once

// The reference server with a signed-in test session, a signing key made for the test, and an
// update agent that trusts that key. Offer() puts a version on the server: its manifest and
// an archive under /updates/ with a signature of the test's choosing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSigningKey.h"
#include "agent/update/LinuxAutoUpdateAgent.h"
#include "foundation/AppManagerBase.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemListing.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "serverapi/CallFrameworkFixture.h"
#include "support/FileContents.h"

namespace ZEVTest {

// The platform agent with one check on the caller's thread, made as the update thread makes it
// while the agent runs (a stopped agent aborts any download at its first block).
class CheckingAgent : public ZEV::LinuxAutoUpdateAgent {
 public:
  using LinuxAutoUpdateAgent::LinuxAutoUpdateAgent;

  void Check() {
    stopped_ = false;
    try {
      ProcessUpdate();
    } catch (...) {
      stopped_ = true;
      throw;
    }
    stopped_ = true;
  }
};

class UpdateAgentFixture : public CallFrameworkFixture {
 protected:
  static constexpr const char* kArchiveName = "tarnwick-linux.tar";
  static constexpr const wchar_t* kArchiveLimitKey = L"MaxUpdateArchiveBytes";

  enum class Signature { kGood, kWrong, kMissing, kShort };

  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const boost::shared_ptr<ZEV::IConfiguration> raw = ZEV::IConfiguration::RawFactory();
    ZEVFS::CreateFolder(raw->GetWorkspaceAdminFolderspec(), false, true);
    ZEVFS::CreateFolder(raw->GetWorkspaceUserFolderspec(), false, true);
    ZEVFS::DeleteFilespec(UpdatesFolder(), false);
    ClearPreferences();
  }

  void TearDown() override {
    agent_.reset();
    ClearPreferences();
    CallFrameworkFixture::TearDown();
  }

  static void ClearPreferences() {
    const auto preferences = ZEV::IPreferences::Instance();
    for (const wchar_t* key : {ZEV::kAutoupdate, ZEV::WS::kDownloadedVersion,
                               ZEV::WS::kMandatoryUpdate, ZEV::IAutoUpdateAgent::kUpdateIntervalKey,
                               kArchiveLimitKey}) {
      preferences->DeleteSetting(key);
    }
  }

  CheckingAgent& MakeAgent(const wchar_t* installedVersion = L"1.0") {
    agent_.reset(new CheckingAgent(session_, installedVersion, key_.PublicPem()));
    return *agent_;
  }

  // The server names `version` as the newest, with an archive of `size` bytes at
  // `downloadUrl` (the server's own /updates/ URL when empty).
  void Offer(const std::string& version, bool force = false, Signature signature = Signature::kGood,
             std::size_t size = 3000, std::string downloadUrl = std::string()) {
    content_.assign(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      content_[i] = static_cast<char>('a' + (i * 7 + version.size()) % 26);
    }
    Publish(version, force, signature, std::move(downloadUrl));
  }

  // The server names `version` as the newest, with `content` as its signed archive.
  void OfferArchive(const std::string& version, const std::string& content, bool force = false) {
    content_ = content;
    Publish(version, force, Signature::kGood, std::string());
  }

  void Publish(const std::string& version, bool force, Signature signature,
               std::string downloadUrl) {
    ZEVRef::UpdateArchive archive;
    archive.name = kArchiveName;
    archive.content = content_;
    switch (signature) {
      case Signature::kGood:
        archive.signature = key_.Sign(content_);
        break;
      case Signature::kWrong:
        archive.signature = key_.Sign(content_ + "x");
        break;
      case Signature::kShort:
        archive.signature = key_.Sign(content_).substr(0, 63);
        break;
      case Signature::kMissing:
        break;
    }
    server_->SetUpdateArchive(archive);
    ZEVRef::UpdateManifest manifest;
    manifest.newestVersion = version;
    manifest.forceUpdate = force;
    manifest.description = "version " + version;
    manifest.downloadUrl =
        downloadUrl.empty() ? server_->BaseUrl() + "/updates/" + kArchiveName : downloadUrl;
    manifest.downloadSize = manifestSize_;
    server_->SetUpdateManifest(manifest);
  }

  static std::wstring UpdatesFolder() {
    return ZEV::AppManager()->GetConfiguration()->GetApplicationUpdatesFolderspec();
  }
  static std::string UpdatesPath(const std::string& name) {
    return ZEV::WideToUTF8(UpdatesFolder()) + "/" + name;
  }
  // Every entry of the updates folder, hidden ones and empty files included, sorted.
  static std::vector<std::string> UpdatesEntries() {
    std::vector<ZEVFS::FileSystemObject> entries;
    ZEVFS::GetFolderContents(
        UpdatesFolder(), entries,
        ZEVFS::IteratorFlags::kIncludeHidden | ZEVFS::IteratorFlags::kIncludeZeroLengthFiles);
    std::vector<std::string> names;
    for (const auto& entry : entries) {
      names.push_back(ZEV::WideToUTF8(entry.name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::wstring Preference(const wchar_t* key) {
    return ZEV::IPreferences::Instance()->GetStringSetting(key, L"<none>");
  }

  TestSigningKey key_;
  std::string content_;
  std::optional<std::uint64_t> manifestSize_;  // the archive size the manifest gives, if any
  std::unique_ptr<CheckingAgent> agent_;
};

}  // namespace ZEVTest
