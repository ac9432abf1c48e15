// ctest-label: component
// The response handler over real HTTP answers from a loopback listener: the
// status table, the standard elements, unreadable answers and the log line.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "LoopbackServers.h"
#include "TransportTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/http/LinuxHTTPRequest.h"
#include "serverapi/DefaultResponseHandler.h"
#include "serverapi/XmlNestingCheck.h"

namespace {

using ZEV::DefaultResponseHandler;

// Serves whatever status and body the next exchange asks for.
class AnswerServer {
 public:
  AnswerServer() {
    // Runs on a thread of the server, hence the mutex shared with Exchange.
    server_.Http().Get("/answer", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.status = status_;
      // An empty body sets no content at all, as the 204 and 304 cases need.
      if (!body_.empty()) {
        res.set_content(body_, "application/xml");
      }
    });
    server_.Start();
  }

  // Sends one request, hands it to the handler as a server call does, and
  // returns after OnDataDownloaded (which may throw).
  void Exchange(int status, const std::string& body, DefaultResponseHandler& handler) {
    {
      // The lock ends with this block, before the request goes out. The server's thread takes the
      // same mutex to answer, so holding it any longer would block the very answer that Exchange
      // waits for.
      std::lock_guard<std::mutex> lock(mutex_);
      status_ = status;
      body_ = body;
    }
    boost::shared_ptr<ZEV::IHTTPRequest> request(
        new ZEV::LinuxHTTPRequest(L"GET", server_.Url("/answer")));
    request->SendRequest();
    // The status has to be known before the body is handed over, because OnDataDownloaded judges
    // the body by it. If the status differs, the ASSERT returns from Exchange and the body is
    // never delivered.
    handler.OnRequestComplete(request);
    ASSERT_EQ(status, handler.HttpStatus());
    handler.OnDataDownloaded(request, ZEVTest::ReadBody(*request));
  }

 private:
  ZEVTest::LoopbackServer<> server_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
};

// The transaction id and status text are derived from the numbers: ErrorAnswer(7, "expired", 401)
// carries tx-7 and "Status 401". The message is inserted unescaped, so it must not contain markup
// characters.
std::string ErrorAnswer(int errorCode, const std::string& message, int apiStatus) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><error><errorCode>" +
         std::to_string(errorCode) + "</errorCode><message>" + message + "</message><txnId>tx-" +
         std::to_string(errorCode) + "</txnId><httpStatusCode>" + std::to_string(apiStatus) +
         "</httpStatusCode><httpStatus>Status " + std::to_string(apiStatus) +
         "</httpStatus></error>";
}

enum class Outcome {
  kNone,
  kAuthenticationFailed,
  kForbidden,
  kConnectionFailure,
  kInsufficientStorage,
  kServerException,
};

// One answer and what the handler should make of it. RunCase compares the values after outcome
// just for kAuthenticationFailed and kServerException; rows with another outcome leave them at
// their defaults.
struct StatusCase {
  int status;
  std::string body;
  Outcome outcome;
  // For the exceptions that carry the six values.
  unsigned int errorCode = 0;
  const wchar_t* message = L"";
  const wchar_t* txnId = L"";
  unsigned int apiStatus = 0;
  const wchar_t* apiStatusText = L"";
};

void ExpectServerValues(const ZEV::ServerException& e, const StatusCase& c) {
  EXPECT_EQ(static_cast<unsigned long>(c.status), e.GetHTTPResponse());
  EXPECT_EQ(c.errorCode, e.GetTAPIErrorCode());
  EXPECT_EQ(c.message, e.GetTAPIErrorMessage());
  EXPECT_EQ(c.txnId, e.GetTAPITxnId());
  EXPECT_EQ(c.apiStatus, e.GetTAPIHttpStatus());
  EXPECT_EQ(c.apiStatusText, e.GetTAPIHttpStatusStr());
}

