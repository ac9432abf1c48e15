/*
 * Checks how the handler decides whether an error during a transfer ends the pass. The first tests
 * give status codes to RethrowHTTPException and compare its answer with the counter line in the
 * log. The later ones throw real exceptions through a Step and look at three results of Handle:
 * the event at the listener, the log lines, and whether it returns false or lets the exception go
 * on. Both ways feed one count of HTTP 500 errors in the handler, so the number and order of calls
 * on a handler matter.
 */
#include "filesync/SyncEngineExceptionHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/RecordingErrorListener.h"
#include "foundation/TextUtils.h"
#include "localmodel/records/SynchronizedFolder.h"
#include "support/LogLines.h"

namespace {

using ZEV::IFileSynchronizationStatusListener;
using ZEV::SyncEngineExceptionHandler;
using ZEVTest::LogLines;
using ZEVTest::RecordingErrorListener;

// Must match the handler's wording to the letter, because the tests search the log for it. For
// 500, 10 and true it gives "HTTP error! code: 500; accumulated 10 errors, abort sync cycle".
std::string CounterLine(unsigned long status, unsigned count, bool abort) {
  return "HTTP error! code: " + std::to_string(status) + "; accumulated " + std::to_string(count) +
         " errors, " + (abort ? "abort" : "continue") + " sync cycle";
}

TEST(SyncEngineExceptionHandlerTest, TheTenthHTTP500EndsThePass) {
  SyncEngineExceptionHandler handler(boost::make_shared<RecordingErrorListener>());
  for (unsigned count = 1; count <= 9; ++count) {
    SCOPED_TRACE(count);
    // A new LogLines for each round, so that the expected number of lines covers this round's call
    // alone.
    LogLines log;
    EXPECT_FALSE(handler.RethrowHTTPException(500));
    EXPECT_EQ(1u, log.Containing(CounterLine(500, count, false)).size());
  }
  // The eleventh error is tried too: reaching the limit does not reset the count, and the answer
  // stays true.
  for (unsigned count = 10; count <= 11; ++count) {
    SCOPED_TRACE(count);
    LogLines log;
    EXPECT_TRUE(handler.RethrowHTTPException(500));
    const auto lines = log.Containing(CounterLine(500, count, true));
    // ASSERT rather than EXPECT, because lines[0] is read next and must exist.
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("[Error:SyncEng  ]")) << lines[0];
  }
}

TEST(SyncEngineExceptionHandlerTest, OtherStatusesAreNeitherCountedNorFatal) {
  SyncEngineExceptionHandler handler(boost::make_shared<RecordingErrorListener>());
  for (int i = 0; i < 3; ++i) {
    handler.RethrowHTTPException(500);
  }
  // The count stands at 3 from the loop above. Each of these statuses logs a line that still says
  // 3, and the HTTP 500 after them logs 4, so they neither raise the count nor clear it.
  for (unsigned long status : {502ul, 503ul, 404ul, 501ul, 599ul, 0ul}) {
    SCOPED_TRACE(status);
    LogLines log;
    EXPECT_FALSE(handler.RethrowHTTPException(status));
    EXPECT_EQ(1u, log.Containing(CounterLine(status, 3, false)).size());
  }
  LogLines log;
  EXPECT_FALSE(handler.RethrowHTTPException(500));
  EXPECT_EQ(1u, log.Containing(CounterLine(500, 4, false)).size());
}

// The count belongs to one handler, that is to one pass.
TEST(SyncEngineExceptionHandlerTest, ANewHandlerCountsFromOneAgain) {
  SyncEngineExceptionHandler first(boost::make_shared<RecordingErrorListener>());
  for (int i = 0; i < 10; ++i) {
    first.RethrowHTTPException(500);
  }
  // The eleventh error on this handler, which is past its limit. The false from the second handler
  // below therefore shows that the two share no count.
  EXPECT_TRUE(first.RethrowHTTPException(500));
  SyncEngineExceptionHandler second(boost::make_shared<RecordingErrorListener>());
  LogLines log;
  EXPECT_FALSE(second.RethrowHTTPException(500));
  EXPECT_EQ(1u, log.Containing(CounterLine(500, 1, false)).size());
}

using Event = SyncEngineExceptionHandler::ErrorEvent;
using FolderPtr = boost::shared_ptr<ZEV::SynchronizedFolder>;
using FilePtr = boost::shared_ptr<ZEV::SynchronizedFile>;

// Throws the exception and hands it, caught as Caught, to Handle the way a
// transfer operation does: from inside its catch clause.
using Step = std::function<bool(SyncEngineExceptionHandler&, Event, FolderPtr, FilePtr, bool)>;

