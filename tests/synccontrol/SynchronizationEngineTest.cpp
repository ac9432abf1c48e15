// ctest-label: component
// One synchronisation pass: the order of its phases and events, the change-list update with its
// single full fall-back, forced full passes, phases that fail, the failure table, and a
// workspace root that vanished between passes.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "PassFixture.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "support/LogLines.h"

namespace ZEVTest {
namespace {

using Entries = std::vector<std::string>;

// Drives whole synchronisation passes over real hierarchies and judges each by its result, the
// exception that leaves it, the journal and the log. Listener events, hierarchy updates and
// delegate phases all write to the one journal, so a single comparison checks their order across
// objects. The list below is a requested, unforced pass that succeeds; other tests copy it and
// edit the copy by index, so an entry added or moved here shifts those edits. Scripted phases,
// server faults and injected exceptions make passes fail. Tests that run several passes clear the
// journal in between, because entries otherwise add up.
const Entries kNormalPass = {"OnSynchronizationStart(requested)",
                             "OnSyncAnalysisStart",
                             "remote Update(changes)",
                             "local Update(changes)",
                             "OnSynchronizationConnectedToServer",
                             "AnalyzeFolders",
                             "AnalyzeFiles",
                             "OnSyncAnalysisComplete",
                             "DeleteFilesReplacedByFolders",
                             "SynchronizeFolderChanges",
                             "SynchronizeFiles",
                             "SynchronizeFolderDeletes",
                             "SynchronizeFolderSelectCommits",
                             "FinalizeSynchronization",
                             "OnSynchronizationComplete"};

// Names of the folders and files that a hierarchy records below its top-level folder.
template <typename Hierarchy>
std::vector<std::wstring> TopLevelRows(Hierarchy& hierarchy) {
  // Only the direct children of the top-level folder are read; nothing here descends into
  // subfolders.
  const ZEV::FolderInformation top = hierarchy.GetTopLevelFolder();
  std::vector<ZEV::FolderInformation> folders;
  std::vector<ZEV::FileInformation> files;
  hierarchy.GetSubfolders(top, folders);
  hierarchy.GetFiles(top, files);
  // Folders come first, then files, each in the order the hierarchy returns them. A row holds the
  // ID as well as the name, so an item recorded anew under another ID makes two snapshots differ
  // even when its name is unchanged.
  std::vector<std::wstring> rows;
  for (const auto& folder : folders) {
    rows.push_back(L"folder " + folder.GetFolderID() + L" " + folder.GetFolderName());
  }
  for (const auto& file : files) {
    rows.push_back(L"file " + file.GetFileID() + L" " + file.GetFileName());
  }
  return rows;
}

class SynchronizationEngineTest : public PassFixture {
 protected:
  // The preference and the exception generator are global and outlive the fixture object, so both
  // are cleared here; otherwise an injection armed by one test could reach a later one. The base
  // class is torn down last.
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::GEN_TESTKEY);
    ZEV::s_ExceptionGenerator.reset();
    PassFixture::TearDown();
  }

  // Makes test point `test` throw the exception of `code` once.
  void InjectAt(const std::wstring& test, int code) {
    // GEN_TESTKEY names the group of settings to use, and the group holds one Exception and one
    // Count value per test point. For a test point X and code 401 this stores
    // EngineFaults\XException = 401 and EngineFaults\XCount = 1. The generator is replaced only
    // after all three settings are in place.
    const auto preferences = ZEV::IPreferences::Instance();
    preferences->SetSetting(ZEV::GEN_TESTKEY, std::wstring(L"EngineFaults"));
    preferences->SetSetting(L"EngineFaults\\" + test + L"Exception", std::to_wstring(code));
    preferences->SetSetting(L"EngineFaults\\" + test + L"Count", std::wstring(L"1"));
    ZEV::s_ExceptionGenerator.reset(new ZEV::ExceptionGenerator());
  }

  // Call this after a first successful pass: a first pass fills the mirror with a full update and
  // does not depend on the change list, so the refusal matters from the second pass on.
  void RefuseChangeLists() {
    server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status("/a2/workspace/changes", 500, 50));
  }

  // The parent folder must exist already. The stream is a temporary that closes at the end of the
  // statement, so the text is on disk before the next pass looks at it.
  void WriteFile(const std::string& relative, const std::string& text) {
    std::ofstream(userFolder_ + "/" + relative) << text;
  }
};

