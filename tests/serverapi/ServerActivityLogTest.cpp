// The activity trail of a pass in the log file: which events write which lines at which level.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/LogAreas.h"
#include "foundation/TestAppManager.h"
#include "localmodel/records/SynchronizedFile.h"
#include "localmodel/records/SynchronizedFolder.h"
#include "serverapi/ServerSynchronizationStatusListener.h"
#include "support/LogLines.h"

namespace ZEVTest {
namespace {

using ZEV::kLocalToRemote;
using ZEV::kRemoteToLocal;

bool Has(const std::string& line, const std::string& text) {
  return line.find(text) != std::string::npos;
}

// The listener's events are called directly on default-built records, so no synchronisation has to
// run. Each test then compares the lines written with the order of its calls.
class ServerActivityLogTest : public testing::Test {
 protected:
  ServerActivityLogTest()
      : folder_(boost::make_shared<ZEV::SynchronizedFolder>()),
        file_(boost::make_shared<ZEV::SynchronizedFile>()) {}
  // Log levels are kept in shared data that outlasts the fixture. Marking it stale keeps a level
  // set in one test from carrying over into the next.
  void TearDown() override { ZEVLOG::LogAreas::Data()->MakeAllStale(); }

  // Keeps the lines that bear the listener's tag, so output from other areas cannot shift the
  // counts and positions the tests rely on.
  std::vector<std::string> Listed(const LogLines& log) { return log.Containing("SyncListn"); }

  ScopedTestAppManager appManager_;
  ZEV::ServerSynchronizationStatusListener listener_;
  boost::shared_ptr<ZEV::SynchronizedFolder> folder_;
  boost::shared_ptr<ZEV::SynchronizedFile> file_;
};

TEST_F(ServerActivityLogTest, UploadsAndDownloadsNameNewOrUpdatedAndTheFailure) {
  LogLines log;
  // The last flag tells a new file from an updated one: true gives "Upload new file", false gives
  // "Upload updated file".
  listener_.BeforeUploadFile(folder_, file_, true);
  listener_.AfterUploadFile(folder_, file_, true);
  listener_.BeforeUploadFile(folder_, file_, false);
  listener_.BeforeDownloadFile(folder_, file_, true);
  listener_.DownloadFileError(folder_, file_, true, std::runtime_error("disk full"));
  const std::vector<std::string> lines = Listed(log);
  // A fatal check, because the lines below are read by index and a shorter list would be read past
  // its end.
  ASSERT_EQ(lines.size(), 5u);
  // The expected texts stop at the opening quote, since no names were given to the two records.
  EXPECT_TRUE(Has(lines[0], "=== Local to remote: Upload new file START: '")) << lines[0];
  EXPECT_TRUE(Has(lines[0], "' within '")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "=== Local to remote: Upload new file COMPLETE: '")) << lines[1];
  EXPECT_TRUE(Has(lines[2], "Upload updated file START")) << lines[2];
  EXPECT_TRUE(Has(lines[3], "=== Remote to local: Downloading new file START: '")) << lines[3];
  EXPECT_TRUE(Has(lines[4], "Error")) << lines[4];
  EXPECT_TRUE(Has(lines[4], "=== Remote to local: Downloading ERROR: '")) << lines[4];
  // For a failed download the exception's own message is written behind a fixed lead-in.
  EXPECT_TRUE(Has(lines[4], " Standard exception, message: disk full")) << lines[4];
}

TEST_F(ServerActivityLogTest, FolderLinesPlaceTheDirectionAsTheirOwn) {
  LogLines log;
  listener_.AfterRenameFolder(folder_, kRemoteToLocal);
  listener_.AfterDeleteFolder(folder_, kLocalToRemote);
  // The message is a marker: unlike a failed download, a failed folder creation must leave the
  // exception's text out of its line.
  listener_.CreateFolderError(folder_, folder_, kRemoteToLocal, std::runtime_error("secret"));
  listener_.AfterMoveFolder(folder_, folder_, kLocalToRemote);
  listener_.OnSynchronizationStart(true);
  listener_.OnSynchronizationComplete();
  const std::vector<std::string> lines = Listed(log);
  ASSERT_EQ(lines.size(), 6u);
  // Where the direction stands depends on the event. A rename leaves it out although one was
  // passed, a deletion puts it before the action, and an error puts it behind the word ERROR.
  EXPECT_TRUE(Has(lines[0], "=== Rename folder: '")) << lines[0];
  EXPECT_FALSE(Has(lines[0], "remote")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "=== Local to remote: Delete folder: '")) << lines[1];
  EXPECT_TRUE(Has(lines[2], "=== ERROR: Remote to local Create folder: '")) << lines[2];
  EXPECT_FALSE(Has(lines[2], "secret")) << lines[2];
  EXPECT_TRUE(Has(lines[3], "=== Moved folder: '")) << lines[3];
  EXPECT_TRUE(Has(lines[4], "=== Sync started")) << lines[4];
  EXPECT_TRUE(Has(lines[5], "=== Sync complete")) << lines[5];
}

TEST_F(ServerActivityLogTest, BelowDetailOnlyErrorsAreWrittenAndOtherEventsWriteNothing) {
  // At this level two of the five events below still write a line, the refused authentication and
  // the failed upload. The start, the finished upload and the completion stay silent.
  ZEVLOG::LogAreas::Data()->SetAreaLevel(ZEVLOG::kSyncListener, ZEVLOG::kError);
  LogLines log;
  listener_.OnSynchronizationStart(false);
  listener_.AfterUploadFile(folder_, file_, false);
  listener_.OnAuthenticationFailure();
  listener_.UploadFileError(folder_, file_, false, std::runtime_error("refused"));
  listener_.OnSynchronizationComplete();
  const std::vector<std::string> lines = Listed(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(Has(lines[0], "=== Sync authentication failure")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "Upload file ERROR")) << lines[1];

  // The error level is given up first, so the silence checked below belongs to the events
  // themselves and not to the threshold.
  ZEVLOG::LogAreas::Data()->MakeAllStale();
  // A second recorder is needed: the first one already holds the two error lines, and the result
  // here must be empty.
  LogLines quiet;
  listener_.AfterCommitFolderSelected(folder_);
  listener_.AfterSetReadOnlyFolder(folder_, kRemoteToLocal);
  listener_.AfterSetCapabilitesFile(folder_, file_, kRemoteToLocal);
  EXPECT_TRUE(Listed(quiet).empty());
}

}  // namespace
}  // namespace ZEVTest
