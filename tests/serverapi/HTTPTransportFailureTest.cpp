// ctest-label: component
// How every kind of transport failure surfaces: before the headers to the
// sender, after them to the reader, from the body source, from the
// authenticator, and when the request is dropped.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <typeinfo>

#include <boost/make_shared.hpp>

#include "LoopbackServers.h"
#include "TransportTestSupport.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/Exceptions.h"
#include "foundation/TextUtils.h"
#include "foundation/ThreadAbortCheck.h"
#include "platform/http/LinuxHTTPRequest.h"
#include "serverapi/AuthenticationLoopingHook.h"
#include "serverapi/DefaultResponseHandler.h"
#include "serverapi/LowLevelError.h"
#include "support/WaitFor.h"

namespace {

using ZEV::LinuxHTTPRequest;
using ZEVTest::EchoServer;
using ZEVTest::MemoryInputStream;
using ZEVTest::Pattern;
using ZEVTest::RawServer;
using ZEVTest::TestAuthenticator;
using Clock = std::chrono::steady_clock;

TEST(HTTPTransportFailureTest, BodyCutMidwayIsAnErrorForTheReader) {
  // The first reply promises 1000 bytes and brings 100. The second brings one complete chunk,
  // hexadecimal 64 being 100 bytes, but not the empty chunk that marks the end. Either way only
  // the framing shows that something is missing.
  const std::string cuts[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'),
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" + std::string(100, 'x') +
          "\r\n",
  };
  for (const std::string& reply : cuts) {
    RawServer server([&](int socket) {
      RawServer::ReadRequestHead(socket);
      RawServer::Send(socket, reply);
    });
    LinuxHTTPRequest request(L"GET", server.Url("/cut"));
    // Succeeds, because the headers came in whole; the cut is left for the reader to meet.
    request.SendRequest();
    EXPECT_EQ(200, request.GetHTTPResponseCode());
    auto stream = request.GetResponse();
    std::string received;
    char buffer[4096];
    size_t count = 0;
    try {
      while (stream->Read(buffer, sizeof buffer, count)) {
        received.append(buffer, count);
      }
      ADD_FAILURE() << "a cut body ended like a complete one";
    } catch (const ZEV::InternetException& e) {
      EXPECT_EQ(ZEV::kInternetDomain, e.GetErrorDomain());
    }
    // The bytes before the cut reach the reader first, and the error only after them.
    EXPECT_EQ(std::string(100, 'x'), received);
    EXPECT_NE(0, request.GetPlatformSpecificErrorCode());
  }
}

// Which exception a failed send raises.
enum class Raised { kConnectionFailure, kTimeout, kOther };

// Sends and sorts the outcome by exception type, checking the exception's text on the way. The
// specific types are caught ahead of InternetException, as the first matching handler wins.
Raised SendAndClassify(LinuxHTTPRequest& request) {
  try {
    request.SendRequest();
  } catch (const ZEV::InternetConnectionFailure& e) {
    EXPECT_EQ(ZEV::kInternetDomain, e.GetErrorDomain());
    EXPECT_EQ(ZEV::INTERNETCONNECTIONFAILURE, std::string(e.what()));
    return Raised::kConnectionFailure;
  } catch (const ZEV::InternetTimeout& e) {
    EXPECT_EQ(ZEV::INTERNETTIMEOUT, std::string(e.what()));
    return Raised::kTimeout;
  } catch (const ZEV::InternetException& e) {
    EXPECT_EQ(ZEV::INTERNETEXCEPTION, std::string(e.what()));
    EXPECT_EQ(ZEV::kInternetDomain, e.GetErrorDomain());
    // The exception carries the same code that the request keeps for its caller to ask for.
    EXPECT_EQ(static_cast<unsigned long>(request.GetPlatformSpecificErrorCode()), e.GetErrorCode());
    return Raised::kOther;
  }
  // Reached only when nothing was thrown. A test that expects kOther still fails, through this
  // line.
  ADD_FAILURE() << "the send did not fail";
  return Raised::kOther;
}

TEST(HTTPTransportFailureTest, RefusedConnectionIsAConnectionFailure) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ZEVTest::UnusedLoopbackPort()) + "/";
  LinuxHTTPRequest request(L"GET", ZEV::UTF8ToWide(url));
  EXPECT_EQ(Raised::kConnectionFailure, SendAndClassify(request));
  EXPECT_EQ(0, request.GetHTTPResponseCode());
}

TEST(HTTPTransportFailureTest, SilentServerTimesOut) {
  RawServer server([](int socket) {
    RawServer::ReadRequestHead(socket);
    // Keeps the socket open without a word; returning here would be a hang-up, which surfaces as
    // another exception than a timeout.
    RawServer::DrainUntilClosed(socket);
  });
  LinuxHTTPRequest request(L"GET", server.Url("/silent"));
  request.SetTimeout(1);
  EXPECT_EQ(1u, request.GetTimeout());
  EXPECT_EQ(Raised::kTimeout, SendAndClassify(request));
}