// Caught is named by the caller and picks the Handle overload, while Thrown is deduced and keeps
// the real type of the object. That lets a time-out be thrown and still be caught as
// std::exception.
template <class Caught, class Thrown>
Step Throwing(Thrown thrown) {
  // The lambda holds its own copy and throws a fresh copy of that, so one Step can be run any
  // number of times.
  return [thrown](SyncEngineExceptionHandler& handler, Event event, FolderPtr folder, FilePtr file,
                  bool flag) -> bool {
    try {
      throw thrown;
    } catch (const Caught& caught) {
      // Has to be called inside the catch clause: the tests expect the very object in flight to
      // come out of Handle, and it can be rethrown only while it is being handled.
      return handler.Handle(caught, event, folder, file, flag);
    }
  };
}

struct HandleCase {
  const char* name;
  Step step;
  std::string logText;  // empty: no line of the handler's own
  bool rethrows;
};

// One row for each kind of exception, with the type it is caught as. The HTTP 500 row expects no
// rethrow because the test gives every round a new handler, where it is only the first of ten.
std::vector<HandleCase> HandleCases() {
  // Made outside the table because one row both throws it and builds the expected text from its
  // code.
  ZEV::FileTransferException transfer(ZEV::FileTransferException::TooManyRetries, "too many");
  return {
      {"access denied",
       Throwing<ZEV::LocalFileAccessDeniedException>(ZEV::LocalFileAccessDeniedException()),
       "File transfer exception: local file access denied", false},
      {"local I/O", Throwing<ZEV::LocalFileIOException>(ZEV::LocalFileIOException(5)),
       "File transfer exception: local file I/O error", false},
      {"transfer", Throwing<ZEV::FileTransferException>(transfer),
       "Resumable file transfer exception; code: " + ZEV::WideToUTF8(transfer.CodeStr()) +
           ", why: ",
       false},
      {"connection failure",
       Throwing<ZEV::InternetConnectionFailure>(
           ZEV::InternetConnectionFailure(L"net", 7, ZEV::INTERNETCONNECTIONFAILURE)),
       "Internet connection failure", true},
      {"insufficient storage",
       Throwing<ZEV::InsufficientStorageException>(ZEV::InsufficientStorageException()),
       "Insufficient storage error", true},
      {"authentication failed",
       Throwing<ZEV::AuthenticationFailedException>(
           ZEV::AuthenticationFailedException(401, "AUTH")),
       "Authentication failed", true},
      {"aborted", Throwing<ZEV::OperationAbortedException>(ZEV::OperationAbortedException()),
       "Synchronization aborted!", true},
      {"server error", Throwing<ZEV::ServerException>(ZEV::ServerException(502, "SERVER")),
       "HTTP error! 502", false},
      {"first HTTP 500", Throwing<ZEV::ServerException>(ZEV::ServerException(500, "SERVER")),
       "HTTP error! 500", false},
      {"any other exception", Throwing<std::exception>(std::runtime_error("other")), "", false},
      // A time-out matches none of the transfer operations' catch clauses
      // before the last one.
      {"time-out caught as std::exception",
       Throwing<std::exception>(ZEV::InternetTimeout(L"net", 8, ZEV::INTERNETTIMEOUT)), "", false},
  };
}

TEST(SyncEngineExceptionHandlerTest, EachHandleRaisesItsEventThenGoesOnOrRethrows) {
  // Runs parallel to eventNames: the same index must mean the same event in both.
  const Event events[] = {&IFileSynchronizationStatusListener::UploadFileError,
                          &IFileSynchronizationStatusListener::DownloadFileError,
                          &IFileSynchronizationStatusListener::RedownloadFileError};
  const char* eventNames[] = {"UploadFileError", "DownloadFileError", "RedownloadFileError"};
  int round = 0;
  for (const HandleCase& c : HandleCases()) {
    for (bool flag : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (flag ? " new" : " modified"));
      // Moves to the next event each round. With two rounds for each case and three events, a case
      // meets two different events, and over the 22 rounds every event comes with both flags.
      const int which = round++ % 3;
      auto listener = boost::make_shared<RecordingErrorListener>();
      SyncEngineExceptionHandler handler(listener);
      const auto folder = boost::make_shared<ZEV::SynchronizedFolder>();
      const auto file = boost::make_shared<ZEV::SynchronizedFile>();
      LogLines log;

      const std::exception* rethrown = nullptr;
      try {
        EXPECT_FALSE(c.step(handler, events[which], folder, file, flag));
      } catch (const std::exception& e) {
        rethrown = &e;
        // The addresses are compared here, while the exception still exists. After the catch
        // clause the pointer serves only for the test against null.
        ASSERT_EQ(1u, listener->events.size());
        // The object in flight itself travels on.
        EXPECT_EQ(listener->events[0].error, &e);
      }
      EXPECT_EQ(c.rethrows, rethrown != nullptr);

      ASSERT_EQ(1u, listener->events.size());
      const RecordingErrorListener::Event& event = listener->events[0];
      EXPECT_EQ(eventNames[which], event.name);
      EXPECT_EQ(folder, event.folder);
      EXPECT_EQ(file, event.file);
      EXPECT_EQ(flag, event.flag);

      const auto errorLines = log.Containing("[Error:SyncEng  ]");
      if (c.logText.empty()) {
        // front() is evaluated only when the check fails, that is when there is a line to show.
        EXPECT_TRUE(errorLines.empty()) << errorLines.front();
      } else {
        // For a server error this finds just one of two lines: "HTTP error! 502" does not occur in
        // the counter's "HTTP error! code: 502".
        EXPECT_EQ(1u, log.Containing(c.logText).size());
      }
    }
  }
}

