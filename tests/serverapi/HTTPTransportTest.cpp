// ctest-label: component
// The HTTP transport against listeners on 127.0.0.1: what goes on the wire
// and how bodies stream both ways.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "LoopbackServers.h"
#include "TransportTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/TextUtils.h"
#include "platform/http/LinuxHTTPRequest.h"

namespace {

using ZEV::LinuxHTTPRequest;
using ZEVTest::EchoServer;
using ZEVTest::LoopbackServer;
using ZEVTest::MemoryInputStream;
using ZEVTest::Pattern;
using ZEVTest::RawServer;
using ZEVTest::Seen;
using ZEVTest::TestAuthenticator;
using Clock = std::chrono::steady_clock;

TEST(HTTPTransportTest, HeadersAccumulateAndResponseHeadersAreReadable) {
  EchoServer server;
  LinuxHTTPRequest request(L"GET", server.Url());
  request.SetRequestHeader(L"X-Test", L"a");
  // Names match without regard to case, and a second value is added after a comma rather than
  // replacing the first: a, then b, arrive as a,b.
  request.SetRequestHeader(L"x-test", L"b");
  request.SetRequestContentType(L"text/xml");
  request.SendRequest();

  EXPECT_EQ(200, request.GetHTTPResponseCode());
  EXPECT_EQ("ok", ZEVTest::ReadBody(request));
  const Seen seen = server.Last();
  EXPECT_EQ("a,b", seen.headers.find("X-Test")->second);
  EXPECT_EQ("text/xml", seen.headers.find("Content-Type")->second);
  EXPECT_EQ(0u, seen.headers.find("User-Agent")->second.find("ZEV Sync Agent ("));
  EXPECT_EQ(L"one", request.GetResponseHeader(L"x-reply"));
  EXPECT_EQ(L"1, 2", request.GetResponseHeader(L"X-Multi"));
  EXPECT_EQ(L"text/plain", request.GetResponseContentType());
  EXPECT_EQ(L"", request.GetResponseHeader(L"X-Absent"));
  // Empty although headers did arrive, as the checks by name above show.
  EXPECT_EQ(L"", request.GetAllResponseHeaders());
}

// PrintTo uses these values as indexes into its names, so the two orders have to agree.
enum class BodyKind { kNone, kMemory, kStream };

struct ContentLengthCase {
  const wchar_t* method;
  BodyKind body;
  size_t size;
  // Whether a Content-Length header must be on the wire at all; if so, its value has to equal
  // size.
  bool expectLength;
};

// GoogleTest finds this by its name and parameter type and shows a case as, for example, PUT with
// memory body of 70000 bytes.
void PrintTo(const ContentLengthCase& c, std::ostream* out) {
  const char* kinds[] = {"no body", "memory body", "streamed body"};
  *out << ZEV::WideToUTF8(c.method) << " with " << kinds[static_cast<int>(c.body)] << " of "
       << c.size << " bytes";
}

class ContentLengthTest : public testing::TestWithParam<ContentLengthCase> {};

TEST_P(ContentLengthTest, DeclaresTheBodyAndDeliversItIntact) {
  const ContentLengthCase& c = GetParam();
  EchoServer server;
  LinuxHTTPRequest request(c.method, server.Url());
  const std::string body = Pattern(c.size);
  if (c.body != BodyKind::kNone) {
    // libcurl would declare a form otherwise, which the test server caps at 8 KiB.
    request.SetRequestContentType(L"application/octet-stream");
  }
  switch (c.body) {
    case BodyKind::kNone:
      request.SendRequest();
      break;
    case BodyKind::kMemory:
      request.SendRequest(body.data(), body.size());
      break;
    case BodyKind::kStream:
      request.SendRequest(boost::shared_ptr<ZEV::IInputStream>(new MemoryInputStream(body, 5000)),
                          body.size());
      break;
  }
  EXPECT_EQ(200, request.GetHTTPResponseCode());
  ZEVTest::ReadBody(request);
  const Seen seen = server.Last();
  EXPECT_EQ(ZEV::WideToUTF8(c.method), seen.method);
  EXPECT_EQ(c.expectLength, seen.hasContentLength);
  if (c.expectLength) {
    EXPECT_EQ(std::to_string(c.size), seen.contentLength);
  }
  // Compared through EXPECT_TRUE, so a mismatch prints a size and not up to a mebibyte of data.
  EXPECT_TRUE(seen.body == body) << "body of " << seen.body.size() << " bytes differs";
}

// Only the GET goes without a length. PUT, DELETE and POST without a body have to declare 0, so
// that the server knows that none follows. The sizes run from 17 bytes to a mebibyte, from memory
// and from a stream.
INSTANTIATE_TEST_SUITE_P(
    Requests, ContentLengthTest,
    testing::Values(ContentLengthCase{L"GET", BodyKind::kNone, 0, false},
                    ContentLengthCase{L"PUT", BodyKind::kNone, 0, true},
                    ContentLengthCase{L"DELETE", BodyKind::kNone, 0, true},
                    ContentLengthCase{L"POST", BodyKind::kNone, 0, true},
                    ContentLengthCase{L"POST", BodyKind::kMemory, 17, true},
                    ContentLengthCase{L"PUT", BodyKind::kMemory, 70000, true},
                    ContentLengthCase{L"POST", BodyKind::kStream, 1 << 20, true},
                    ContentLengthCase{L"PUT", BodyKind::kStream, 1 << 20, true}));

// Serves `data` at the path in chunks of 16 KiB, without a length up front.
template <class Server>
void ServeInChunks(Server& server, const std::string& path, const std::string& data) {
  // The handlers keep a reference to data and run later, when a request comes in, so the string
  // must outlive the server; the tests declare it first, and so it is destroyed last.
  server.Http().Get(path, [&data](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [&data](size_t offset, httplib::DataSink& sink) {
          // The last piece may be shorter. With 1048576 bytes there are 64 full pieces: at offset
          // 1032192 the sum reaches the size and done ends the body. Empty data gives a piece of 0
          // bytes and ends at once.
          const size_t n = std::min<size_t>(16384, data.size() - offset);
          sink.write(data.data() + offset, n);
          if (offset + n == data.size()) {
            sink.done();
          }
          return true;
        });
  });
}