// Checks the order of the phases, and also that the pass had real effects, that both delegates
// received the same inputs, and that each progress line was logged once.
TEST_F(SynchronizationEngineTest, NormalPassRunsThePhasesInOrderOnTheRealHierarchies) {
  std::filesystem::create_directories(userFolder_ + "/Reports");
  WriteFile("notes.txt", "one");
  LogLines log;
  EXPECT_TRUE(RunPass(false, true));
  EXPECT_EQ(kNormalPass, journal_.Entries());

  // The updates were real: the mirror holds the server's root, the local view the disk's items.
  EXPECT_EQ(L"0", remote_->GetTopLevelFolder().GetFolderID());
  // The two rows are the Reports folder and notes.txt created above.
  EXPECT_EQ(2u, TopLevelRows(*local_).size());
  // Both delegates got the pass's listener, abort check and one shared handler.
  EXPECT_EQ(listener_, folderDelegate_->inputs.listener);
  EXPECT_EQ(listener_, fileDelegate_->inputs.listener);
  EXPECT_EQ(abortCheck_, folderDelegate_->inputs.abortCheck);
  EXPECT_EQ(abortCheck_, fileDelegate_->inputs.abortCheck);
  // Without this check two empty handlers would compare equal below and the test would pass for
  // the wrong reason.
  ASSERT_TRUE(folderDelegate_->inputs.handler);
  EXPECT_EQ(folderDelegate_->inputs.handler, fileDelegate_->inputs.handler);

  const char* lines[] = {"Synchronizing All",
                         "Retrieving workspace deltas from server",
                         "Analyzing files",
                         "Synchronizing folders and subfolders",
                         "Synchronizing files",
                         "Synchronizing folder deletions and selective sync removals",
                         "Committing folder selective sync changes",
                         "finalizing synchronization"};
  // The module prefix is part of the search text, so a line of the same wording from another
  // module does not count. Exactly one match is required, which also catches a step that is logged
  // twice.
  for (const char* line : lines) {
    EXPECT_EQ(1u, log.Containing(std::string("SyncEng  ] ") + line).size()) << line;
  }

  // The next pass makes a new handler; a timer pass is not marked as requested.
  const auto firstHandler = folderDelegate_->inputs.handler;
  journal_.Clear();
  EXPECT_TRUE(RunPass(false, false));
  // The second argument of RunPass marks the pass as requested; with false the event loses its
  // "(requested)" suffix.
  EXPECT_EQ("OnSynchronizationStart", journal_.Entries().front());
  EXPECT_NE(firstHandler, folderDelegate_->inputs.handler);
}

// A phase that reports failure does not stop the later ones.
TEST_F(SynchronizationEngineTest, FailingPhaseStillRunsTheLaterOnes) {
  const char* phases[] = {"DeleteFilesReplacedByFolders", "SynchronizeFolderChanges",
                          "SynchronizeFiles", "SynchronizeFolderDeletes",
                          "SynchronizeFolderSelectCommits"};
  // Every phase in the list is made to fail in a pass of its own. FinalizeSynchronization is not
  // in the list.
  for (const char* phase : phases) {
    SCOPED_TRACE(phase);
    journal_.Clear();
    // Each round starts from a reset script, so that the result can be put down to the one phase
    // named by the trace.
    script_.Reset();
    script_.FailAt(phase);
    // The failure shows only in the return value: the journal below is still the complete normal
    // one, up to OnSynchronizationComplete.
    EXPECT_FALSE(RunPass(false, true));
    EXPECT_EQ(kNormalPass, journal_.Entries());
  }
}