// A server error goes through the HTTP 500 count: two Error lines while the
// pass goes on, and the tenth HTTP 500 ends it after its event.
TEST(SyncEngineExceptionHandlerTest, ServerErrorsShareTheHTTP500Count) {
  auto listener = boost::make_shared<RecordingErrorListener>();
  SyncEngineExceptionHandler handler(listener);
  const Step serverError = Throwing<ZEV::ServerException>(ZEV::ServerException(500, "SERVER"));
  const Event upload = &IFileSynchronizationStatusListener::UploadFileError;
  for (unsigned count = 1; count <= 4; ++count) {
    handler.RethrowHTTPException(500);
  }
  // Four errors were counted directly, so those through Handle continue at 5. The one after this
  // loop is the tenth and is rethrown.
  for (unsigned count = 5; count <= 9; ++count) {
    LogLines log;
    EXPECT_FALSE(serverError(handler, upload, nullptr, nullptr, true));
    EXPECT_EQ(2u, log.Containing("[Error:SyncEng  ]").size());
    EXPECT_EQ(1u, log.Containing(CounterLine(500, count, false)).size());
  }
  LogLines log;
  EXPECT_THROW(serverError(handler, upload, nullptr, nullptr, true), ZEV::ServerException);
  EXPECT_EQ(1u, log.Containing(CounterLine(500, 10, true)).size());
  // Five events from the loop and one from the tenth error; the four direct calls raised none.
  EXPECT_EQ(6u, listener->events.size());
}

// The handler reports to the listener it holds; replacing it moves the
// events, and the decisions do not depend on it.
TEST(SyncEngineExceptionHandlerTest, SetStatusListenerMovesTheEvents) {
  auto first = boost::make_shared<RecordingErrorListener>();
  auto second = boost::make_shared<RecordingErrorListener>();
  SyncEngineExceptionHandler handler(first);
  const Step ioError = Throwing<ZEV::LocalFileIOException>(ZEV::LocalFileIOException(5));
  const Event download = &IFileSynchronizationStatusListener::DownloadFileError;
  EXPECT_FALSE(ioError(handler, download, nullptr, nullptr, false));
  handler.SetStatusListener(second);
  EXPECT_FALSE(ioError(handler, download, nullptr, nullptr, false));
  // One event each: the first listener got nothing after the switch, and the second got nothing
  // from before it.
  EXPECT_EQ(1u, first->events.size());
  EXPECT_EQ(1u, second->events.size());
}

TEST(SyncEngineExceptionHandlerTest, WithoutAListenerOnlyTheEventIsDropped) {
  SyncEngineExceptionHandler handler(nullptr);
  const Event upload = &IFileSynchronizationStatusListener::UploadFileError;
  LogLines log;
  EXPECT_FALSE(Throwing<ZEV::LocalFileIOException>(ZEV::LocalFileIOException(5))(
      handler, upload, nullptr, nullptr, true));
  // The same log covers both calls: one error that lets the pass go on and one that ends it, each
  // handled as it would be with a listener.
  EXPECT_THROW(Throwing<ZEV::OperationAbortedException>(ZEV::OperationAbortedException())(
                   handler, upload, nullptr, nullptr, true),
               ZEV::OperationAbortedException);
  EXPECT_EQ(1u, log.Containing("File transfer exception: local file I/O error").size());
  EXPECT_EQ(1u, log.Containing("Synchronization aborted!").size());
}

}  // namespace
