// ctest-label: component
// The update-manifest query: the service's own answer, a manifest URL from the preferences,
// and the reading of "forceUpdate".

#include <atomic>
#include <mutex>

#include "CallFrameworkFixture.h"
#include "LoopbackServers.h"
#include "foundation/Exceptions.h"
#include "serverapi/UpdateManifestQuery.h"

namespace {

// Asks for the update manifest through the fixture's session, once with no preference set and
// otherwise with the manifest URL preference pointing at a loopback server. ServeManifest picks
// the forceUpdate text, and Query then makes the call. The handler runs on a server thread while
// the test body may change the text, so both sides take mutex_ for the text and for the recorded
// argument count.
class UpdateManifestQueryTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void TearDown() override {
    // The preference is shared through Instance(), so one left behind would send a later test in
    // this process to a stopped server.
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::UpdateManifestQuery::kManifestURLKey);
    manifestServer_.Stop();
    CallFrameworkFixture::TearDown();
  }
  boost::shared_ptr<ZEV::SUpdateManifest> Query() {
    return ZEV::UpdateManifestQuery::GetUpdateManifest(session_->GetCallManager(), L"tarnwick",
                                                       L"0.0.9");
  }
  // Serves a manifest whose forceUpdate text is `force` (absent when null); may be called
  // again to change the text.
  void ServeManifest(const char* force) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hasForce_ = force != nullptr;
      force_ = force != nullptr ? force : "";
    }
    // A second call only swaps the text: the handler reads hasForce_ and force_ anew for each
    // request, so the route is registered once.
    if (started_) {
      return;
    }
    started_ = true;
    manifestServer_.Http().Get(
        "/manifest.xml", [this](const httplib::Request& request, httplib::Response& response) {
          std::lock_guard<std::mutex> lock(mutex_);
          query_ = request.params.size();
          std::string body =
              "<updateInfo><whatsNewURL>w</whatsNewURL><updateDescription>d</updateDescription>"
              "<downloadUrl>u</downloadUrl><newestVersion>9.9</newestVersion>";
          if (hasForce_) {
            body += "<forceUpdate>" + force_ + "</forceUpdate>";
          }
          response.set_content(body + "</updateInfo>", "application/xml");
        });
    manifestServer_.Start();
    ZEV::IPreferences::Instance()->SetSetting(ZEV::UpdateManifestQuery::kManifestURLKey,
                                              manifestServer_.Url("/manifest.xml"));
  }
  ZEVTest::LoopbackServer<> manifestServer_;
  std::mutex mutex_;
  // Starts at 99, so the expected 0 can only come from a request that reached the handler.
  size_t query_ = 99;
  bool hasForce_ = false;
  std::string force_;
  bool started_ = false;
};

TEST_F(UpdateManifestQueryTest, ServiceAnswerWithoutAPreference) {
  const auto manifest = Query();
  EXPECT_FALSE(manifest->NewestVersion.empty());
  EXPECT_FALSE(manifest->DownloadUrl.empty());
  EXPECT_FALSE(manifest->ForceUpdate);
}

TEST_F(UpdateManifestQueryTest, PreferenceURLIsAskedWithoutArguments) {
  ServeManifest("false");
  const auto manifest = Query();
  EXPECT_EQ(L"9.9", manifest->NewestVersion);
  EXPECT_EQ(L"u", manifest->DownloadUrl);
  EXPECT_EQ(L"w", manifest->WhatsNewUrl);
  EXPECT_EQ(L"d", manifest->UpdateDescription);
  EXPECT_FALSE(manifest->ForceUpdate);
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(0u, query_);
}

TEST_F(UpdateManifestQueryTest, OnlyExactlyFalseMakesTheUpdateOptional) {
  struct Case {
    const char* text;
    bool force;
  };
  // The empty text still sends the element and counts as forced; a null text would leave the
  // element out, which is the failure case of the next test.
  const Case cases[] = {{"true", true}, {"1", true}, {"", true}, {"False", true}, {"FALSE", true},
                        {"false", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServeManifest(c.text);
    EXPECT_EQ(c.force, Query()->ForceUpdate);
  }
}

TEST_F(UpdateManifestQueryTest, MissingElementIsAnUnexpectedAnswer) {
  ServeManifest(nullptr);
  EXPECT_THROW(Query(), ZEV::UnexpectedServerResponseException);
}

}  // namespace
