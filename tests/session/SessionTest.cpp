// ctest-label: component
// The session against the in-process reference server: the services it builds and their
// order, the workspace-view flag's choice between the initial population and synchronisation,
// stop and restart with calls that keep working, and the workspace information it records.

#include <gtest/gtest.h>

#include <thread>

#include "SessionServiceDoubles.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/CallFrameworkFixture.h"
#include "session/Credentials.h"
#include "session/User.h"

namespace {

using ZEV::ILoginController;
using ZEV::IPreferences;
using ZEV::Session;
using ZEVTest::ServiceLog;
using ZEVTest::TestServiceFactory;
using ZEVTest::TestUIController;

// The tests build a Session over a recording service factory and UI controller, then check the
// session's state and the order of the entries in one shared log. SetUp stores the server's
// address in the preferences before Build, because the session reads it from there. SignIn turns
// the main loop until the log shows one more successful sign-in. Tests that care about later
// entries only remember the log's size as a mark and read on from it with EntriesFrom. TearDown
// shuts the session down before releasing what it was built from, then deletes the preferences so
// that no setting reaches the next test.
class SessionTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const std::string base = server_->BaseUrl();
    Preferences()->SetSetting(Session::kWsServerBaseKey, std::wstring(base.begin(), base.end()));
  }

  void TearDown() override {
    // A test that failed before Build has no session. The table tests shut their sessions down
    // themselves, so the last one gets a second Shutdown here and has to bear it.
    if (session) {
      session->Shutdown();
    }
    session.reset();
    factory.reset();
    ui.reset();
    // The list also holds keys the session writes itself: SetWorkspaceInfo stores the coalesce
    // level and the workspace ID.
    for (const wchar_t* key :
         {Session::kWsServerBaseKey, Session::kSyncIntervalKey, Session::kSyncIntervalMaxKey,
          ZEV::Debug::kLWVSetup, ZEV::COALESCELEVEL, ZEV::WS::kWsWorkspaceID, ZEV::kUsernameKey,
          ZEV::kAccessIdKey, ZEV::Credentials::kRememberKey}) {
      Preferences()->DeleteSetting(key);
    }
    CallFrameworkFixture::TearDown();
  }

  static boost::shared_ptr<IPreferences> Preferences() { return IPreferences::Instance(); }

  // The log is not emptied here, so counts run on over several builds in one test. A test that
  // builds again first shuts the old session down, since this merely replaces the pointers.
  void Build(bool contextLWVSetup = false) {
    factory.reset(new TestServiceFactory(log, contextLWVSetup));
    ui.reset(new TestUIController(log));
    session = Session::CreateInstance(ui, factory);
  }

  // Signs in through the session's own login controller and waits for LoginSuccessful.
  void SignIn() {
    session->GetCredentials()->SetUsernameAndPassword(L"ada@example.com", L"correct horse");
    // Counted before the request, so that an earlier sign-in in the same test does not end the
    // wait: with one entry already logged, the loop runs until there are two.
    const int before = log.Count("ui:signin 1");
    // The callback is empty because the wait goes by the log. In the expected sequences "ui:signin
    // 1" comes after "populator:start" or "controller:start", so those are logged too once the
    // wait ends.
    session->GetConcreteLoginController()->RequestLoginWithCallback(
        false, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
        boost::function<void(ILoginController::LoginStatus)>());
    RunMainLoopUntil([&] { return log.Count("ui:signin 1") > before; });
  }

  // GET /workspace with the session's token, on a thread other than the main one (a sign-in
  // may run meanwhile); true when the server answered it.
  bool WorkspaceCallSucceeds() {
    bool succeeded = false;
    std::thread caller([&] {
      try {
        session->GetCallManager()
            ->CreateCall(
                ZEV::ServerCallManager::kWorkspaceAPI, ZEV::ServerCallManager::kGET,
                ZEV::ZOAPI::GetMethodString(ZEV::ZOAPI::kGetCreateWorkspace),
                ZEV::ZOAPI::GetAPIPathString(ZEV::ZOAPI::kGET, ZEV::ZOAPI::kGetCreateWorkspace),
                nullptr, nullptr)
            ->ExecuteSynchronousCall();
        // Reached only if nothing was thrown. The handler below turns a failed call into false; an
        // exception leaving the thread's function would end the process.
        succeeded = true;
      } catch (const std::exception&) {
      }
    });
    // The join makes the plain bool readable here without a lock. It also blocks the main thread,
    // so the main loop does not turn during the call.
    caller.join();
    return succeeded;
  }

  // Copies the log once, so both iterators belong to the same vector. A first equal to the log's
  // size gives an empty result; a larger one would be an invalid range.
  std::vector<std::string> EntriesFrom(std::size_t first) {
    const std::vector<std::string> all = log.Entries();
    return std::vector<std::string>(all.begin() + static_cast<long>(first), all.end());
  }

  // Declared first and therefore destroyed last, after the factory and the UI controller that were
  // built with it.
  ServiceLog log;
  boost::shared_ptr<TestServiceFactory> factory;
  boost::shared_ptr<TestUIController> ui;
  boost::shared_ptr<Session> session;
};

