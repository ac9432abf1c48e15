// ctest-label: component
// The UI controller's status queries answer from its own tray listener and the preferences it
// writes, as a pass's events leave them.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include <boost/make_shared.hpp>

#include "agent/AgentTestSupport.h"
#include "agent/UIController.h"
#include "agent/syncstate/SystemTraySynchronizationListener.h"
#include "agent/syncstate/TrayFixture.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"

namespace {

using ZEVTest::FilePtr;
using ZEVTest::FolderPtr;
using ZEVTest::W;
typedef ZEV::UIController::PathList Paths;
using ZEVTest::Events;

// Lets the test put the controller's own tray listener on the fixture's broadcaster, as Start
// does with the session's.
class ObservedController : public ZEV::UIController {
 public:
  explicit ObservedController(Parts parts) : UIController(std::move(parts)) {}
  // Hands out the protected listener so that the fixture can add it to the broadcaster and later
  // remove the same object.
  boost::shared_ptr<ZEV::SystemTraySynchronizationListener> Tray() { return mTrayListener; }
};

// Everything the queries answer, compared as one value so that a row names what differs.
struct Answers {
  // The defaults are the answers of a controller that has seen no pass: the test compares a plain
  // Answers() with its first Ask(). Each expected row therefore sets only what differs from that
  // state.
  bool synchronizing = false, synchronized = true, network = true, canConnect = true;
  int connectionRetries = 0, timeoutRetries = 0;
  bool storageExceeded = false;
  Paths tooLarge, folderFileLimit, folderFolderLimit, denied, changed;
  // The tuple holds references to the members, so comparing copies no lists, but it must not
  // outlive its Answers. All twelve members have to be named here: one left out would still
  // compile and its differences would pass unnoticed.
  auto Tie() const {
    return std::tie(synchronizing, synchronized, network, canConnect, connectionRetries,
                    timeoutRetries, storageExceeded, tooLarge, folderFileLimit, folderFolderLimit,
                    denied, changed);
  }
  bool operator==(const Answers& other) const { return Tie() == other.Tie(); }
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator. It finds it by
// argument-dependent lookup, so it has to stay in the namespace of Answers.
std::ostream& operator<<(std::ostream& out, const Answers& a) {
  // Every path ends in ";", so an empty list prints as "denied{}" and one with a single path as
  // "denied{/x;}".
  auto list = [&out](const char* name, const Paths& paths) {
    out << ' ' << name << '{';
    for (const std::wstring& path : paths) out << ZEVTest::N(path) << ';';
    out << '}';
  };
  out << "syncing " << a.synchronizing << " synched " << a.synchronized << " network " << a.network
      << " connect " << a.canConnect << " retries " << a.connectionRetries << '/'
      << a.timeoutRetries << " storage " << a.storageExceeded;
  list("tooLarge", a.tooLarge);
  list("fileLimit", a.folderFileLimit);
  list("folderLimit", a.folderFolderLimit);
  list("denied", a.denied);
  list("changed", a.changed);
  return out;
}

class StatusQueriesTest : public ZEVTest::TrayFixture {
 protected:
  StatusQueriesTest() {
    ZEVTest::TestApplication();
    ZEV::UIController::Parts parts;
    parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
    controller_ = boost::make_shared<ObservedController>(parts);
    // The base fixture is built first, so its broadcaster already exists here. From now on the
    // events that a test sends reach the listener that the controller's queries read.
    broadcaster_.AddStatusListener(controller_->Tray());
  }
  ~StatusQueriesTest() override {
    // The listener has to be removed before the reset, because Tray() goes through controller_.
    // The broadcaster belongs to the base class and is destroyed only after this body.
    broadcaster_.RemoveStatusListener(controller_->Tray());
    controller_.reset();
  }

  // A pass's events, then what they posted to the main thread.
  void Pass(const ZEVTest::Events& events) {
    OnSyncThread(events);
    loop_->RunPending();
  }

  // Collects the answers through a const reference, so only const queries can be called. The
  // checks at its end run on every call, and thus after each row as well as before the first pass.
  Answers Ask() {
    const ZEV::UIController& c = *controller_;
    Answers a;
    a.synchronizing = c.IsSynchronizing();
    a.synchronized = c.IsSynchronized();
    a.network = c.IsNetworkAvailable();
    a.canConnect = c.CanConnectToZEVWorkspaces();
    a.connectionRetries = c.GetConnectionRetries();
    a.timeoutRetries = c.GetTimeoutRetries();
    a.storageExceeded = c.HasExceededAvailableStorage();
    a.tooLarge = c.GetSessionUploadFileSizeExceededErrorPaths();
    a.folderFileLimit = c.GetSessionUploadFolderFileLimitErrorPaths();
    a.folderFolderLimit = c.GetSessionUploadFolderFolderLimitErrorPaths();
    a.denied = c.GetSessionDownloadAccessDeniedFilePaths();
    a.changed = c.GetChangedFiles();
    // The yes/no forms agree with their lists.
    EXPECT_EQ(!a.tooLarge.empty(), c.HasUploadFileSizeExceededError());
    EXPECT_EQ(!a.folderFileLimit.empty(), c.HasUploadFolderFileLimitError());
    EXPECT_EQ(!a.folderFolderLimit.empty(), c.HasUploadFolderFolderLimitError());
    EXPECT_EQ(!a.denied.empty(), c.HasDownloadAccessDeniedError());
    // No row sends an event for an empty file, so these three answers stay the same throughout and
    // are checked here instead of being carried in Answers.
    EXPECT_TRUE(c.GetSessionUploadFileSizeZeroErrorPaths().empty());
    EXPECT_EQ(0, c.GetUploadFileSizeZeroCycleCount());
    EXPECT_FALSE(c.HasUploadFileSizeZeroError());
    return a;
  }

