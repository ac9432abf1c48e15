// ctest-label: component
// The update prompt in a running agent: the update agent checks the reference server, the
// listener opens the prompt through the UI controller, and the user's answer decides what
// happens to the agent. The window is the real one (offscreen); the installation is a user
// installation in a temporary folder, with the new program's start recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

#include "RefServer.h"
#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/QtMainLoop.h"
#include "agent/UIController.h"
#include "agent/UpdateNotificationListener.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/tray/StatusArea.h"
#include "agent/tray/StatusItem.h"
#include "agent/update/LinuxAutoUpdateAgent.h"
#include "agent/update/TestArchive.h"
#include "agent/update/TestSigningKey.h"
#include "foundation/AppManagerBase.h"
#include "foundation/IConfiguration.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "serverapi/RetryController.h"
#include "session/Credentials.h"
#include "session/Session.h"
#include "session/SessionServiceDoubles.h"
#include "support/FileContents.h"
#include "support/TempHome.h"
#include "windows/autoupdate/AutoUpdateWindowController.h"

namespace {

namespace fs = std::filesystem;
using ZEV::AutoUpdateWindowController;

// Records whether the application was asked to quit: the agent's Exit.
class QuitWatcher : public QObject {
 public:
  // An event filter on the application object sees the events of every object in the main thread,
  // so the test on `watched` picks out the Quit event sent to the application itself. Returning
  // false lets events travel on, so watching does not change how the application reacts to them.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
      quitAsked = true;
    }
    return false;
  }
  bool quitAsked = false;
};

// Runs the action inside the application's event loop, where a click runs; true when it
// asked the application to quit.
bool EndsTheAgent(const std::function<void()>& action) {
  // A fresh watcher for each call, so a quit seen in an earlier run cannot count for this one.
  QuitWatcher watcher;
  QCoreApplication::instance()->installEventFilter(&watcher);
  // The zero timer does not fire until exec() turns the loop, which puts the action inside it.
  // Capturing the action by reference works because exec() does not return before the lambda has
  // run.
  QTimer::singleShot(0, [&action] {
    action();
    // Ends the loop when the action did not quit, since exec() would otherwise go on running.
    // exit() sends no Quit event, so this line cannot make the result true.
    QCoreApplication::exit(0);
  });
  QApplication::exec();
  QCoreApplication::instance()->removeEventFilter(&watcher);
  return watcher.quitAsked;
}