TEST_F(SynchronizationEngineTest, RefusedChangeListFallsBackToOneFullUpdate) {
  ASSERT_TRUE(
      RunPass(false, true));  // the first pass fills the mirror, so the next asks for changes
  RefuseChangeLists();
  journal_.Clear();
  LogLines log;
  EXPECT_TRUE(RunPass(false, true));
  Entries expected = kNormalPass;
  // Index 3 lies between "remote Update(changes)" at 2 and "local Update(changes)" at 3, so the
  // full update follows the refused one directly. The local update keeps its "changes" mode, as
  // the fall-back concerns the server side only.
  expected.insert(expected.begin() + 3, "remote Update(full)");
  EXPECT_EQ(expected, journal_.Entries());
  const auto fallBack = log.Containing(
      "ServerAPI] Workspace deltas call failed. Falling back to full workspace sync: ");
  EXPECT_EQ(1u, fallBack.size());
  // The shorter text is counted too, without the module name: one match here and one above mean
  // that no other module logs the same failure a second time.
  EXPECT_EQ(1u, log.Containing("Workspace deltas call failed").size());
}

TEST_F(SynchronizationEngineTest, FullUpdateThatFailsIsNotRepeated) {
  // This pass has to succeed first. With an empty mirror the next pass would ask for a full update
  // straight away and there would be no change-list call to fall back from.
  ASSERT_TRUE(RunPass(false, true));
  // A delta update refused, and its fall-back too: the pass ends with the second failure.
  RefuseChangeLists();
  script_.ThrowAt("remote Update(full)",
                  [] { throw ZEV::ServerException(500, ZEV::detail::SERVEREXCEPTION); });
  journal_.Clear();
  EXPECT_THROW(RunPass(false, true), ZEV::ServerException);
  // One "remote Update(full)" and then the abort: the local update, the analysis and the phases
  // are not reached, so nothing is synchronised against a stale mirror.
  EXPECT_EQ((Entries{"OnSynchronizationStart(requested)", "OnSyncAnalysisStart",
                     "remote Update(changes)", "remote Update(full)", "OnSynchronizationAbort"}),
            journal_.Entries());

  // A forced full pass gets no second attempt at all.
  script_.ThrowAt("remote Update(full)",
                  [] { throw ZEV::ServerException(500, ZEV::detail::SERVEREXCEPTION); });
  journal_.Clear();
  // The first argument forces a full pass. Its journal has no "remote Update(changes)" entry and
  // just one full update, so the failure ends the pass directly.
  EXPECT_THROW(RunPass(true, true), ZEV::ServerException);
  EXPECT_EQ((Entries{"OnSynchronizationStart(requested)", "OnSyncAnalysisStart",
                     "remote Update(full)", "OnSynchronizationAbort"}),
            journal_.Entries());
}

TEST_F(SynchronizationEngineTest, RefusedSignInGetsNoFallBack) {
  // The sign-in has to work once, so that the mirror is filled and the next pass takes the
  // change-list path, the one that has a fall-back.
  ASSERT_TRUE(RunPass(false, true));
  // The server drops every token and refuses the password the client holds.
  session_->GetCredentials()->SetUsernameAndPassword(L"ada@example.com", L"not the password");
  // Both steps are needed: expired tokens force the client to sign in again, and the wrong
  // password makes that sign-in fail.
  server_->ExpireAllTokens();
  journal_.Clear();
  LogLines log;
  EXPECT_THROW(RunPass(false, true), ZEV::AuthenticationFailedException);
  // A full update would need the same sign-in, so none is tried. The pass closes with
  // OnAuthenticationFailure in place of OnSynchronizationAbort.
  EXPECT_EQ((Entries{"OnSynchronizationStart(requested)", "OnSyncAnalysisStart",
                     "remote Update(changes)", "OnAuthenticationFailure"}),
            journal_.Entries());
  EXPECT_TRUE(log.Containing("Falling back").empty());
}

// Forcing the pass changes both updates to full mode and adds one ResetFileTracking. The second
// argument is false, so the start event is the plain one.
TEST_F(SynchronizationEngineTest, ForcedFullPassUpdatesFullyAndResetsTrackingOnce) {
  LogLines log;
  EXPECT_TRUE(RunPass(true, false));
  Entries expected = kNormalPass;
  expected[0] = "OnSynchronizationStart";
  expected[2] = "remote Update(full)";
  expected[3] = "local Update(full)";
  // In the normal list index 5 is AnalyzeFolders and 6 is AnalyzeFiles. Inserting at 6 puts the
  // reset between them, so old transfer records are gone before any file is analysed.
  expected.insert(expected.begin() + 6, "ResetFileTracking");
  EXPECT_EQ(expected, journal_.Entries());
  EXPECT_EQ(1, journal_.Count("ResetFileTracking"));
  // The log names the setting, not this pass's choice.
  EXPECT_EQ(1u, log.Containing("Retrieving workspace deltas from server").size());
}