TEST(HTTPTransportTest, StreamedMebibyteResponseArrivesIntact) {
  const std::string data = Pattern(1 << 20);
  LoopbackServer<> server;
  ServeInChunks(server, "/big", data);
  server.Start();
  LinuxHTTPRequest request(L"GET", server.Url("/big"));
  request.SendRequest();
  const std::string body = ZEVTest::ReadBody(request);
  EXPECT_EQ(data.size(), body.size());
  EXPECT_TRUE(body == data);
}

// An answer read whole is fetched within the send and kept to its limit: a longer one is cut
// after the limit, so that its reader refuses it, and its reader learns that it was cut.
TEST(HTTPTransportTest, WholeAnswerArrivesIntactOrIsCutAfterItsLimit) {
  const std::string data = Pattern(1 << 20);
  LoopbackServer<> server;
  ServeInChunks(server, "/big", data);
  server.Start();
  // A size equal to the limit still counts as whole; 100000 is well below the size and forces the
  // cut.
  const struct {
    unsigned long long limit;
    bool whole;
  } cases[] = {{data.size(), true}, {100000, false}};
  for (const auto& c : cases) {
    LinuxHTTPRequest request(L"GET", server.Url("/big"));
    request.ReadWholeAnswer(c.limit);
    request.SendRequest();
    const auto stream = request.GetResponse();
    std::string body;
    std::vector<char> buffer(1 << 16);
    bool failed = false;
    try {
      for (size_t count = 0; stream->Read(buffer.data(), buffer.size(), count);) {
        body.append(buffer.data(), count);
      }
    } catch (const std::exception&) {
      failed = true;
    }
    EXPECT_EQ(200, request.GetHTTPResponseCode()) << c.limit;
    if (c.whole) {
      EXPECT_FALSE(failed);
      EXPECT_TRUE(body == data) << body.size();
    } else {
      EXPECT_TRUE(failed);
      // More than the limit has to arrive, or a reader that counts could not tell a cut answer
      // from one that just fits: here 100001 to 1048575 bytes.
      EXPECT_GT(body.size(), c.limit);
      EXPECT_LT(body.size(), data.size());
    }
  }
}