Outcome RunCase(AnswerServer& server, const StatusCase& c) {
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  // AuthenticationFailedException is itself a ServerException, as the shared ExpectServerValues
  // shows, so its clause has to come first. In the other order every 401 would come back as
  // kServerException. An exception of a type not listed here leaves RunCase and fails the test.
  try {
    server.Exchange(c.status, c.body, *handler);
  } catch (const ZEV::AuthenticationFailedException& e) {
    ExpectServerValues(e, c);
    return Outcome::kAuthenticationFailed;
  } catch (const ZEV::ServerException& e) {
    ExpectServerValues(e, c);
    return Outcome::kServerException;
  } catch (const ZEV::ForbiddenException&) {
    return Outcome::kForbidden;
  } catch (const ZEV::InsufficientStorageException&) {
    return Outcome::kInsufficientStorage;
  } catch (const ZEV::InternetConnectionFailure& e) {
    // Here an HTTP answer did arrive, so the domain is empty and the error code is the HTTP
    // status, for example 502. Failures below HTTP carry the domain and code given to
    // HandleLowLevelError instead.
    EXPECT_EQ(L"", e.GetErrorDomain());
    EXPECT_EQ(static_cast<unsigned long>(c.status), e.GetErrorCode());
    EXPECT_STREQ(ZEV::INTERNETCONNECTIONFAILURE, e.what());
    return Outcome::kConnectionFailure;
  }
  return Outcome::kNone;
}

TEST(DefaultResponseHandlerTest, StatusTable) {
  // A 403 is split by its errorCode: 12000 throws nothing, 5 means forbidden. 502 and 504 count as
  // connection failures, but 500 and 503 as server exceptions. Where the body gives no usable
  // number, errorCode becomes 0 and the API status falls back to the HTTP status: the 409 row
  // sends "many" and "x" and expects 0 and 409.
  const StatusCase cases[] = {
      {200, ErrorAnswer(0, "fine", 200), Outcome::kNone},
      {204, "", Outcome::kNone},
      {304, "", Outcome::kNone},
      {401, ErrorAnswer(7, "expired", 401), Outcome::kAuthenticationFailed, 7, L"expired", L"tx-7",
       401, L"Status 401"},
      {403, ErrorAnswer(12000, "clock", 403), Outcome::kNone},
      {403, ErrorAnswer(5, "no access", 403), Outcome::kForbidden},
      {502, "<html>bad gateway</html>", Outcome::kConnectionFailure},
      {504, "", Outcome::kConnectionFailure},
      {507, ErrorAnswer(9, "full", 507), Outcome::kInsufficientStorage},
      {500, "Internal error, not XML", Outcome::kServerException, 0, L"", L"", 500, L""},
      {503, "", Outcome::kServerException, 0, L"", L"", 503, L""},
      {404, ErrorAnswer(44, "gone", 404), Outcome::kServerException, 44, L"gone", L"tx-44", 404,
       L"Status 404"},
      {409, "<error><errorCode>many</errorCode><httpStatusCode>x</httpStatusCode></error>",
       Outcome::kServerException, 0, L"", L"", 409, L""},
  };
  AnswerServer server;
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_EQ(c.outcome, RunCase(server, c));
  }
}

TEST(DefaultResponseHandlerTest, SuccessKeepsTheStandardElements) {
  AnswerServer server;
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  server.Exchange(200, ErrorAnswer(0, "all good", 200), *handler);
  EXPECT_EQ(L"all good", handler->GetZQIErrorMessage());
  EXPECT_EQ(L"tx-0", handler->GetZQITxnID());
  EXPECT_EQ(200, handler->GetZQIHttpStatus());
  EXPECT_FALSE(handler->HasSecuritySignatureError());
  const auto tree = handler->GetRequiredResponseTree();
  // Compares pointers: both accessors hand out the same tree, not a copy each.
  EXPECT_EQ(tree, handler->ResponseAsPropertyTree());
  EXPECT_EQ(L"all good", tree->get<std::wstring>(L"error.message"));
}

TEST(DefaultResponseHandlerTest, RefusedSignatureIsReportedWithoutException) {
  AnswerServer server;
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  // Returns normally although the status is 403, so a caller has to ask HasSecuritySignatureError
  // to learn of the refusal.
  server.Exchange(403, ErrorAnswer(12000, "clock", 403), *handler);
  EXPECT_TRUE(handler->HasSecuritySignatureError());
  EXPECT_EQ(L"tx-12000", handler->GetZQITxnID());
}

