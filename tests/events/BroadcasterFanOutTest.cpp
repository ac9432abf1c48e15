/*
 * Checks how the broadcaster hands one event to several listeners: in what order, what happens
 * when one of them throws, and how registration and threads affect it. The listeners write to a
 * shared journal, whose order of names shows who was called and who was skipped. Ordinary
 * exceptions are logged and swallowed and the remaining listeners still run, while an abort is
 * logged and thrown on to the raiser. The later tests cover duplicate and failed registrations,
 * the handing over of the context, and several threads raising events on one broadcaster.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include <boost/make_shared.hpp>

#include "events/EventCatalogue.h"
#include "events/SynchronizationEventBroadcaster.h"
#include "foundation/Log.h"
#include "support/LogLines.h"

namespace {

using ZEVTest::Call;
using ZEVTest::EventArgs;
using ZEVTest::Journal;
using ZEVTest::RecordingListener;

// Must match the logged text character for character, including the namespace in front of the
// class and its absence from the parameter types.
const char kUploadSignature[] =
    "virtual void ZEV::SynchronizationEventBroadcaster::BeforeUploadFile("
    "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)";

std::vector<std::string> ListenersCalled(const Journal& journal) {
  std::vector<std::string> names;
  for (const Call& call : journal.Calls()) {
    names.push_back(call.listener);
  }
  return names;
}

// Three listeners "first", "second" and "third", registered in that order.
class BroadcasterFanOutTest : public ::testing::Test {
 protected:
  // The order of these registrations is what the tests compare with; the order of the members
  // plays no part in it.
  BroadcasterFanOutTest()
      : first(boost::make_shared<RecordingListener>("first", journal)),
        second(boost::make_shared<RecordingListener>("second", journal)),
        third(boost::make_shared<RecordingListener>("third", journal)) {
    broadcaster.AddStatusListener(first);
    broadcaster.AddStatusListener(second);
    broadcaster.AddStatusListener(third);
  }

  void RaiseUpload() { broadcaster.BeforeUploadFile(args.folder, args.file, true); }

  // Stands ahead of the listeners because members are built in the order of declaration and each
  // listener binds a reference to it. For the same reason it is destroyed after them.
  Journal journal;
  EventArgs args;
  ZEV::SynchronizationEventBroadcaster broadcaster;
  boost::shared_ptr<RecordingListener> first;
  boost::shared_ptr<RecordingListener> second;
  boost::shared_ptr<RecordingListener> third;
};

TEST_F(BroadcasterFanOutTest, EventsReachEveryListenerInRegistrationOrder) {
  RaiseUpload();
  EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), ListenersCalled(journal));
}

TEST_F(BroadcasterFanOutTest, ProgramExceptionIsLoggedOnceAndTheRestStillHearTheEvent) {
  ZEVTest::LogLines log;
  // The middle listener fails, so the journal shows both that the one before it ran and that the
  // one after it was still reached.
  second->FailWith(RecordingListener::kApplication);

  EXPECT_NO_THROW(RaiseUpload());

  EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), ListenersCalled(journal));
  const std::vector<std::string> lines = log.Containing("Exception in ");
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("[Error:SyncListn] "));
  EXPECT_NE(std::string::npos, lines[0].find(std::string("Exception in ") + kUploadSignature +
                                             ": ApplicationException: LISTENERFAILURE. "));
}

// An abort that keeps its identity: a copy or a slice of it would show.
struct TaggedAbort : ZEV::OperationAbortedException {
  TaggedAbort() = default;
  // Declaring this constructor leaves the class without an implicit move constructor, so a move
  // would be counted here as well.
  TaggedAbort(const TaggedAbort& other) : ZEV::OperationAbortedException(other) { ++copies; }
  static int copies;
};
int TaggedAbort::copies = 0;

// Overrides a single event and leaves the others to the bodies of the interface.
class AbortingListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  explicit AbortingListener(Journal& journal) : mJournal(journal) {}
  void BeforeUploadFile(FolderPtr, FilePtr, bool) override {
    // Notes itself under the name of the listener it replaces, and before throwing, so the journal
    // shows that it was reached. The records stay empty because the test compares names only.
    mJournal.Add(Call{"second", "BeforeUploadFile", {}, -1, nullptr});
    throw TaggedAbort();
  }

 private:
  Journal& mJournal;
};

TEST_F(BroadcasterFanOutTest, AbortStopsTheFanOutReachesTheRaiserAndFreesTheLock) {
  ZEVTest::LogLines log;
  // Registration only appends, so the third listener is taken out and added again to stand behind
  // the aborting one. The order is then first, aborting, third.
  broadcaster.RemoveStatusListener(second);
  broadcaster.RemoveStatusListener(third);
  broadcaster.AddStatusListener(boost::make_shared<AbortingListener>(journal));
  broadcaster.AddStatusListener(third);
  // The counter is static and would otherwise carry over copies made earlier in the same process.
  TaggedAbort::copies = 0;

  bool caught = false;
  try {
    // Catching by the derived type shows that the object was not sliced to its base, and catching
    // by reference adds no copy of its own.
    RaiseUpload();
  } catch (const TaggedAbort&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(0, TaggedAbort::copies);
  // The third listener is missing: the abort ended the round at the second.
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), ListenersCalled(journal));
  const std::vector<std::string> lines = log.Containing("Exception in ");
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos,
            lines[0].find(std::string("Exception in ") + kUploadSignature +
                          ": ApplicationException: OPERATIONABORTEDEXCEPTION. "));

  // The lock was released: a registration from another thread goes through
  // at once (a held lock would leave it waiting).
  auto late = boost::make_shared<RecordingListener>("late", journal);
  // A separate thread is needed, because a recursive mutex would let the raising thread in even
  // while it was held.
  std::future<void> added =
      std::async(std::launch::async, [&] { broadcaster.AddStatusListener(late); });
  ASSERT_EQ(std::future_status::ready, added.wait_for(std::chrono::seconds(10)));
  // Would rethrow here if the registration itself had thrown.
  added.get();

  // The next event starts again with the first listener.
  journal.Clear();
  // The late listener now stands last, behind the aborting one, so the list of names is the same
  // as before.
  EXPECT_THROW(RaiseUpload(), TaggedAbort);
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), ListenersCalled(journal));
}

TEST_F(BroadcasterFanOutTest, AbortFromARecorderIsRethrownAsAnAbort) {
  // The abort comes from the first listener this time, so neither of the other two may be called.
  first->FailWith(RecordingListener::kAbort);
  EXPECT_THROW(RaiseUpload(), ZEV::OperationAbortedException);
  EXPECT_EQ((std::vector<std::string>{"first"}), ListenersCalled(journal));
}

// what() giving no text at all.
struct SilentError : std::exception {
  // The standard allows no such answer, but building a string from this pointer would be undefined
  // behaviour, so the broadcaster has to test for it.
  const char* what() const noexcept override { return nullptr; }
};

class SilentListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  void BeforeUploadFile(FolderPtr, FilePtr, bool) override { throw SilentError(); }
};

TEST_F(BroadcasterFanOutTest, OtherFailuresAreLoggedInTheirOwnFormAndSwallowed) {
  struct Case {
    RecordingListener::Failure failure;
    std::string expectedText;
  };
  const std::string signature = kUploadSignature;
  const std::vector<Case> cases = {
      {RecordingListener::kStandard, "Exception in " + signature +
                                         ": std::runtime_error Standard exception, message: "
                                         "listener failure. "},
      {RecordingListener::kInteger, "Exception of unknown type in " + signature},
  };
  for (const Case& c : cases) {
    ZEVTest::LogLines log;
    // The fixture's journal and listeners live on from case to case, so the calls of the previous
    // case are dropped first.
    journal.Clear();
    second->FailWith(c.failure);
    EXPECT_NO_THROW(RaiseUpload());
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), ListenersCalled(journal));
    // This part is common to both forms. Searching for "Exception in " would miss the line that
    // reads "Exception of unknown type in ".
    const std::vector<std::string> lines = log.Containing(" in virtual void");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(c.expectedText)) << lines[0];
  }
  // The unknown-type text ends with the signature, before the source tag.
  ZEVTest::LogLines log;
  second->FailWith(RecordingListener::kInteger);
  RaiseUpload();
  ASSERT_EQ(1u, log.Containing(" in virtual void").size());
  EXPECT_NE(std::string::npos, log.Containing(" in virtual void")[0].find(signature + "   {"));

  ZEVTest::LogLines silentLog;
  // Quietens the second listener again, so that the one expected line can only come from the
  // silent error.
  second->FailWith(RecordingListener::kNone);
  broadcaster.AddStatusListener(boost::make_shared<SilentListener>());
  EXPECT_NO_THROW(RaiseUpload());
  const std::vector<std::string> lines = silentLog.Containing("Exception in ");
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("SilentError Standard exception, message: {null}. "));
}

TEST_F(BroadcasterFanOutTest, WithTheAreaSwitchedOffFailuresAreSwallowedSilently) {
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  ASSERT_NE(nullptr, logger);
  ZEVLOG::LogAreas* areas = ZEVLOG::LogAreas::Data();
  // The area level and the logger's override are both switched off, and both old values are kept,
  // since other tests in the process share these objects.
  const ZEVLOG::Level previousArea = areas->SetAreaLevel(ZEVLOG::kSyncListener, ZEVLOG::kOff);
  const ZEVLOG::Level previousOverride = logger->GetOverride();
  logger->SetOverride(ZEVLOG::kOff);
  ZEVTest::LogLines log;

  second->FailWith(RecordingListener::kApplication);
  EXPECT_NO_THROW(RaiseUpload());
  second->FailWith(RecordingListener::kAbort);
  // Switching off the log must not switch off the abort: it still reaches the raiser, only without
  // a line.
  EXPECT_THROW(RaiseUpload(), ZEV::OperationAbortedException);

  // Put back before the last check. The checks in between are EXPECTs, which do not leave the test
  // early and so cannot skip this.
  logger->SetOverride(previousOverride);
  areas->SetAreaLevel(ZEVLOG::kSyncListener, previousArea);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(BroadcasterFanOutTest, ListenerAddedTwiceHearsTwiceAndOneRemovalDropsItsFirstPlace) {
  broadcaster.AddStatusListener(first);
  // One call came from the fixture's registration and one from this second one, so a duplicate is
  // initialised again.
  EXPECT_EQ(2, first->InitializeCount());
  RaiseUpload();
  EXPECT_EQ((std::vector<std::string>{"first", "second", "third", "first"}),
            ListenersCalled(journal));

  journal.Clear();
  // From first, second, third, first the removal takes the entry at the front and leaves second,
  // third, first. Removing the last one, or both, would give a different list.
  broadcaster.RemoveStatusListener(first);
  RaiseUpload();
  EXPECT_EQ((std::vector<std::string>{"second", "third", "first"}), ListenersCalled(journal));

  journal.Clear();
  // Removing a listener that was never added changes nothing and does not throw.
  broadcaster.RemoveStatusListener(boost::make_shared<RecordingListener>("stranger", journal));
  RaiseUpload();
  EXPECT_EQ((std::vector<std::string>{"second", "third", "first"}), ListenersCalled(journal));
}

class FailingInitializeListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  // Throws while the broadcaster is still registering the listener, before any event can reach it.
  void Initialize(ContextPtr) override { throw ZEV::ForbiddenException(); }
};

TEST(BroadcasterRegistrationTest, ContextReachesListenersBeforeAndAfterInitialize) {
  Journal journal;
  ZEV::SynchronizationEventBroadcaster broadcaster;
  auto early = boost::make_shared<RecordingListener>("early", journal);
  broadcaster.AddStatusListener(early);
  EXPECT_EQ(1, early->InitializeCount());
  // Before the broadcaster has a context, a new listener is initialised with a null one, so
  // listeners must accept that.
  EXPECT_FALSE(early->LastContext());

  const auto context = ZEVTest::Token<ZEV::IFileSynchronizationContext>();
  // Passes the context on to listeners already registered, which raises the count of the early one
  // from 1 to 2.
  broadcaster.Initialize(context);
  EXPECT_EQ(2, early->InitializeCount());
  EXPECT_EQ(context.get(), early->LastContext().get());

  auto late = boost::make_shared<RecordingListener>("late", journal);
  // A listener added afterwards gets the stored context at once, without another call to
  // Initialize on the broadcaster.
  broadcaster.AddStatusListener(late);
  EXPECT_EQ(context.get(), late->LastContext().get());
}

TEST(BroadcasterRegistrationTest, ListenerWhoseInitializeFailsIsNotAddedAndTheLockIsFree) {
  Journal journal;
  ZEV::SynchronizationEventBroadcaster broadcaster;
  EXPECT_THROW(broadcaster.AddStatusListener(boost::make_shared<FailingInitializeListener>()),
               ZEV::ForbiddenException);
  auto listener = boost::make_shared<RecordingListener>("only", journal);
  // Would hang here if the failed registration had kept the lock and the mutex were not recursive.
  // The single name below shows that the event still reaches the listener added afterwards.
  broadcaster.AddStatusListener(listener);
  broadcaster.OnSynchronizationComplete();
  EXPECT_EQ((std::vector<std::string>{"only"}), ListenersCalled(journal));
}

TEST(BroadcasterRegistrationTest, WithoutListenersAnEventDoesNothing) {
  ZEVTest::LogLines log;
  ZEV::SynchronizationEventBroadcaster broadcaster;
  EventArgs args;
  // Error events are used because they carry an exception: with no listener to fail, even these
  // must leave the log empty.
  broadcaster.UploadFileError(args.folder, args.file, true, args.error);
  broadcaster.OnSynchronizationAbort(args.error);
  EXPECT_TRUE(log.Lines().empty());
}

// Listeners that note the event they are handling: if two fan-outs ever ran
// at the same time, one event's calls would interleave with another's.
TEST(BroadcasterThreadsTest, FanOutsFromSeveralThreadsNeverInterleave) {
  Journal journal;
  ZEV::SynchronizationEventBroadcaster broadcaster;
  const std::vector<std::string> names = {"a", "b", "c"};
  for (const std::string& name : names) {
    broadcaster.AddStatusListener(boost::make_shared<RecordingListener>(name, journal));
  }
  const int kThreads = 4;
  const int kEventsPerThread = 300;
  // The folders are made before the threads start and stay alive to the end, so each event has an
  // address of its own that identifies it in the journal.
  std::vector<std::vector<ZEVTest::FolderPtr>> folders(kThreads);
  for (auto& perThread : folders) {
    for (int i = 0; i < kEventsPerThread; ++i) {
      perThread.push_back(ZEVTest::Token<ZEV::SynchronizedFolder>());
    }
  }
  std::vector<std::thread> raisers;
  for (int t = 0; t < kThreads; ++t) {
    raisers.emplace_back([&, t] {
      for (const ZEVTest::FolderPtr& folder : folders[t]) {
        broadcaster.BeforeAnalyzeFolderStructure(folder);
      }
    });
  }
  // The journal is read only after all raisers have ended, so the count below is final.
  for (std::thread& raiser : raisers) {
    raiser.join();
  }

  const std::vector<Call> calls = journal.Calls();
  // 4 threads with 300 events each and 3 listeners make 3600 calls. This also keeps the steps of
  // three below within the list.
  ASSERT_EQ(static_cast<size_t>(kThreads * kEventsPerThread * 3), calls.size());
  std::map<const void*, std::pair<int, int>> origin;  // folder -> thread, index
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEventsPerThread; ++i) {
      origin[folders[t][i].get()] = std::make_pair(t, i);
    }
  }
  std::vector<int> nextOfThread(kThreads, 0);
  // Each step covers one whole event: calls 0 to 2 must be a, b, c with one folder, calls 3 to 5
  // again a, b, c with the next. A call from another event in between would break the names or the
  // folder.
  for (size_t at = 0; at < calls.size(); at += 3) {
    const void* folder = calls[at].records.at(0);
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_EQ(names[k], calls[at + k].listener) << "call " << at + k;
      ASSERT_EQ(folder, calls[at + k].records.at(0)) << "call " << at + k;
    }
    // Each thread's events arrive in the order it raised them.
    const std::pair<int, int> from = origin.at(folder);
    // A thread raises its next event only after the previous call returned. If folder 5 of thread
    // 2 arrives, its counter must stand at 5 and then moves to 6, whatever the other threads did
    // in the meantime.
    ASSERT_EQ(nextOfThread[from.first], from.second);
    ++nextOfThread[from.first];
  }
}

}  // namespace