TEST_F(SynchronizationEngineTest, WithoutFileDelegateTheFilePhasesAreSkipped) {
  // The argument false builds the context without a file delegate. The pass is forced, so
  // ResetFileTracking would be due if there were one to call.
  BuildContext(false);
  LogLines log;
  EXPECT_TRUE(RunPass(true, true));
  EXPECT_EQ(0, journal_.Count("ResetFileTracking"));
  EXPECT_EQ(0, journal_.Count("AnalyzeFiles"));
  EXPECT_EQ(0, journal_.Count("SynchronizeFiles"));
  EXPECT_EQ(1, journal_.Count("OnSynchronizationComplete"));
  // The two log lines behave differently: "Analyzing files" is missing along with its phase, while
  // "Synchronizing files" is written even though no file phase runs.
  EXPECT_TRUE(log.Containing("Analyzing files").empty());
  EXPECT_EQ(1u, log.Containing("SyncEng  ] Synchronizing files").size());
}

TEST_F(SynchronizationEngineTest, EmptyListenerDropsTheEvents) {
  // The engine is built directly here because RunPass works with the fixture's own listener, as
  // the first test shows, and this test needs to set an empty one.
  ZEV::SynchronizationEngine engine(context_);
  engine.SetAbortCheck(abortCheck_);
  engine.SetStatusListener(nullptr);
  // Null is replaced by the default listener, and the folder delegate receives that replacement
  // too. Code that reports events therefore has an object to call and the pass can still succeed.
  EXPECT_EQ(ZEV::GetDefaultFileSynchronizationStatusListener(), engine.GetStatusListener());
  EXPECT_EQ(ZEV::GetDefaultFileSynchronizationStatusListener(), folderDelegate_->inputs.listener);
  EXPECT_TRUE(engine.SynchronizeAll(false, true));
  EXPECT_EQ(0, journal_.Count("OnSynchronizationComplete"));
  // The phase entry shows that the pass ran and that the journal was working, so the missing
  // completion event really means a dropped event.
  EXPECT_EQ(1, journal_.Count("FinalizeSynchronization"));
}

template <typename T>
bool Is(const std::exception& e) {
  // The pointer form of dynamic_cast gives null on a mismatch where the reference form would
  // throw. Classes derived from T match as well. Each instantiation is a plain function, which
  // lets the table below store it as a function pointer.
  return dynamic_cast<const T*>(&e) != nullptr;
}