// Turns the event loop until the condition holds; false when it did not within a limit that
// only ends a test that would otherwise hang.
bool RunUntil(const std::function<bool()>& condition) {
  // The steady clock is not moved by changes to the system time, so the limit stays 60 seconds.
  // The condition is tested before the deadline, and one that already holds returns true without
  // turning the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // Handles pending events for about 50 ms at most before the condition and the deadline are
    // looked at again, so a steady stream of events cannot hold the loop past its limit.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// One server, signing key and agent serve all tests of this fixture through the static members, so
// the session state and the last offer carry over from one test to the next. The installation
// folder, its environment and the recorded program starts belong to a single test.
class AutoUpdatePromptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ZEVTest::TestApplication();
    // As in the agent: the tray keeps it alive when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    ZEV::IMainLoop::Install(boost::make_shared<ZEV::QtMainLoop>());
    ZEVRef::RefServerOptions options;
    // This account has to match the credentials saved further down, or the sign-in at the end of
    // the set-up is refused.
    options.users = {{"ada@example.com", "correct horse"}};
    server_ = new ZEVRef::RefServer(options);
    server_->Start();
    // The server address, the retry waits and the saved credentials are all stored before
    // StartApplication(), so the agent's first sign-in already finds them.
    const auto preferences = ZEV::IPreferences::Instance();
    preferences->SetSetting(ZEV::Session::kWsServerBaseKey, ZEV::UTF8ToWide(server_->BaseUrl()));
    preferences->SetSetting(ZEV::RetryController::kRetryWaitsKey, L"1,1,1");
    preferences->SetSetting(ZEV::Credentials::kRememberKey, true);
    const auto credentials = ZEV::Credentials::CreateInstance();
    credentials->SetUsernameAndPassword(L"ada@example.com", L"correct horse");
    credentials->SaveUsernameAndPassword();

    // The key pair joins both ends of an update: Offer() signs archives with it, and the factory
    // below gives its public half to the update agent.
    key_ = new ZEVTest::TestSigningKey;
    ZEV::UIController::Parts parts;
    parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
    parts.serviceFactory = boost::make_shared<ZEVTest::TestServiceFactory>(log_, false);
    // Plugging in the real window class is what lets Window() cast the controller's update window
    // to AutoUpdateWindowController.
    parts.updateWindowFactory = &AutoUpdateWindowController::Create;
    // The agent is created as version 1.0, so the versions offered below, 2.0 to 2.4, are newer.
    // The lambda needs no capture for the key because `key_` is static.
    parts.updateAgentFactory = [](boost::shared_ptr<ZEV::Session> session) {
      return boost::shared_ptr<ZEV::IAutoUpdateAgent>(
          new ZEV::LinuxAutoUpdateAgent(session, L"1.0", key_->PublicPem()));
    };
    bootstrapper_ = new ZEV::Bootstrapper(parts);
    delegate_ = new ZEV::ZEVLinuxAppDelegate(*bootstrapper_, parts.alerts);
    // Every EndsTheAgent ends a run of the event loop; the agent's termination must not
    // follow, so that the next case finds it running.
    QObject::disconnect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, delegate_,
                        nullptr);
    bootstrapper_->StartApplication();
    ZEV::UIController::Managed()->Start();
    // The sign-in finishes while the event loop turns, so the set-up waits for it here. The tests
    // rely on a signed-in user from their first line.
    ASSERT_TRUE(RunUntil([] { return Session()->IsLoggedIn(); })) << "the background sign-in";
  }

  static void TearDownTestSuite() {
    // The agent goes down before the server, so that it is not left talking to a server that has
    // stopped.
    Ui()->Stop();
    bootstrapper_->ShutdownApplication();
    server_->Stop();
  }

  void SetUp() override {
    // A prompt left over from an earlier test would satisfy WaitForPrompt() at once and be taken
    // for the new one.
    ASSERT_FALSE(Ui()->GetUpdateWindow());
    // The test program itself is no user installation.
    ZEV::UpdateInstaller::Environment environment;
    environment.program = "/proc/self/exe";
    // The folder is named here but not created: MakeUserInstallation() builds it, and the
    // packaged-copy test checks that it stays absent.
    environment.root = installations_.Path() + "/tarnwick-app";
    // Records the command line and reports success without starting a process. It writes into this
    // fixture object while the agent outlives it, so each test has to give the agent its own
    // environment before an install can run.
    environment.spawn = [this](const std::vector<std::string>& argv) {
      spawned_.push_back(argv);
      return true;
    };
    // Kept so that MakeUserInstallation() can change the program path alone and pass on the same
    // root and spawn function.
    environment_ = environment;
    Agent().SetInstallEnvironment(environment_);
  }

  void TearDown() override {
    // Some tests end with a prompt open to show that it came back, and a failed one may stop
    // early. Closing it here gives the next SetUp the empty state it asserts.
    if (AutoUpdateWindowController* window = Window()) {
      window->windowShouldClose();
      window->hide();
    }
  }

  static boost::shared_ptr<ZEV::UIController> Ui() { return ZEV::UIController::Instance(); }
  static boost::shared_ptr<ZEV::Session> Session() { return Ui()->GetSession(); }
  // A cast to a reference throws std::bad_cast for another agent type, so a wrong set-up shows up
  // at once instead of as a null pointer later.
  static ZEV::LinuxAutoUpdateAgent& Agent() {
    return dynamic_cast<ZEV::LinuxAutoUpdateAgent&>(*Ui()->GetUpdateAgent());
  }
  // Gives null both when no prompt is open and when the window is of another class. The pointer is
  // borrowed from the controller and is not meant to outlast the prompt.
  static AutoUpdateWindowController* Window() {
    return dynamic_cast<AutoUpdateWindowController*>(Ui()->GetUpdateWindow().get());
  }
  // Looks through the application's top-level widgets instead of asking the controller, so a
  // second prompt the controller does not know about would be counted too.
  static int VisiblePrompts() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      shown += qobject_cast<AutoUpdateWindowController*>(widget) && widget->isVisible() ? 1 : 0;
    }
    return shown;
  }

  // The server offers `version` with a signed archive holding a program.
  static void Offer(const std::string& version, bool mandatory) {
    ZEVRef::UpdateArchive archive;
    archive.name = "tarnwick-linux-" + version + ".tar";
    // The program's content carries its version, so a test can read the installed file back and
    // tell which archive it came from: offering 2.2 yields "version 2.2".
    archive.content = ZEVTest::MakeTar({ZEVTest::File("bin/tarnwick", "version " + version, 0755),
                                        ZEVTest::File("VERSION", version + "\n")});
    // The signature covers these exact bytes, so the content must be final before it is signed.
    archive.signature = key_->Sign(archive.content);
    // The archive is put in place before the manifest that points to it, so a check running in
    // between does not read a manifest whose download is still missing.
    server_->SetUpdateArchive(archive);
    ZEVRef::UpdateManifest manifest;
    manifest.newestVersion = version;
    manifest.forceUpdate = mandatory;
    manifest.description = "Version " + version + " syncs large folders faster.";
    manifest.whatsNewUrl = "https://tarnwick.invalid/whatsnew";
    // The address is built from the archive's name, which keeps the two in step: version 2.0 gives
    // /updates/tarnwick-linux-2.0.tar under the server's base address.
    manifest.downloadUrl = server_->BaseUrl() + "/updates/" + archive.name;
    server_->SetUpdateManifest(manifest);
  }

  // The update thread's next check: a restarted agent checks at once.
  static void CheckNow() {
    // Offer() has to come first, because the check reads what the server holds at that moment. The
    // result arrives later through the event loop, so callers wait with WaitForPrompt() or
    // RunUntil().
    Agent().Stop();
    Agent().Start();
  }
  static AutoUpdateWindowController* WaitForPrompt() {
    // EXPECT is used because a function that returns a value cannot contain ASSERT. After a
    // timeout the result is null, so callers assert on it before using the window.
    EXPECT_TRUE(RunUntil([] { return Window() != nullptr; })) << "no prompt";
    return Window();
  }
  void MakeUserInstallation() {
    // Builds a version folder, 1.0, and a link named `current` that selects it. The program path
    // runs through the link, so an update can switch versions without changing that path.
    const std::string root = environment_.root;
    fs::create_directories(root + "/1.0/bin");
    ZEVTest::WriteFile(root + "/1.0/bin/tarnwick", "version 1.0");
    // The link target is relative, so reading the link gives the bare version name, "1.0" here,
    // which is what the tests compare.
    fs::create_symlink("1.0", root + "/current");
    environment_.program = root + "/current/bin/tarnwick";
    // Replaces the environment from SetUp, whose program was the test binary outside the
    // installation root.
    Agent().SetInstallEnvironment(environment_);
  }

  static ZEVTest::ServiceLog log_;
  static ZEVRef::RefServer* server_;
  static ZEVTest::TestSigningKey* key_;
  static ZEV::Bootstrapper* bootstrapper_;
  static ZEV::ZEVLinuxAppDelegate* delegate_;
  ZEVTest::TempDir installations_;
  ZEV::UpdateInstaller::Environment environment_;
  // One argument list for each program start the installer asked for; empty means that it asked
  // for none.
  std::vector<std::vector<std::string>> spawned_;
};