TEST(DefaultResponseHandlerTest, WithoutStatusCheckTheCallerJudges) {
  AnswerServer server;
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  // Switches off the check inside OnDataDownloaded. The handler keeps the answer, so the explicit
  // check below can still throw the same exception from it.
  handler->ThrowOnHttpStatusCheck(false);
  EXPECT_NO_THROW(server.Exchange(401, ErrorAnswer(3, "denied", 401), *handler));
  EXPECT_EQ(401, handler->HttpStatus());
  // The elements are read when the caller asks for the check itself.
  EXPECT_THROW(handler->CheckHttpStatusAndThrowIfNecessary(), ZEV::AuthenticationFailedException);
  EXPECT_EQ(3, handler->GetZQIErrorCode());
  EXPECT_EQ(L"denied", handler->GetZQIErrorMessage());
}

TEST(DefaultResponseHandlerTest, UnreadableSuccessIsRefusedToReadersOfFields) {
  // In order: nothing, plain text, a tag closed by the wrong name, a document without an element,
  // and bytes that cannot occur in UTF-8.
  const std::string unreadable[] = {"", "not xml at all", "<open><unclosed></open>",
                                    "<!-- only a comment -->", std::string("\xff\xfe<a/>")};
  AnswerServer server;
  for (const std::string& body : unreadable) {
    SCOPED_TRACE(body);
    auto handler = DefaultResponseHandler::CreateInstance(nullptr);
    EXPECT_NO_THROW(server.Exchange(200, body, *handler));
    // Even now the tree is not null, so callers that read no fields need no special case.
    // GetRequiredResponseTree is the accessor that tells an unreadable answer from a readable one.
    ASSERT_TRUE(handler->ResponseAsPropertyTree());
    EXPECT_THROW(handler->GetRequiredResponseTree(), ZEV::UnexpectedServerResponseException);
  }
}

TEST(DefaultResponseHandlerTest, LowLevelErrorsMapToTheThreeExceptions) {
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  try {
    // The kind selects the exception type, while the domain and code passed in come back through
    // its getters.
    handler->HandleLowLevelError(nullptr, L"libcurl", ZEV::IResponseHandler::kTimeout, 28);
  } catch (const ZEV::InternetTimeout& e) {
    EXPECT_EQ(L"libcurl", e.GetErrorDomain());
    EXPECT_EQ(28u, e.GetErrorCode());
    EXPECT_STREQ(ZEV::INTERNETTIMEOUT, e.what());
  }
  EXPECT_THROW(
      handler->HandleLowLevelError(nullptr, L"d", ZEV::IResponseHandler::kConnectionFailure, 7),
      ZEV::InternetConnectionFailure);
  try {
    handler->HandleLowLevelError(nullptr, L"d", ZEV::IResponseHandler::kOtherFailure, 35);
  } catch (const ZEV::InternetException& e) {
    // The catch clause would accept derived exceptions too, so typeid pins down that kOtherFailure
    // throws InternetException itself.
    EXPECT_EQ(typeid(ZEV::InternetException), typeid(e));
    EXPECT_STREQ(ZEV::INTERNETEXCEPTION, e.what());
  }
}

// Reads the log from its beginning, including what earlier tests in the process wrote. Tests
// therefore search for their own call number or measure growth. Logger::Default() must not be
// null, which callers assert first.
std::string ReadLog() {
  const std::wstring path = ZEVLOG::Logger::Default()->GetLogFile().GetLogFilePath();
  std::ifstream in(ZEV::WideToUTF8(path));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DefaultResponseHandlerTest, LoggedAnswersShowTokensMasked) {
  ASSERT_NE(nullptr, ZEVLOG::Logger::Default());
  // Answers are searched for in the log below, so the server call area has to record at detail
  // level.
  ZEVLOG::LogAreas::Data()->SetAreaLevel(ZEVLOG::kServerCall, ZEVLOG::kDetail);
  AnswerServer server;

  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  handler->SetCallNumber(7);
  server.Exchange(200,
                  "<loginResponse><authToken>SECRET-AUTH-123</authToken><user>someone</user>"
                  "</loginResponse>",
                  *handler);
  auto other = DefaultResponseHandler::CreateInstance(nullptr);
  other->SetCallNumber(8);
  // A second element name, authenticationToken, since masking goes by element and must cover both.
  // The user element in the first answer shows that other content stays readable.
  server.Exchange(200, "<login><authenticationToken>SECRET-AUTH-456</authenticationToken></login>",
                  *other);

  const std::string log = ReadLog();
  EXPECT_NE(std::string::npos, log.find("Response(7) 200"));
  EXPECT_NE(std::string::npos, log.find("<authToken>***</authToken>"));
  EXPECT_NE(std::string::npos, log.find("<user>someone</user>"));
  EXPECT_EQ(std::string::npos, log.find("SECRET-AUTH-123"));
  EXPECT_EQ(std::string::npos, log.find("SECRET-AUTH-456"));
}

