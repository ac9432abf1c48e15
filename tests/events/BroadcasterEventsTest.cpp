/*
 * Checks the broadcaster against the whole event table, one row at a time. Each row raises its
 * event on a broadcaster that holds a single listener, and the result is read back from a journal
 * or from the captured log lines. What the listener should have received is worked out from the
 * row's signature text, so the table's text and its calls also check each other.
 */
#include <gtest/gtest.h>

#include <set>

#include <boost/make_shared.hpp>

#include "events/EventCatalogue.h"
#include "events/NullFileSynchronizationStatusListener.h"
#include "events/SynchronizationEventBroadcaster.h"
#include "support/LogLines.h"

namespace {

using ZEVTest::AllEvents;
using ZEVTest::Call;
using ZEVTest::EventArgs;
using ZEVTest::EventRow;
using ZEVTest::Journal;
using ZEVTest::RecordingListener;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What a listener must receive for the row's event, read from its signature.
Call Expected(const EventRow& row, const EventArgs& args) {
  Call call;
  call.listener = "recorder";
  call.event = row.name;
  // The longer pattern matches only when two folders stand side by side, and then the parent comes
  // first. A (folder, folder, direction) signature gives parent, folder; a (folder, file) one
  // fails here and gives folder, file from the two tests below.
  if (Has(row.signature, "SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>")) {
    call.records.push_back(args.parent.get());
  }
  if (Has(row.signature, "SynchronizedFolder>")) {
    call.records.push_back(args.folder.get());
  }
  if (Has(row.signature, "SynchronizedFile>")) {
    call.records.push_back(args.file.get());
  }
  // No signature holds both a flag and a direction, so one value serves for both. With neither, it
  // stays at -1.
  if (Has(row.signature, "bool")) {
    call.value = args.flag ? 1 : 0;
  } else if (Has(row.signature, "ESynchronizationDirection")) {
    call.value = args.direction;
  }
  if (Has(row.signature, "std::exception")) {
    // The address is kept, not the text, so a copied exception would fail the comparison.
    call.error = &args.error;
  }
  return call;
}

TEST(BroadcasterEventsTest, TheCatalogueHoldsEveryEventOnce) {
  // A changed number of events must be changed here too; the set below catches a name listed
  // twice.
  EXPECT_EQ(98u, AllEvents().size());
  std::set<std::string> names;
  for (const EventRow& row : AllEvents()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
}

// Every event reaches the listener once, at the operation of the same name,
// with the same records in the same order, the same flag or direction and
// the raiser's own exception object.
TEST(BroadcasterEventsTest, EveryEventIsForwardedOnceWithItsArguments) {
  EventArgs first;
  EventArgs second;
  // The second round turns both values round, so a broadcaster that passed a constant would fail
  // in one of the two.
  second.flag = false;
  second.direction = ZEV::kLocalToRemote;
  for (const EventArgs* args : {&first, &second}) {
    for (const EventRow& row : AllEvents()) {
      SCOPED_TRACE(row.name);
      Journal journal;
      ZEV::SynchronizationEventBroadcaster broadcaster;
      broadcaster.AddStatusListener(boost::make_shared<RecordingListener>("recorder", journal));
      row.raise(broadcaster, *args);
      const std::vector<Call> calls = journal.Calls();
      // Stops this test before calls[0] is read from an empty list.
      ASSERT_EQ(1u, calls.size());
      const Call expected = Expected(row, *args);
      EXPECT_EQ(expected.event, calls[0].event);
      EXPECT_EQ(expected.records, calls[0].records);
      EXPECT_EQ(expected.value, calls[0].value);
      EXPECT_EQ(expected.error, calls[0].error);
    }
  }
}

TEST(BroadcasterEventsTest, EveryEventLogsAListenerFailureWithItsOwnSignature) {
  EventArgs args;
  for (const EventRow& row : AllEvents()) {
    SCOPED_TRACE(row.name);
    Journal journal;
    ZEV::SynchronizationEventBroadcaster broadcaster;
    auto failing = boost::make_shared<RecordingListener>("failing", journal);
    // The listener throws from every event, so each row must produce exactly one line carrying its
    // own signature.
    failing->FailWith(RecordingListener::kApplication);
    broadcaster.AddStatusListener(failing);
    ZEVTest::LogLines log;
    row.raise(broadcaster, args);
    const std::vector<std::string> lines = log.Containing("Exception in ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(Has(lines[0],
                    "Exception in " + row.signature + ": ApplicationException: LISTENERFAILURE. "))
        << lines[0];
  }
}

TEST(BroadcasterEventsTest, TheNullListenerIgnoresEveryEvent) {
  EventArgs args;
  ZEV::SynchronizationEventBroadcaster broadcaster;
  broadcaster.AddStatusListener(boost::make_shared<ZEV::NullFileSynchronizationStatusListener>());
  ZEVTest::LogLines log;
  for (const EventRow& row : AllEvents()) {
    EXPECT_NO_THROW(row.raise(broadcaster, args)) << row.name;
  }
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