ZEVTest::ServiceLog AutoUpdatePromptTest::log_;
ZEVRef::RefServer* AutoUpdatePromptTest::server_ = nullptr;
ZEVTest::TestSigningKey* AutoUpdatePromptTest::key_ = nullptr;
ZEV::Bootstrapper* AutoUpdatePromptTest::bootstrapper_ = nullptr;
ZEV::ZEVLinuxAppDelegate* AutoUpdatePromptTest::delegate_ = nullptr;

TEST_F(AutoUpdatePromptTest, OptionalUpdateCanBePutOffOnePromptAtATimeAndComesBack) {
  Offer("2.0", false);
  CheckNow();
  AutoUpdateWindowController* window = WaitForPrompt();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMandatory());
  EXPECT_EQ("An update of Tarnwick Desktop App is available.",
            window->headerLabel()->text().toStdString());
  EXPECT_EQ("Version 2.0 syncs large folders faster.",
            window->messageView()->toPlainText().toStdString());
  EXPECT_EQ("Remind Me Later", window->quitLaterButton()->text().toStdString());
  QPushButton* link = window->helpReleaseNotesButton();
  EXPECT_EQ("Why should I update?", link->text().toStdString());
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(QColor(0, 0, 238), link->palette().color(QPalette::ButtonText));
  EXPECT_TRUE(Session()->IsLoggedIn()) << "an optional update leaves the user signed in";

  // The next check's news while the prompt is open opens no second one.
  const boost::shared_ptr<ZEV::IAutoUpdateWindow> first = Ui()->GetUpdateWindow();
  // A second listener with its own status area delivers the news directly, so the open prompt has
  // to be found through the shared UI controller and not through anything the first listener
  // remembers.
  ZEV::UpdateNotificationListener(boost::make_shared<ZEV::StatusArea>()).OnUpdateAvailable(false);
  // `first` is a shared pointer and keeps the window alive, so equal pointers mean the same window
  // and not a new one at a reused address.
  EXPECT_EQ(first, Ui()->GetUpdateWindow());
  EXPECT_EQ(1, VisiblePrompts());

  EXPECT_FALSE(EndsTheAgent([&] { window->quitLaterButton()->click(); }));
  EXPECT_FALSE(Ui()->GetUpdateWindow());
  EXPECT_EQ(0, VisiblePrompts());
  EXPECT_TRUE(Session()->IsLoggedIn());

  // The server still offers 2.0, so this shows that putting an update off does not silence that
  // version.
  CheckNow();
  EXPECT_TRUE(WaitForPrompt()) << "the prompt comes back after the next check";
}