  boost::shared_ptr<ObservedController> controller_;
};

// Passes in a row on one controller; each row's answers are those after its events.
TEST_F(StatusQueriesTest, AnswersFollowThePasses) {
  MakeFolder("Docs");
  MakeFolder("Docs/Sub");
  WriteFile("Docs/a.txt", "a");
  WriteFile("Docs/b.txt", "b");
  Analyse();
  const FolderPtr docs = Folder("Docs");
  const FolderPtr sub = Folder("Docs/Sub");
  const FilePtr a = File("Docs/a.txt");
  const FilePtr b = File("Docs/b.txt");
  const std::wstring pathA = W(Abs("Docs/a.txt")), pathB = W(Abs("Docs/b.txt"));
  const std::wstring pathDocs = W(Abs("Docs"));
  const auto up = ZEV::kLocalToRemote;
  // Both refusals have status 409 and differ in the second argument. The rows expect 16151 on a
  // file upload to fill the file limit list, and 16150 on a folder creation to fill the folder
  // limit list.
  const auto tooManyFiles = ZEV::ServerException(409, 16151, L"", L"", 409, L"");
  const auto tooManyFolders = ZEV::ServerException(409, 16150, L"", L"", 409, L"");

  EXPECT_EQ(Answers(), Ask()) << "before any pass";
  EXPECT_EQ(L"", controller_->GetLastConnectedTime());
  EXPECT_FALSE(controller_->CanUserUpgradeAccount()) << "no session, no options";
  EXPECT_FALSE(controller_->GetOptions());

  // Leaves the pass open on purpose: no completion is sent, so the first row sees a synchronizing
  // controller, and the second row goes on with the same pass.
  const auto startAndDownload = [&](auto& hub) {
    hub.OnSynchronizationStart(false);
    hub.OnSynchronizationConnectedToServer();
    hub.BeforeDownloadFile(docs, a, false);
    hub.AfterDownloadFile(docs, a, false);
  };
  Answers working;
  working.synchronizing = true;
  working.changed = {pathA};

  Answers errors;
  errors.synchronized = false;  // the server's 409 refusals
  errors.tooLarge = {pathA};
  // The limit lists name the folder that is full, not the item refused: b.txt and Sub were turned
  // away, but both answers give their parent Docs.
  errors.folderFileLimit = {pathDocs};
  errors.folderFolderLimit = {pathDocs};
  errors.denied = {pathB};
  // a.txt comes from the first row. No new start was sent between the two rows, so its entry is
  // still there when b.txt is added; b.txt is also in the denied list, since a later event reports
  // an error for it.
  errors.changed = {pathB, pathA};

  // This row sends a single event and no start, so everything the previous row left behind must
  // still be reported along with the new flag.
  Answers storage = errors;
  storage.storageExceeded = true;

  // Built from a fresh Answers, because after a new start and the failure all five lists are empty
  // and synchronized is true again.
  Answers lost;
  lost.synchronized = true;
  lost.network = false;
  lost.canConnect = false;
  lost.connectionRetries = 1;
  lost.storageExceeded = true;  // the token stays until an upload finds room

  // Network and connectionRetries are back at their defaults, although the row before had set them
  // to false and 1: this pass did reach the server before it timed out, so only canConnect and the
  // time-out count show the trouble.
  Answers timedOut;
  timedOut.canConnect = false;
  timedOut.timeoutRetries = 1;
  timedOut.storageExceeded = true;

  const struct {
    const char* name;
    Events events;
    Answers expected;
  } rows[] = {
      {"mid-pass", startAndDownload, working},
      {"errors of each kind",
       [&](auto& hub) {
         hub.AfterDownloadFile(docs, b, false);
         hub.UploadFileError(docs, a, false, ZEV::ForbiddenException());
         hub.UploadFileError(docs, b, false, tooManyFiles);
         hub.CreateFolderError(docs, sub, up, tooManyFolders);
         hub.DownloadFileError(docs, b, false, ZEV::LocalFileAccessDeniedException());
         hub.OnSynchronizationComplete();
       },
       errors},
      {"storage exhausted",
       [&](auto& hub) { hub.UploadFileError(docs, a, false, ZEV::InsufficientStorageException()); },
       storage},
      {"lost connection empties the lists",
       [&](auto& hub) {
         // No connected event follows the start, which makes this a failure before the server was
         // reached; the time-out row sends one first.
         hub.OnSynchronizationStart(false);
         hub.OnInternetConnectionFailure();
       },
       lost},
      {"time-out",
       [&](auto& hub) {
         hub.OnSynchronizationStart(false);
         hub.OnSynchronizationConnectedToServer();
         hub.OnInternetTimeoutException();
       },
       timedOut},
  };
  // The rows share one controller and build on each other, so they can't be reordered, dropped or
  // run alone without changing what is expected.
  for (const auto& row : rows) {
    Pass(row.events);
    EXPECT_EQ(row.expected, Ask()) << row.name;
  }
  // The time-out ended a pass, so it wrote the time the lost connection did not.
  EXPECT_EQ(ZEV::IPreferences::Instance()->GetStringSetting(ZEV::LAST_SYNCED_TIME, L"(absent)"),
            controller_->GetLastConnectedTime());
  // Without this check, an empty stored time would satisfy the comparison above. A setting that
  // was not written at all already fails there, because it reads as "(absent)".
  EXPECT_NE(L"", controller_->GetLastConnectedTime());
}

}  // namespace