// Injected at the test point before the server update: the event, then the line, then the
// same exception travels on.
TEST_F(SynchronizationEngineTest, FailureTableAtTheServerUpdateTestPoint) {
  // One row ties an injected code to the exception type that must leave the pass, the closing
  // event and the log line. carriesException is set where the listener must also be handed the
  // exception object itself.
  struct Row {
    int code;
    bool (*isType)(const std::exception&);
    const char* event;
    std::string line;
    bool carriesException;
  };
  // Compared literally with the log, so the name and the parameter list of SynchronizeAll matter
  // to the last three rows.
  const std::string signature =
      "virtual bool ZEV::SynchronizationEngine::SynchronizeAll(bool, bool)";
  const Row rows[] = {
      {401, Is<ZEV::AuthenticationFailedException>, "OnAuthenticationFailure",
       "[Error:SyncEng  ] SynchronizationEngine::SynchronizeAll: Authentication failure", false},
      {10, Is<ZEV::OperationAbortedException>, "OnSynchronizationCancelled",
       "[Error:SyncEng  ] SynchronizationEngine::SynchronizeAll: Synchronization aborted!", false},
      {12002, Is<ZEV::InternetTimeout>, "OnInternetTimeoutException",
       "[Error:SyncEng  ] SynchronizationEngine::SynchronizeAll: InternetTimeoutException", false},
      {12029, Is<ZEV::InternetConnectionFailure>, "OnInternetConnectionFailure",
       "[Error:SyncEng  ] SynchronizationEngine::SynchronizeAll: InternetConnectionFailure", false},
      {12000, Is<ZEV::InternetException>, "OnInternetConnectionFailure",
       "[Error:SyncEng  ] SynchronizationEngine::SynchronizeAll: InternetConnection", false},
      {11, Is<ZEV::ServerException>, "OnSynchronizationAbort",
       "[Error:SyncEng  ] Application  exception in " + signature, true},
      {507, Is<ZEV::InsufficientStorageException>, "OnSynchronizationAbort",
       "[Error:SyncEng  ] Application  exception in " + signature, true},
      {7, Is<ZEV::UnexpectedServerResponseException>, "OnSynchronizationAbort",
       "[Error:SyncEng  ] Application  exception in " + signature, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    InjectAt(ZEV::GEN_UPDATEREMOTEWORKSPACE, row.code);
    journal_.Clear();
    // An exception of a later row may be allocated at the address of an earlier one, so a pointer
    // left over from the previous row could match by accident.
    listener_->lastError_ = nullptr;
    LogLines log;
    try {
      RunPass(false, true);
      ADD_FAILURE() << "the pass did not end";
    } catch (const std::exception& caught) {
      EXPECT_TRUE(row.isType(caught)) << ZEV::WideToUTF8(ZEV::TypeName(caught));
      if (row.carriesException) {
        // Equal addresses mean that the listener saw the very object that arrives here, not a
        // copy. The comparison belongs inside the handler, because the object is destroyed when
        // the handler ends.
        EXPECT_EQ(&caught, listener_->lastError_.load());
      }
    }
    EXPECT_EQ((Entries{"OnSynchronizationStart(requested)", "OnSyncAnalysisStart", row.event}),
              journal_.Entries());
    const auto lines = log.Containing(row.line);
    // This must be an ASSERT: lines.front() below needs an element.
    ASSERT_EQ(1u, lines.size());
    if (!row.carriesException) {  // the text ends there ("InternetConnection" is not more)
      const std::string& line = lines.front();
      // For code 12000 the text "InternetConnection" is also found inside
      // "InternetConnectionFailure", the line of code 12029. There the next character would be F,
      // a letter, and the check fails. The cast is needed because isalpha is undefined for
      // negative char values.
      const size_t end = line.find(row.line) + row.line.size();
      EXPECT_TRUE(end == line.size() || !std::isalpha(static_cast<unsigned char>(line[end])))
          << line;
    }
  }
}

// The exceptions whose sources are the folder analysis or a phase, thrown there.
TEST_F(SynchronizationEngineTest, FailureTableFromThePhases) {
  const std::string signature =
      "virtual bool ZEV::SynchronizationEngine::SynchronizeAll(bool, bool)";
  {
    SCOPED_TRACE("restart");
    script_.ThrowAt("AnalyzeFolders", [] { throw ZEV::RestartSyncException(); });
    LogLines log;
    EXPECT_THROW(RunPass(false, true), ZEV::RestartSyncException);
    // end()[-2] is the entry before the last, so the restart event follows the folder analysis
    // directly and the file analysis does not start.
    EXPECT_EQ("AnalyzeFolders", journal_.Entries().end()[-2]);
    EXPECT_EQ("OnSynchronizationWillRestart", journal_.Entries().back());
    // A restart leaves neither a named failure line nor a generic exception line of the engine in
    // the log.
    EXPECT_TRUE(log.Containing("SyncEng  ] SynchronizationEngine::").empty());
    EXPECT_TRUE(log.Containing("exception in " + signature).empty());
  }
  {
    SCOPED_TRACE("standard");
    journal_.Clear();
    script_.ThrowAt("SynchronizeFiles", [] { throw std::runtime_error("disk on fire"); });
    LogLines log;
    try {
      RunPass(false, true);
      ADD_FAILURE() << "the pass did not end";
    } catch (const std::runtime_error& caught) {
      EXPECT_EQ(&caught, listener_->lastError_.load());
    }
    EXPECT_EQ("OnSynchronizationAbort", journal_.Entries().back());
    // A phase that throws ends the pass at once, unlike a phase that merely returns failure, after
    // which the later ones still run.
    EXPECT_EQ(0, journal_.Count("SynchronizeFolderDeletes"));
    EXPECT_EQ(1u, log.Containing("[ Warn:SyncEng  ] Standard exception in " + signature).size());
  }
  {
    SCOPED_TRACE("not a standard exception");
    journal_.Clear();
    // An int is not derived from std::exception, so handlers for standard exceptions do not catch
    // it.
    script_.ThrowAt("SynchronizeFolderDeletes", [] { throw 42; });
    LogLines log;
    try {
      RunPass(false, true);
      ADD_FAILURE() << "the pass did not end";
    } catch (int value) {
      EXPECT_EQ(42, value);
    }
    // The phase is the last entry: no closing event is reported and no exception line is logged,
    // yet the value still reaches the caller.
    EXPECT_EQ("SynchronizeFolderDeletes", journal_.Entries().back());
    EXPECT_TRUE(log.Containing("exception in " + signature).empty());
  }
}

// Whatever happened to the root between passes, the pass ends before any analysis could take
// the missing items for deletions, and nothing recorded changes.
TEST_F(SynchronizationEngineTest, VanishedRootEndsThePassWithoutTouchingTheRecords) {
  // kDeleted has no branch of its own below, since removing the folder is already the whole
  // change.
  enum Change { kDeleted, kReplacedByFile, kReplacedByEmptyFolder };
  struct Row {
    const char* name;
    Change change;
    Entries journal;
  };
  // A root that is missing or is not a folder is refused before the start event. An empty folder
  // passes that first check and is refused only at the local update, after the server update has
  // run.
  const Entries refusedAtOnce = {"OnSynchronizationAbort"};
  const Entries refusedByLocalUpdate = {"OnSynchronizationStart(requested)", "OnSyncAnalysisStart",
                                        "remote Update(changes)", "local Update(changes)",
                                        "OnSynchronizationAbort"};
  const Row rows[] = {
      {"deleted", kDeleted, refusedAtOnce},
      {"replaced by a file", kReplacedByFile, refusedAtOnce},
      {"replaced by an empty folder", kReplacedByEmptyFolder, refusedByLocalUpdate},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row begins with a fresh folder and a new context, so what one row did to the root
    // cannot influence the next.
    std::filesystem::remove_all(userFolder_);
    std::filesystem::create_directories(userFolder_ + "/Reports");
    WriteFile("notes.txt", "one");
    BuildContext(true);
    // The records must exist before the root vanishes. Only then could an empty disk be mistaken
    // for the deletion of Reports and notes.txt.
    ASSERT_TRUE(RunPass(false, true));
    const auto localRows = TopLevelRows(*local_);
    const auto serverRows = TopLevelRows(*remote_);
    ASSERT_EQ(2u, localRows.size());

    std::filesystem::remove_all(userFolder_);
    if (row.change == kReplacedByFile) {
      // Opening the path as a file works only because the folder of that name has just been
      // removed.
      std::ofstream(userFolder_) << "not a folder";
    } else if (row.change == kReplacedByEmptyFolder) {
      std::filesystem::create_directories(userFolder_);
    }
    journal_.Clear();
    LogLines log;
    try {
      RunPass(false, true);
      ADD_FAILURE() << "the pass did not end";
    } catch (const ZEV::ConfigurationException& caught) {
      EXPECT_EQ(&caught, listener_->lastError_.load());
    }
    EXPECT_EQ(row.journal, journal_.Entries());
    EXPECT_EQ(1u, log.Containing("[Error:SyncEng  ] Configuration exception in virtual bool "
                                 "ZEV::SynchronizationEngine::SynchronizeAll(bool, bool)")
                      .size());
    // Compared with the snapshots taken after the good pass, IDs included, so both a dropped
    // record and a record made anew would show.
    EXPECT_EQ(localRows, TopLevelRows(*local_));
    EXPECT_EQ(serverRows, TopLevelRows(*remote_));
    std::filesystem::remove_all(userFolder_);
  }
}

}  // namespace
}  // namespace ZEVTest