TEST_F(AutoUpdatePromptTest, FailedOptionalInstallKeepsTheAgentAndTheNextCheckPromptsAgain) {
  MakeUserInstallation();
  Offer("2.1", false);
  CheckNow();
  AutoUpdateWindowController* window = WaitForPrompt();
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->installButton()->isHidden());
  EXPECT_TRUE(window->installRouteLabel()->isHidden());

  // The downloaded archive is gone by the time the user installs it.
  fs::remove_all(ZEV::WideToUTF8(
      ZEV::AppManager()->GetConfiguration()->GetApplicationUpdatesFolderspec()));
  // With the archive gone the install fails, and the agent must neither quit nor start a program.
  // The link still reading 1.0 shows that the installation was not left half switched.
  EXPECT_FALSE(EndsTheAgent([&] { window->installButton()->click(); }));
  EXPECT_TRUE(spawned_.empty());
  EXPECT_EQ("1.0", fs::read_symlink(environment_.root + "/current").string());
  EXPECT_FALSE(Ui()->GetUpdateWindow()) << "the hidden prompt does not count as open";
  EXPECT_EQ(0, VisiblePrompts());
  EXPECT_TRUE(Session()->IsLoggedIn());

  CheckNow();
  EXPECT_TRUE(WaitForPrompt());
}