TEST_F(SessionTest, BuildsItsServicesInOrderWithoutTalkingToTheServer) {
  Build();
  // The whole log is compared, so an additional service or a changed order fails as well. The
  // context comes before the controller and the populator, whose entries name it, and a listener
  // is made before it is added.
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{
                               "options calls +calls +credentials +saml +user",
                               "context +options +login",
                               "server log listener",
                               "controller +context",
                               "controller:add server log",
                               "statistics listener",
                               "controller:add statistics",
                               "populator +context +session callback",
                           }));
  // Number 0 means that no sign-in has taken place; the first one gives number 1.
  EXPECT_EQ(0, session->GetConcreteLoginController()->GetTokenNumber());
  EXPECT_FALSE(session->IsLoggedIn());
  EXPECT_FALSE(session->GetAuthtoken());
  const std::wstring base = session->WSServerBase();
  EXPECT_EQ(server_->BaseUrl(), std::string(base.begin(), base.end()));
  EXPECT_EQ(L"Session service", session->Service());
  EXPECT_FALSE(session->GetSyncController()->IsRunning());
  EXPECT_TRUE(session->IsSyncStopped()) << "the synchronisation thread does not run yet";
}

TEST_F(SessionTest, RetryIntervalSettingsReachTheContext) {
  struct Case {
    const wchar_t* interval;
    const wchar_t* maximum;
    std::uint64_t expectedDefault;  // 0: not set
    std::uint64_t expectedMax;
  };
  // The default is handled before the maximum: with "5000" and "later" it is already set when the
  // second text fails to parse, so 5000 stays. An empty text is no failure and leaves the other
  // setting alone, as "" with "700000" shows.
  const Case cases[] = {
      {L"", L"", 0, 0},
      {L"5000", L"", 5000, 0},
      {L"", L"700000", 0, 700000},
      {L"5000", L"900000", 5000, 900000},
      // One guard for both: a default that is no number stops the maximum too.
      {L"soon", L"900000", 0, 0},
      {L"5000", L"later", 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interval '" << c.interval << "' max '" << c.maximum << "'");
    Preferences()->SetSetting(Session::kSyncIntervalKey, c.interval);
    Preferences()->SetSetting(Session::kSyncIntervalMaxKey, c.maximum);
    // Both settings have to be stored before this, as they are read while the session is built.
    // The new factory keeps the values of the previous row out of the checks.
    Build();
    EXPECT_EQ(c.expectedDefault, factory->context->defaultRetry.load());
    EXPECT_EQ(c.expectedMax, factory->context->maxRetry.load());
    // The number of sets tells "left alone" from "set to 0", which the value by itself would not
    // show.
    EXPECT_EQ(c.expectedDefault != 0 ? 1 : 0, factory->context->defaultRetrySets.load());
    session->Shutdown();
  }
}

TEST_F(SessionTest, TheWorkspaceViewFlagIsDecidedAtStart) {
  struct Case {
    bool preference;
    bool contextSetUp;
    bool storedCredentials;
    bool expected;
  };
  // One source is enough to set the flag: the rows have none of the three, then each one alone,
  // then all together.
  const Case cases[] = {
      {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
      {false, false, true, true},   {true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preference " << c.preference << " context "
                                    << c.contextSetUp << " credentials " << c.storedCredentials);
    Preferences()->SetSetting(ZEV::Debug::kLWVSetup, c.preference);
    // On in every row, so that the rows differ only in the three columns.
    Preferences()->SetSetting(ZEV::Credentials::kRememberKey, true);
    const boost::shared_ptr<ZEV::Credentials> stored = ZEV::Credentials::CreateInstance();
    // A row without credentials saves an empty pair instead of skipping the save, so the stored
    // state does not depend on what was saved before.
    stored->SetUsernameAndPassword(c.storedCredentials ? L"ada@example.com" : L"",
                                   c.storedCredentials ? L"correct horse" : L"");
    stored->SaveUsernameAndPassword();
    Build(c.contextSetUp);
    // Checked without a sign-in: the flag already has its value when Build returns.
    EXPECT_EQ(c.expected, session->IsLWVSetup());
    session->Shutdown();
  }
}

TEST_F(SessionTest, FirstLoginPopulatesTheViewAndTheNextStartsSynchronisation) {
  Build();
  ASSERT_FALSE(session->IsLWVSetup());
  std::size_t mark = log.Entries().size();
  SignIn();
  EXPECT_TRUE(session->IsLoggedIn());
  // With the flag clear, the sign-in starts the populator and not the sync controller.
  EXPECT_EQ(EntriesFrom(mark), (std::vector<std::string>{"populator:start", "ui:signin 1"}));
  ASSERT_TRUE(session->GetAuthtoken());
  EXPECT_EQ(1, session->GetAuthtoken()->TokenNumber());

  // A connection error leaves the flag clear: the next login populates again.
  factory->populator->callback->OnLWVSetupConnectionError();
  EXPECT_FALSE(session->IsLWVSetup());
  factory->populator->callback->OnLWVSetupComplete();
  EXPECT_TRUE(session->IsLWVSetup());
  // The sign-in's two entries lie at mark and mark + 1, so the callbacks' entries begin at mark +
  // 2.
  EXPECT_EQ(EntriesFrom(mark + 2),
            (std::vector<std::string>{"ui:lwv connection error", "ui:lwv complete"}));

  mark = log.Entries().size();
  // Stop ends the login state but not the session, which can sign in again without a new Build.
  session->Stop();
  EXPECT_FALSE(session->IsLoggedIn());
  EXPECT_FALSE(session->GetAuthtoken());
  EXPECT_FALSE(session->GetOptions()->IsRunning());
  SignIn();
  EXPECT_TRUE(session->GetOptions()->IsRunning()) << "the option refresh runs again";
  // The first three entries come from Stop, the last two from the sign-in. Stop reaches the sync
  // controller even though it was never started here.
  EXPECT_EQ(EntriesFrom(mark),
            (std::vector<std::string>{"controller:stop", "populator:stop", "ui:signin 2",
                                      "controller:start", "ui:signin 1"}));
  EXPECT_FALSE(session->IsSyncStopped());

  // A running controller is not started again.
  session->StartSyncController();
  // Counted over the whole log: the one start is the second sign-in's.
  EXPECT_EQ(1, log.Count("controller:start"));
}

TEST_F(SessionTest, StoredCredentialsStartSynchronisationAtTheFirstLogin) {
  Preferences()->SetSetting(ZEV::Credentials::kRememberKey, true);
  const boost::shared_ptr<ZEV::Credentials> stored = ZEV::Credentials::CreateInstance();
  stored->SetUsernameAndPassword(L"ada@example.com", L"correct horse");
  // Saved before Build, because the session looks for stored credentials while it is being built.
  stored->SaveUsernameAndPassword();
  Build();
  // An assertion, since with the flag clear the sign-in would take the populator's way and the
  // counts below would be about another case.
  ASSERT_TRUE(session->IsLWVSetup());
  SignIn();
  EXPECT_EQ(1, log.Count("controller:start"));
  EXPECT_EQ(0, log.Count("populator:start"));
}

TEST_F(SessionTest, StartSyncOnLoginOffSignsInWithoutSynchronising) {
  // With the flag set a sign-in would normally start the controller, so its absence below is due
  // to SetStartSyncOnLogin alone.
  Preferences()->SetSetting(ZEV::Debug::kLWVSetup, true);
  Build();
  session->SetStartSyncOnLogin(false);
  SignIn();
  EXPECT_TRUE(session->IsLoggedIn());
  EXPECT_EQ(0, log.Count("controller:start"));
  EXPECT_EQ(0, log.Count("populator:start"));
  EXPECT_EQ(1, log.Count("ui:signin 1"));
}

TEST_F(SessionTest, GeneralPopulationErrorLetsTheNextLoginSynchronise) {
  Build();
  // Called directly, without a sign-in. Unlike a connection error, this error sets the flag, so
  // the next login goes to synchronisation and the population is not repeated.
  factory->populator->callback->OnLWVSetupError();
  EXPECT_TRUE(session->IsLWVSetup());
  EXPECT_EQ(1, log.Count("ui:lwv error"));
}

TEST_F(SessionTest, CallsKeepWorkingAfterStopAndRestart) {
  Preferences()->SetSetting(ZEV::Debug::kLWVSetup, true);
  Build();
  SignIn();
  ASSERT_TRUE(WorkspaceCallSucceeds());

  // The restart finds the controller's token newer than 0: signed in again at once, with the
  // controller's token handed back to the session and no window and no new sign-in.
  const std::size_t mark = log.Entries().size();
  session->RestartSession();
  // The main loop is not turned after RestartSession, so stopping and signing in again are both
  // done when it returns.
  EXPECT_EQ(EntriesFrom(mark),
            (std::vector<std::string>{"controller:stop", "populator:stop", "ui:signin 2",
                                      "controller:start", "ui:signin 1"}));
  EXPECT_TRUE(session->IsLoggedIn());
  const auto token = session->GetAuthtoken();
  ASSERT_TRUE(token) << "the session holds a token again";
  // Still number 1: the session received the token it had before the restart, not a new one.
  EXPECT_EQ(1, token->TokenNumber());
  EXPECT_TRUE(WorkspaceCallSucceeds());
  EXPECT_EQ(1, session->GetConcreteLoginController()->GetTokenNumber()) << "no new sign-in";
  EXPECT_EQ(0, log.Count("ui:login window"));

  // A plain stop drops the session's copy only; the next call gets the controller's token.
  session->Stop();
  // Makes sure that the session itself has no token left, so the call below has to get one from
  // the controller.
  ASSERT_FALSE(session->GetAuthtoken());
  EXPECT_TRUE(WorkspaceCallSucceeds());
  EXPECT_EQ(1, session->GetConcreteLoginController()->GetTokenNumber());
}

TEST_F(SessionTest, TokensAreHandedOutAsCopies) {
  Build();
  EXPECT_FALSE(session->GetAuthtoken());
  // A null token is refused with an exception; emptying the session's token is the task of
  // ClearAuthToken.
  EXPECT_THROW(session->SetAuthToken(nullptr), std::invalid_argument);
  session->SetAuthToken(boost::shared_ptr<ZEV::AuthtokenData>(
      new ZEV::AuthtokenData(L"first", ZEV::AuthtokenData::kLoginController, 1)));
  const auto held = session->GetAuthtoken();
  session->SetAuthToken(boost::shared_ptr<ZEV::AuthtokenData>(
      new ZEV::AuthtokenData(L"second", ZEV::AuthtokenData::kLoginController, 2)));
  // The token is replaced and then cleared, so one check of the held copy covers both: it still
  // reads "first" with number 1.
  session->ClearAuthToken();
  EXPECT_EQ(L"first", held->Authtoken());
  EXPECT_EQ(1, held->TokenNumber());
  EXPECT_FALSE(session->GetAuthtoken());
}

TEST_F(SessionTest, WorkspaceInformationWritesThePreferencesAndTheRetryInterval) {
  Build();
  struct Case {
    const wchar_t* usage;
    const wchar_t* quota;
    unsigned long interval;
    const wchar_t* coalesce;
    std::uint64_t retry;
  };
  // The level is Y while usage is below quota (99 of 100) and N from equality on (100 and 101 of
  // 100). The interval becomes the retry interval, but not below the minimum: 60000 passes
  // unchanged, while 0 and 1 give kMinimumRetryIntervalMs. The quota 5368709120 does not fit into
  // 32 bits, so the texts need a wider number type.
  const Case cases[] = {
      {L"99", L"100", 180000, ZEV::COALESCELEVEL_Y, 180000},
      {L"100", L"100", 60000, ZEV::COALESCELEVEL_N, 60000},
      {L"101", L"100", 120000, ZEV::COALESCELEVEL_N, 120000},
      {L"0", L"5368709120", 0, ZEV::COALESCELEVEL_Y, Session::kMinimumRetryIntervalMs},
      {L"0", L"1", 1, ZEV::COALESCELEVEL_Y, Session::kMinimumRetryIntervalMs},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage << " quota " << c.quota);
    ZEV::WorkspaceInformation info;
    // Gives the IDs 1001 to 1005. The last one is what the preference still holds in the final
    // check below.
    info.SetWorkspaceID(L"100" + std::to_wstring(++n));
    info.SetCurrentUsage(c.usage);
    info.SetStorageQuota(c.quota);
    info.SetSyncInterval(c.interval);
    session->SetWorkspaceInfo(info);
    EXPECT_EQ(c.coalesce, Preferences()->GetStringSetting(ZEV::COALESCELEVEL, L""));
    EXPECT_EQ(info.GetWorkspaceID(), Preferences()->GetStringSetting(ZEV::WS::kWsWorkspaceID, L""));
    EXPECT_EQ(info.GetWorkspaceID(), session->GetUser()->GetWorkspaceId());
    EXPECT_EQ(c.retry, factory->context->defaultRetry.load());
    EXPECT_EQ(info.GetCurrentUsage(), session->GetworkspaceInfo().GetCurrentUsage());
  }

  // A quota that is no number: the record is kept, nothing else changes.
  ZEV::WorkspaceInformation broken;
  broken.SetWorkspaceID(L"2002");
  broken.SetStorageQuota(L"lots");
  EXPECT_THROW(session->SetWorkspaceInfo(broken), std::invalid_argument);
  // The record is stored before the numbers are parsed, so it already has the new ID when the
  // exception leaves the call, while the preference keeps 1005 from the last row.
  EXPECT_EQ(L"2002", session->GetworkspaceInfo().GetWorkspaceID());
  EXPECT_EQ(L"1005", Preferences()->GetStringSetting(ZEV::WS::kWsWorkspaceID, L""));
}

}  // namespace