// NestedAnswer(2) gives <a><a></a></a>, so each level costs seven bytes.
std::string NestedAnswer(int levels) {
  std::string body;
  for (int i = 0; i < levels; ++i) {
    body += "<a>";
  }
  for (int i = 0; i < levels; ++i) {
    body += "</a>";
  }
  return body;
}

// Nesting that the reader would follow until the stack runs out, well within the size limit
// of answers: the status still decides, the body is refused to readers of fields.
TEST(DefaultResponseHandlerTest, DeeplyNestedAnswersAreRefusedUnparsed) {
  // 50000 levels of seven bytes make 350000 bytes, below the 409600 asserted next, so it is the
  // depth and not the size that gets this body refused.
  const std::string deep = NestedAnswer(50000);
  ASSERT_LT(deep.size(), 400u * 1024);
  AnswerServer server;
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  EXPECT_NO_THROW(server.Exchange(200, deep, *handler));
  EXPECT_THROW(handler->GetRequiredResponseTree(), ZEV::UnexpectedServerResponseException);
  // A refused body leaves an empty tree, not the levels read up to the bound.
  EXPECT_TRUE(handler->ResponseAsPropertyTree()->empty());

  // A failure status still raises its own exception when the body is refused, so the nesting check
  // must not throw ahead of the status check.
  auto failed = DefaultResponseHandler::CreateInstance(nullptr);
  EXPECT_THROW(server.Exchange(500, deep, *failed), ZEV::ServerException);
}

// The deepest answer let through is read, on a thread with the usual stack, and refused one
// level further down.
TEST(DefaultResponseHandlerTest, AnswersAtTheNestingBoundAreRead) {
  const int bound = static_cast<int>(ZEV::XmlNestingCheck::kMaxDepth);
  AnswerServer server;
  // The depth that can be read depends on the stack of the reading thread, so the bound has to
  // hold on a newly started thread as well as on the main one.
  std::thread reader([&] {
    auto handler = DefaultResponseHandler::CreateInstance(nullptr);
    server.Exchange(200, NestedAnswer(bound), *handler);
    EXPECT_NO_THROW(handler->GetRequiredResponseTree());
    auto deeper = DefaultResponseHandler::CreateInstance(nullptr);
    server.Exchange(200, NestedAnswer(bound + 1), *deeper);
    EXPECT_THROW(deeper->GetRequiredResponseTree(), ZEV::UnexpectedServerResponseException);
  });
  // The lambda captures bound and server by reference, so the thread must end before they go out
  // of scope.
  reader.join();
}

// The answer is logged as it came: rewriting it indented costs the square of its depth.
TEST(DefaultResponseHandlerTest, AnswersAreLoggedAsTheyCame) {
  ASSERT_NE(nullptr, ZEVLOG::Logger::Default());
  ZEVLOG::LogAreas::Data()->SetAreaLevel(ZEVLOG::kServerCall, ZEVLOG::kDetail);
  AnswerServer server;
  const std::string body = NestedAnswer(1000);
  // Taken before the exchange, so that the growth below belongs to this answer alone.
  const std::size_t before = ReadLog().size();
  auto handler = DefaultResponseHandler::CreateInstance(nullptr);
  handler->SetCallNumber(9);
  server.Exchange(200, body, *handler);
  ASSERT_TRUE(handler->GetRequiredResponseTree());
  const std::string log = ReadLog();
  // The body has 7000 bytes, so the log may grow by less than 14200. Indenting by a single blank
  // per level would already add close to a million, as each of the 1000 levels has an opening and
  // a closing line.
  EXPECT_LT(log.size() - before, 2 * body.size() + 200);
  EXPECT_NE(std::string::npos, log.find("Response(9) 200"));
  EXPECT_NE(std::string::npos, log.find(body));
}

}  // namespace