// A copy the agent cannot update itself is not offered an install that would do nothing: the
// prompt says where the update comes from.
TEST_F(AutoUpdatePromptTest, APackagedCopyIsToldWhereTheUpdateComesFrom) {
  // The test program runs from a build folder: it is updated through its package.
  Offer("2.1", false);
  CheckNow();
  AutoUpdateWindowController* window = WaitForPrompt();
  ASSERT_TRUE(window);

  EXPECT_TRUE(window->installButton()->isHidden());
  EXPECT_FALSE(window->installRouteLabel()->isHidden());
  // A fragment of the text is matched, so the rest of the sentence can be reworded without
  // breaking the test.
  EXPECT_NE(std::string::npos,
            window->installRouteLabel()->text().toStdString().find("package manager"));
  EXPECT_EQ("Remind Me Later", window->quitLaterButton()->text().toStdString());
  EXPECT_FALSE(EndsTheAgent([&] { window->quitLaterButton()->click(); }));
  EXPECT_TRUE(spawned_.empty());
  EXPECT_FALSE(fs::exists(environment_.root)) << "nothing is written for a packaged copy";
}

TEST_F(AutoUpdatePromptTest, InstallSwitchesTheUserInstallationAndEndsTheAgent) {
  MakeUserInstallation();
  Offer("2.2", false);
  CheckNow();
  AutoUpdateWindowController* window = WaitForPrompt();
  ASSERT_TRUE(window);

  EXPECT_TRUE(EndsTheAgent([&] { window->installButton()->click(); }));
  // The recorded command holds the resolved path of the root, which differs from
  // `environment_.root` when the temporary folder is itself reached through a link. `current` is
  // appended afterwards, so it stays unresolved in the expected command.
  const std::string root = fs::canonical(environment_.root).string();
  EXPECT_EQ("2.2", fs::read_symlink(root + "/current").string());
  EXPECT_EQ("version 2.2", ZEVTest::ReadFile(root + "/current/bin/tarnwick"));
  const std::vector<std::vector<std::string>> expected = {
      {root + "/current/bin/tarnwick", "--relaunch"}};
  // Comparing the whole list also fails when the new program is started twice or with further
  // arguments.
  EXPECT_EQ(expected, spawned_);
  EXPECT_FALSE(Ui()->GetUpdateWindow());
}

// Last in this program: a mandatory update keeps sign-ins off until the agent ends.
TEST_F(AutoUpdatePromptTest, MandatoryUpdateSignsOutAndRefusingItEndsTheAgent) {
  // An optional prompt comes first, so that the mandatory offer below meets a window that is
  // already open.
  Offer("2.3", false);
  CheckNow();
  AutoUpdateWindowController* optional = WaitForPrompt();
  ASSERT_TRUE(optional);
  ASSERT_TRUE(Session()->IsLoggedIn());

  // Made mandatory while the optional prompt is open: the user is signed out all the same.
  Offer("2.4", true);
  CheckNow();
  EXPECT_TRUE(RunUntil([] { return !Session()->IsLoggedIn(); }));
  // The mandatory news signs the user out but reuses the open prompt, which keeps its optional
  // meaning: its later button closes it without ending the agent.
  EXPECT_EQ(optional, Window());
  EXPECT_EQ(1, VisiblePrompts());
  EXPECT_FALSE(EndsTheAgent([&] { optional->quitLaterButton()->click(); }))
      << "that prompt was opened for an optional update";

  struct WayOut {
    const char* name;
    std::function<void(AutoUpdateWindowController&)> take;
  };
  const WayOut waysOut[] = {
      {"Quit", [](AutoUpdateWindowController& w) { w.quitLaterButton()->click(); }},
      {"the close box", [](AutoUpdateWindowController& w) { w.close(); }},
      {"Escape", [](AutoUpdateWindowController& w) { w.reject(); }},
  };
  // The mandatory offer of 2.4 stays on the server, so a new check brings a new prompt for each
  // way out. The agent survives the earlier passes because the suite set-up cut the link from
  // aboutToQuit to the delegate.
  for (const WayOut& way : waysOut) {
    SCOPED_TRACE(way.name);
    CheckNow();
    AutoUpdateWindowController* window = WaitForPrompt();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isMandatory());
    EXPECT_EQ("A mandatory update of Tarnwick Desktop App is available.",
              window->headerLabel()->text().toStdString());
    EXPECT_EQ("Quit", window->quitLaterButton()->text().toStdString());
    EXPECT_FALSE(Session()->IsLoggedIn());
    EXPECT_FALSE(delegate_->GetStatusItem().Menus().signInItem->isEnabled())
        << "sign-ins stay off";

    EXPECT_TRUE(EndsTheAgent([&] { way.take(*window); }));
    EXPECT_FALSE(Ui()->GetUpdateWindow());
    EXPECT_EQ(0, VisiblePrompts());
  }
}