TEST(HTTPTransportTest, SlowResponseIsReadAsItArrives) {
  // Made ahead of the server, whose handler waits on it. It holds back the second part of the body
  // until the client has read the first, so a transport that collects the whole body before
  // handing it out fails here.
  std::promise<void> firstPartRead;
  auto firstPartReadSignal = firstPartRead.get_future();
  RawServer server([&](int socket) {
    RawServer::ReadRequestHead(socket);
    RawServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello");
    // The rest only follows once the client has read what it got so far.
    if (firstPartReadSignal.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
      RawServer::Send(socket, " world");
    }
  });
  LinuxHTTPRequest request(L"GET", server.Url("/slow"));
  request.SendRequest();
  auto stream = request.GetResponse();
  std::string received;
  char buffer[64];
  size_t count = 0;
  // Read may return true with no bytes when nothing has come yet, so the loop goes on until the
  // five are there, and the deadline keeps it from running on forever.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (received.size() < 5 && Clock::now() < deadline &&
         stream->Read(buffer, sizeof buffer, count)) {
    received.append(buffer, count);
  }
  EXPECT_EQ("hello", received);
  // Lets the server send the rest; without it the handler would give up after 20 seconds and the
  // body would be cut.
  firstPartRead.set_value();
  received += ZEVTest::ReadAll(*stream);
  EXPECT_EQ("hello world", received);
}

TEST(HTTPTransportTest, AuthenticatorHeadersAreSentAndLateChangesRefused) {
  EchoServer server;
  LinuxHTTPRequest request(L"GET", server.Url());
  boost::shared_ptr<TestAuthenticator> authenticator(new TestAuthenticator);
  // Filling happens during the send, when a header can still be added; the changes tried after the
  // send are refused.
  authenticator->fill = [](ZEV::IHTTPRequest* r) { r->SetRequestHeader(L"X-Auth-Token", L"t1"); };
  request.SetAuthenticator(authenticator);
  request.SendRequest();
  EXPECT_EQ("t1", server.Last().headers.find("X-Auth-Token")->second);

  // Each change has to throw, and with code 1, once the request was started.
  const auto expectRefused = [](const std::function<void()>& change) {
    try {
      change();
      ADD_FAILURE() << "a change after the start was accepted";
    } catch (const ZEV::InternetException& e) {
      EXPECT_EQ(1u, e.GetErrorCode());
    }
  };
  expectRefused([&] { request.SetRequestHeader(L"X-Late", L"1"); });
  expectRefused([&] { request.SetRequestContentType(L"text/plain"); });
  expectRefused([&] { request.SetBasicCredentials(L"u", L"p"); });
  expectRefused([&] { request.SendRequest(); });
}

TEST(HTTPTransportTest, BasicCredentialsTravelToLoopbackAndNotInClearElsewhere) {
  EchoServer server;
  LinuxHTTPRequest request(L"GET", server.Url());
  request.SetBasicCredentials(L"j\u00f6rg", L"pa:ss");
  request.SendRequest();
  // Base64 of the UTF-8 bytes "j\xc3\xb6rg:pa:ss".
  EXPECT_EQ("Basic asO2cmc6cGE6c3M=", server.Last().headers.find("Authorization")->second);

  // This request is never sent: the refusal comes from setting the credentials, for plain HTTP to
  // a host that is not loopback.
  LinuxHTTPRequest remote(L"GET", L"http://example.com/users/logintoken");
  try {
    remote.SetBasicCredentials(L"user", L"password");
    ADD_FAILURE() << "credentials accepted for a plain-text remote URL";
  } catch (const ZEV::InternetException& e) {
    EXPECT_EQ(1u, e.GetErrorCode());
  }
  LinuxHTTPRequest secure(L"GET", L"https://example.com/users/logintoken");
  EXPECT_NO_THROW(secure.SetBasicCredentials(L"user", L"password"));
}

TEST(HTTPTransportTest, HeaderTextWithLineBreaksIsRefused) {
  // Never sent, so nothing has to listen; the checks happen as each header is set.
  LinuxHTTPRequest request(L"GET", L"http://127.0.0.1:1/");
  // A line break would end the header early and turn the rest into a header of its own.
  EXPECT_THROW(request.SetRequestHeader(L"X-Token", L"a\r\nX-Injected: 1"), ZEV::InternetException);
  EXPECT_THROW(request.SetRequestHeader(L"X-Bad\nName", L"1"), ZEV::InternetException);
  // The first colon on a header line ends the name, so one inside the name would shift the border;
  // in a value, as below, it is plain text.
  EXPECT_THROW(request.SetRequestHeader(L"X-Colon:", L"1"), ZEV::InternetException);
  EXPECT_NO_THROW(request.SetRequestHeader(L"X-Fine", L"a: b"));
}

}  // namespace