TEST(HTTPTransportFailureTest, ServerThatHangsUpWithoutAnswerIsAnInternetException) {
  // The connection was made and the request read, so this is neither a connection failure nor a
  // timeout.
  RawServer server([](int socket) { RawServer::ReadRequestHead(socket); });
  LinuxHTTPRequest request(L"GET", server.Url("/hangup"));
  EXPECT_EQ(Raised::kOther, SendAndClassify(request));
}

// Raises the failure like DefaultResponseHandler after noting what it got.
class RecordingHandler : public ZEV::DefaultResponseHandler {
 public:
  RecordingHandler() : DefaultResponseHandler(nullptr) {}
  void HandleLowLevelError(ZEV::IHTTPRequest* request, const std::wstring& domain,
                           LowLevelErrorType type, int code) override {
    seenRequest = request;
    seenDomain = domain;
    seenType = type;
    seenCode = code;
    // Comes last because it throws: what was seen has to be noted before.
    DefaultResponseHandler::HandleLowLevelError(request, domain, type, code);
  }
  ZEV::IHTTPRequest* seenRequest = nullptr;
  std::wstring seenDomain;
  int seenType = 0;
  int seenCode = 0;
};

TEST(HTTPTransportFailureTest, FailureBeforeHeadersGoesThroughTheResponseHandler) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ZEVTest::UnusedLoopbackPort()) + "/";
  LinuxHTTPRequest request(L"GET", ZEV::UTF8ToWide(url));
  boost::shared_ptr<RecordingHandler> handler(new RecordingHandler);
  request.SetResponseHandler(handler);
  EXPECT_THROW(request.SendRequest(), ZEV::InternetConnectionFailure);
  EXPECT_EQ(&request, handler->seenRequest);
  EXPECT_EQ(ZEV::kInternetDomain, handler->seenDomain);
  EXPECT_EQ(ZEV::IResponseHandler::kConnectionFailure, handler->seenType);
  EXPECT_EQ(request.GetPlatformSpecificErrorCode(), handler->seenCode);
}

TEST(HTTPTransportFailureTest, AbortedBodyEndsTheSendWithinAboutASecond) {
  // Never answers, so the send cannot end through a reply, only through the abort from the body
  // source.
  RawServer server([](int socket) { RawServer::DrainUntilClosed(socket); });
  LinuxHTTPRequest request(L"PUT", server.Url("/upload"));
  auto* source = new MemoryInputStream(Pattern(1 << 20), 4096);
  source->beforeRead = [](size_t offset) {
    // Lets the first 65536 of 1048576 bytes pass, so that the upload is under way when the abort
    // comes.
    if (offset >= 64 * 1024) {
      throw ZEV::OperationAbortedException();
    }
  };
  const auto started = Clock::now();
  // An abort raised by the source does not come out of the send: it returns, and the status of 0
  // shows that no answer came. Other exceptions from a source do come out, as the next test shows.
  // The shared pointer takes over the source.
  request.SendRequest(boost::shared_ptr<ZEV::IInputStream>(source), 1 << 20);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(0, request.GetHTTPResponseCode());
}

TEST(HTTPTransportFailureTest, FailingBodySourceFailsTheSendWithItsException) {
  RawServer server([](int socket) { RawServer::DrainUntilClosed(socket); });
  LinuxHTTPRequest request(L"POST", server.Url("/upload"));
  auto* source = new MemoryInputStream(Pattern(1 << 20), 4096);
  source->beforeRead = [](size_t offset) {
    if (offset >= 8192) {
      throw ZEV::LocalFileIOException(1);
    }
  };
  // The source is read by the thread that runs the transfer, yet its exception reaches the sender
  // with its own type.
  EXPECT_THROW(request.SendRequest(boost::shared_ptr<ZEV::IInputStream>(source), 1 << 20),
               ZEV::LocalFileIOException);
}

TEST(HTTPTransportFailureTest, BodySourceShorterThanDeclaredFailsTheSend) {
  RawServer server([](int socket) { RawServer::DrainUntilClosed(socket); });
  LinuxHTTPRequest request(L"POST", server.Url("/upload"));
  try {
    // The source ends after the 5 bytes of its text while 100 were declared; the exception must
    // carry both numbers.
    request.SendRequest(boost::shared_ptr<ZEV::IInputStream>(new MemoryInputStream("short")), 100);
    ADD_FAILURE() << "a short body passed";
  } catch (const ZEV::UnexpectedFileSizeException& e) {
    EXPECT_EQ(100u, e.GetExpected());
    EXPECT_EQ(5u, e.GetActual());
  }
}