TEST(AutoUpdateWindow, OffersTheInstallOnlyWhereThisCopyInstallsIt) {
  ZEVTest::TestApplication();
  struct Case {
    ZEV::UpdateInstallRoute route;
    const char* says;  // nullptr: the install button instead
  };
  const Case cases[] = {
      {ZEV::UpdateInstallRoute::kByThisAgent, nullptr},
      {ZEV::UpdateInstallRoute::kThroughItsPackage, "package manager"},
      {ZEV::UpdateInstallRoute::kNotByThisBuild, "from where you got this one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says ? c.says : "installs");
    AutoUpdateWindowController window;
    window.setInstallRoute(c.route);
    // The window is not shown in this test, so isVisible() would be false for both widgets.
    // isHidden() tells whether a widget was hidden itself. For the package route `says` is set, so
    // the left side is false and the button must be hidden.
    EXPECT_EQ(c.says == nullptr, !window.installButton()->isHidden());
    EXPECT_EQ(c.says == nullptr, window.installButton()->isDefault());
    EXPECT_EQ(c.says != nullptr, !window.installRouteLabel()->isHidden());
    if (c.says != nullptr) {
      EXPECT_NE(std::string::npos, window.installRouteLabel()->text().toStdString().find(c.says));
    }
  }
}

TEST(AutoUpdateWindow, ReleaseNotesOpenOnlyFromWebAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://tarnwick.example/whatsnew", true}, {"http://tarnwick.example/notes?v=2", true},
      {"HTTPS://tarnwick.example/", true},         {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},              {"mailto:help@tarnwick.example", false},
      {"https://", false},                         {"/whatsnew", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.opens, AutoUpdateWindowController::IsReleaseNotesLink(QString::fromUtf8(c.url)))
        << c.url;
  }
}

// Runs under xvfb-run (see the CMake file): the optional and the mandatory prompt drawn by an
// X server and saved as PNGs under the build folder.
TEST(AutoUpdateWindowScreenshot, DrawsBothPromptsOnARealDisplay) {
  ZEVTest::TestApplication();
  // The picture is taken from the screen, so the offscreen platform used by the other tests cannot
  // serve here.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
  }
  for (const bool mandatory : {false, true}) {
    AutoUpdateWindowController window;
    window.run();
    window.setHelpAndReleaseNotesLocation(L"https://tarnwick.example/whatsnew");
    window.setUpdateMessageAndManditory(
        L"Tarnwick Desktop App 2.4 syncs large folders faster and fixes the tray icon on "
        L"high-resolution screens.",
        mandatory);
    // Until the window is exposed there is nothing of it on the screen to grab. The null test
    // comes first because the native handle may not exist yet, and WaitForMoreEvents sleeps until
    // something happens instead of spinning.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // One more turn handles events still queued after the exposure, such as repaints, before the
    // picture is taken.
    QApplication::processEvents();
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    ASSERT_FALSE(shot.isNull());
    // mkpath() also succeeds when the folder already exists, so repeated runs work.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR) +
                         (mandatory ? QStringLiteral("/update-mandatory.png")
                                    : QStringLiteral("/update-optional.png"));
    ASSERT_TRUE(shot.save(path));
    std::cout << "screenshot: " << path.toStdString() << std::endl;
    window.windowShouldClose();
    window.hide();
  }
}

}  // namespace
