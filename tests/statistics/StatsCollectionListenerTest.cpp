// ctest-label: component
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "StatsTestSupport.h"
#include "events/SynchronizationEventBroadcaster.h"
#include "foundation/Exceptions.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "statistics/StatsCollectionStatusListener.h"
#include "support/LogLines.h"

namespace {

using Broadcaster = ZEV::SynchronizationEventBroadcaster;
using Listener = ZEV::StatsCollectionStatusListener;
using ZEVTest::Server;

// The events reach the listener through the real broadcaster, as in a pass.
struct Pass {
  // With no argument the counter is an empty function. The listener then counts the local view
  // database itself, as the end-of-pass test below relies on. A test that passes a function
  // decides the file and folder counts of the END row.
  explicit Pass(Listener::LocalViewCounter counter = Listener::LocalViewCounter())
      : listener(new Listener(std::move(counter))) {
    // The folder and file members are never assigned, so events arrive without a real item. The
    // rows can depend only on which event was sent, its flags and the exception.
    hub.AddStatusListener(listener);
  }
  Broadcaster hub;
  boost::shared_ptr<Listener> listener;
  Broadcaster::FolderPtr folder;
  Listener::FilePtr file;
  ZEV::ESynchronizationDirection up = ZEV::kLocalToRemote;
};

// Stands in for the local view, so a pass can end without that database. Each END row in the table
// below therefore finishes with 3|2.
void FixedCounts(std::uint64_t& files, std::uint64_t& folders) {
  files = 3;
  folders = 2;
}

// One scripted pass with the rows and the overview text it must leave behind. The overview has the
// form last complete cycle, error cycles, clean cycles.
struct EventCase {
  const char* name;
  std::function<void(Pass&)> run;
  std::vector<std::string> events;  // cycle|tag|analysis|filesys|http|duration|files|folders
  std::string overview;
};

// The duration column is left out of the comparison (it is measured).
std::vector<std::string> WithoutDuration(std::vector<std::string> rows) {
  for (std::string& row : rows) {
    if (row.find("|END|") != std::string::npos) {
      std::size_t cut = 0;
      for (int i = 0; i < 5; ++i) {
        // Five steps past a bar reach the sixth column. In "1|END||||12|3|2" cut stops at index 9,
        // where the duration 12 starts, and the row becomes "1|END||||*|3|2".
        cut = row.find('|', cut) + 1;
      }
      row.replace(cut, row.find('|', cut) - cut, "*");
    }
  }
  return rows;
}

TEST(StatsCollectionListenerTest, EventSequencesGiveRowsAndCounters) {
  // The case functions capture this by reference, so it has to outlive the table.
  const std::runtime_error local("no such file");
  const std::vector<EventCase> cases = {
      {"two upload failures and a completion",
       [&](Pass& p) {
         p.hub.OnSynchronizationStart(true);
         // An upload failure stays a FILESYS row of type 2 even when the server refused it. The
         // status only fills the http column, which remains empty for the local exception that
         // follows.
         p.hub.UploadFileError(p.folder, p.file, true, Server(503));
         p.hub.UploadFileError(p.folder, p.file, false, local);
         // The counters count cycles, not errors: two failures in one pass give a single error
         // cycle, hence 1|1|0.
         p.hub.OnSynchronizationComplete();
       },
       {"1|BEGIN||||||", "1|FILESYS|0|2|503|||", "1|FILESYS|0|2||||", "1|END||||*|3|2"},
       "1|1|0"},
      {"rename failures: 404 a server row, a local exception a server row without status, "
       "200 a local row of type 7",
       [&](Pass& p) {
         p.hub.OnSynchronizationStart(false);
         p.hub.RenameFileError(p.folder, p.file, p.up, Server(404));
         p.hub.RenameFileError(p.folder, p.file, p.up, local);
         // The status decides the kind of row here. 404 means the server side failed, while 200
         // means the call itself succeeded, so the failure is recorded as a local one and the
         // status is dropped.
         p.hub.RenameFileError(p.folder, p.file, p.up, Server(200));
         // A cancelled pass is closed like a completed one: it gets an END row with counts and
         // advances the last complete cycle.
         p.hub.OnSynchronizationCancelled();
       },
       {"1|BEGIN||||||", "1|SERVER|||404|||", "1|SERVER||||||", "1|FILESYS|0|7||||",
        "1|END||||*|3|2"},
       "1|1|0"},
      {"errors during analysis carry the flag; server rows carry none",
       [&](Pass& p) {
         p.hub.OnSynchronizationStart(false);
         p.hub.OnSyncAnalysisStart();
         p.hub.DownloadFileError(p.folder, p.file, true, local);
         p.hub.CreateFolderError(p.folder, p.folder, p.up, local);
         p.hub.DeleteFolderError(p.folder, p.up, Server(500));
         // The analysis flag holds from the start event to this one. The same local exception
         // gives 1 in the flag column before it and 0 after it.
         p.hub.OnSyncAnalysisComplete();
         p.hub.RemoveLocalFileError(p.folder, p.file, local);
         // An abort also writes the END row, and its own exception adds no error row.
         p.hub.OnSynchronizationAbort(local);
       },
       {"1|BEGIN||||||", "1|FILESYS|1|1||||", "1|FILESYS|1|3||||", "1|SERVER|||500|||",
        "1|FILESYS|0|8||||", "1|END||||*|3|2"},
       "1|1|0"},
      {"the local error kinds of the folder and file events",
       [&](Pass& p) {
         // No start event is sent in this case. The rows still get cycle 1, one more than the last
         // complete cycle 0, and without an end the overview stays at 0|0|0.
         p.hub.SetTypeFolderError(p.folder, p.up, local);
         p.hub.SetShareFlagFolderError(p.folder, p.up, local);
         p.hub.SetNewFolderError(p.folder, p.folder, local);
         p.hub.PutFolderError(p.folder, p.folder, p.up, local);
         p.hub.SetLocalContentFileError(p.folder, p.file, true, local);
         p.hub.LocalFileSetParentError(p.folder, p.file, local);
         p.hub.RedownloadFileError(p.folder, p.file, true, local);
         // From here on a 2xx status is used to reach the local branch. As with 200 above, 204
         // yields a FILESYS row with an empty http column.
         p.hub.SetReadOnlyFolderError(p.folder, p.up, Server(204));
         p.hub.RemoveFolderError(p.folder, p.up, Server(204));
         p.hub.RenameFolderError(p.folder, p.up, Server(204));
         p.hub.SetLocalContentFolderError(p.folder, p.up, Server(204));
         p.hub.MoveFolderError(p.folder, p.folder, p.up, Server(204));
         p.hub.MoveFolderBackError(p.folder, p.folder, p.up, Server(204));
         p.hub.DeleteFileError(p.folder, p.file, p.up, Server(204));
         p.hub.MoveFileError(p.folder, p.file, p.up, Server(204));
         p.hub.MoveFileBackError(p.folder, p.file, p.up, Server(204));
         p.hub.SetCapabilitesFileError(p.folder, p.file, p.up, Server(204));
       },
       {"1|FILESYS|0|11||||", "1|FILESYS|0|12||||", "1|FILESYS|0|3||||", "1|FILESYS|0|13||||",
        "1|FILESYS|0|14||||", "1|FILESYS|0|14||||", "1|FILESYS|0|1||||", "1|FILESYS|0|10||||",
        "1|FILESYS|0|4||||", "1|FILESYS|0|5||||", "1|FILESYS|0|14||||", "1|FILESYS|0|6||||",
        "1|FILESYS|0|6||||", "1|FILESYS|0|8||||", "1|FILESYS|0|9||||", "1|FILESYS|0|9||||",
        "1|FILESYS|0|9||||"},
       "0|0|0"},
      {"failures that record nothing; a pass stopped by them has no end",
       [&](Pass& p) {
         p.hub.OnSynchronizationStart(false);
         p.hub.SetSizeFolderError(p.folder, p.up, local);
         p.hub.CommitFolderSelectedError(p.folder, local);
         // Losing the sign-in or the connection neither adds an error row nor closes the cycle, so
         // BEGIN remains the only row.
         p.hub.OnAuthenticationFailure();
         p.hub.OnInternetConnectionFailure();
         p.hub.OnInternetTimeoutException();
       },
       {"1|BEGIN||||||"},
       "0|0|0"},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own home so that cycle numbers start at 1 again. It must come before the
    // Pass, because it removes any old stats.db and the listener looks for its database when it is
    // constructed.
    ZEVTest::StatsHome home;
    Pass pass(FixedCounts);
    c.run(pass);
    EXPECT_EQ(c.events, WithoutDuration(home.Events()));
    EXPECT_EQ(c.overview, home.Overview());
  }
}

TEST(StatsCollectionListenerTest, EndOfPassCountsTheLocalViewAndMeasuresTheDuration) {
  ZEVTest::StatsHome home;
  const std::wstring lwvPath = ZEV::AppManager()->GetConfiguration()->GetLWVDatabasePath();
  {
    // The view database is used once through its own class, because the raw inserts below need an
    // existing Folders table. The scope closes it before the second connection writes.
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(lwvPath);
    std::uint64_t none = 0;
    lwv.GetFoldersCount(none);
  }
  ZEVTest::RawConnection raw(ZEV::WideToUTF8(lwvPath));
  for (const char* id : {"a", "b", "c"}) {
    raw.MustExec(std::string("INSERT INTO Folders (FolderID, ParentFolderID, FolderName, "
                             "VersionID, ReadOnly) VALUES ('") +
                 id + "', '0', 'n', 'v', 0)");
  }
  // No counter is passed, so the numbers in the END row come from the database filled above.
  Pass pass;
  pass.hub.OnSynchronizationStart(true);
  pass.hub.OnSynchronizationComplete();
  const std::string end = home.Events().back();
  // The last four characters are the file and folder columns: no files and the three folders a, b
  // and c.
  EXPECT_EQ("|0|3", end.substr(end.size() - 4)) << end;
  // A pass this short may measure 0, so only a negative value is wrong. An empty duration fails as
  // well, since stoll throws on it.
  EXPECT_GE(std::stoll(home.Raw().Value("SELECT CycleEndDuration FROM EventsList WHERE Tag = "
                                        "'END'")),
            0);
}

TEST(StatsCollectionListenerTest, FailedCountLeavesNoEndAndTheCycleOpen) {
  ZEVTest::StatsHome home;
  // The counter runs when the pass ends. Its exception must not escape from the completion event,
  // or the test would fail there.
  Pass pass([](std::uint64_t&, std::uint64_t&) { throw ZEV::SQLiteDatabaseException(); });
  pass.hub.OnSynchronizationStart(true);
  pass.hub.UploadFileError(pass.folder, pass.file, true, std::runtime_error("x"));
  pass.hub.OnSynchronizationComplete();
  // Only BEGIN and the upload error are present. Because no END was written, the error cycle is
  // not counted and the last complete cycle does not advance.
  EXPECT_EQ(2u, home.Events().size());
  EXPECT_EQ("0|0|0", home.Overview());
}

TEST(StatsCollectionListenerTest, WithoutDatabaseNothingIsRecorded) {
  ZEVTest::TempHome bare;  // no application manager: no configuration, no database
  // Made before the Pass, because the first message is already written while the listener is
  // constructed.
  ZEVTest::LogLines log;
  Pass pass(FixedCounts);
  EXPECT_EQ(1u, log.Containing("failed to obtain phone home database").size());
  pass.hub.OnSynchronizationStart(true);
  pass.hub.UploadFileError(pass.folder, pass.file, true, std::runtime_error("x"));
  pass.hub.OnSynchronizationComplete();
  // Three events were sent without a database, yet the message appears once, not once per event.
  EXPECT_EQ(1u, log.Containing("Error initializing phone home data").size());
}

}  // namespace