TEST(HTTPTransportFailureTest, FailureWhileFillingHeadersReachesTheSender) {
  EchoServer server;
  {
    LinuxHTTPRequest request(L"GET", server.Url());
    boost::shared_ptr<TestAuthenticator> authenticator(new TestAuthenticator);
    // Runs inside the send, before anything goes out, so a throw here must keep the request from
    // the server.
    authenticator->fill = [](ZEV::IHTTPRequest*) {
      throw ZEV::AuthenticationFailedException(401, 7, L"no", L"tx", 401, L"Unauthorized");
    };
    request.SetAuthenticator(authenticator);
    try {
      request.SendRequest();
      ADD_FAILURE() << "the send ignored the failure";
    } catch (const ZEV::AuthenticationFailedException& e) {
      EXPECT_EQ(7u, e.GetTAPIErrorCode());
    }
  }
  std::atomic<int> loopingReported{0};
  // The hook is not tied to one request and refers to a local counter. It is set only for the
  // second request, whose failure has to be reported once through the hook and also thrown to the
  // sender.
  ZEV::SetAuthenticationLoopingHandler([&] { ++loopingReported; });
  {
    LinuxHTTPRequest request(L"PUT", server.Url());
    boost::shared_ptr<TestAuthenticator> authenticator(new TestAuthenticator);
    authenticator->fill = [](ZEV::IHTTPRequest*) { throw ZEV::AuthenticationLoopingException(); };
    request.SetAuthenticator(authenticator);
    EXPECT_THROW(request.SendRequest(), ZEV::AuthenticationLoopingException);
  }
  // An empty function replaces the hook, which would otherwise outlive the counter it refers to.
  ZEV::SetAuthenticationLoopingHandler(boost::function<void()>());
  EXPECT_EQ(1, loopingReported);
  EXPECT_EQ("", server.Last().method) << "no request may reach the server";
}

TEST(HTTPTransportFailureTest, DroppingARequestWhileItsBodyStreamsReturnsPromptly) {
  RawServer server([](int socket) {
    RawServer::ReadRequestHead(socket);
    // Five of the promised 100000 bytes, then nothing: the transfer is still running when the
    // request is dropped.
    RawServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nbegin");
    RawServer::DrainUntilClosed(socket);
  });
  auto request = std::make_unique<LinuxHTTPRequest>(L"GET", server.Url("/endless"));
  request->SendRequest();
  auto stream = request->GetResponse();
  const auto started = Clock::now();
  // Has to stop the transfer, as the rest of the body would never come. The stream stays usable
  // through the pointer taken above.
  request.reset();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  // The stream outlives the request and ends as a failure, not as a body.
  EXPECT_THROW(ZEVTest::ReadAll(*stream), ZEV::InternetException);
}

// A server that goes silent, before its answer or inside it, holds the
// sender only until the work on the sender's thread is aborted.
TEST(HTTPTransportFailureTest, AbortOfTheSendersWorkEndsAWaitForASilentServer) {
  struct Case {
    const char* name;
    std::string reply;  // then silence
    // True when the send may return normally, leaving the abort to be met while reading.
    bool headersArrive;
  };
  const Case cases[] = {
      {"silent before the answer", "", false},
      {"silent inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nbegin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> requestIn{false};
    RawServer server([&](int socket) {
      RawServer::ReadRequestHead(socket);
      RawServer::Send(socket, c.reply);
      // Set after the reply is sent, so that the abort falls into the silence that follows.
      requestIn = true;
      RawServer::DrainUntilClosed(socket, 120);
    });
    const auto abortCheck = boost::make_shared<ZEV::AbortOperationCheck>();
    // Ties the check to this thread, the one that sends and reads, until the end of the round.
    const ZEV::ThreadAbortCheck scope(abortCheck);
    // The abort has to come from another thread, as this one is blocked in the send or the read.
    // It is raised even if the wait gives up.
    std::thread aborter([&] {
      ZEVTest::WaitFor([&] { return requestIn.load(); });
      abortCheck->SetAborted(true);
    });
    LinuxHTTPRequest request(L"GET", server.Url("/silent"));
    // Far longer than the test should take, so that a timeout does not end the wait in place of
    // the abort.
    request.SetTimeout(120);
    // The empty handler below is the passing case. The abort may come out of the send or out of
    // the read; any other ending is a failure.
    try {
      request.SendRequest();
      EXPECT_TRUE(c.headersArrive) << "the send ended without an answer";
      EXPECT_EQ(200, request.GetHTTPResponseCode());
      ZEVTest::ReadAll(*request.GetResponse());
      ADD_FAILURE() << "the body ended";
    } catch (const ZEV::OperationAbortedException&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << "ended with " << ZEV::WideToUTF8(ZEV::TypeName(e));
    }
    // The thread refers to locals of this round and must end before they do.
    aborter.join();
  }
}

}  // namespace
