/*
 * Builds one HTTP call from a destination, a verb and an argument tree, and sends it through
 * nested layers of repetition. Initialize fixes the URL, body and authenticator once, and
 * InitializeCall makes a fresh request from them for each send. DoCall wraps that in the 401 loop
 * and the two clock cycles, and ExecuteSynchronousCall wraps DoCall in the retry loop. The answer
 * ends up in the response handler, or in a stream that holds the call. Headers and a replacement
 * handler must be set before the run, since every send reads them again.
 */
#include "serverapi/AuthenticatingServerCall.h"

#include <cstring>

#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "serverapi/AbortAll.h"
#include "serverapi/BoundedAnswerReader.h"
#include "serverapi/DefaultResponseHandler.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/IServerCallSession.h"
#include "serverapi/RetryController.h"
#include "serverapi/ServerCallArguments.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

// fetch_add returns the value before the addition, so the first call of the process has number 0.
std::atomic<int> AuthenticatingServerCall::nextCallNumber_{0};

namespace {

// Counts resends within one clock cycle of DoCall. A first cycle may send four times (401, 401,
// 401, then a 403 that refuses the clock), and the second cycle starts with three resends again.
constexpr int kMaxReauthenticationResends = 3;

// Each char becomes one wchar_t without decoding, so only ASCII text comes out unchanged. The text
// must not be null.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// 304 counts as good although it is outside 2xx: it is not logged as an error, and a streaming
// call gets its stream for it.
bool IsGoodStatus(int status) { return (status >= 200 && status <= 299) || status == 304; }

// DELETE sends its arguments as a body too; verbs not listed here put them in the query.
bool SendsArgumentsAsBody(ServerCallManager::Verb verb) {
  return verb == ServerCallManager::kPOST || verb == ServerCallManager::kPUT ||
         verb == ServerCallManager::kDELETE;
}

// The exception's type name without its namespace, as the failure log lines show it.
std::wstring ShortTypeName(const std::exception& e) {
  std::wstring name = TypeName(e);
  // Cuts after the first "::" only, so a name of the form A::B::C is shown as B::C.
  const size_t colons = name.find(L"::");
  return colons == std::wstring::npos ? name : name.substr(colons + 2);
}

}  // namespace

// The response body of a streamed call; keeps the call (and so its request) alive until the
// stream is released.
class AuthenticatingServerCall::AuthServerResponseStream : public IInputStream {
 public:
  AuthServerResponseStream(boost::shared_ptr<IInputStream> stream,
                           boost::shared_ptr<AuthenticatingServerCall> call)
      : stream_(std::move(stream)), call_(std::move(call)) {}

  bool Read(void* buffer, size_t length, size_t& bytesRead) override {
    const bool more = stream_->Read(buffer, length, bytesRead);
    // Added before the end is checked, so bytes delivered together with the end of the stream are
    // in the logged total.
    total_ += bytesRead;
    // A caller may read again after the end; the flag keeps the log line to one per stream.
    if (!more && !reported_) {
      reported_ = true;
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
                   L"Download (" << call_->GetCallNumber() << L") finished: " << total_
                                 << L" bytes downloaded");
    }
    return more;
  }
  // Closes the body stream only. The request stays with the call, whose destructor closes it once
  // the last holder lets go.
  void Close() override { stream_->Close(); }

 private:
  boost::shared_ptr<IInputStream> stream_;
  boost::shared_ptr<AuthenticatingServerCall> call_;
  unsigned long long total_ = 0;
  bool reported_ = false;
};

boost::shared_ptr<AuthenticatingServerCall> AuthenticatingServerCall::CreateInstance(
    boost::shared_ptr<IServerCallSession> session, ServerCallManager::CallDestination destination,
    ServerCallManager::Verb verb, const std::wstring& methodPath, const std::wstring& apiPath,
    boost::shared_ptr<boost::property_tree::wptree> arguments,
    boost::shared_ptr<IServerCallback> callback,
    boost::shared_ptr<IPendingServerCallRegistry> registry) {
  boost::shared_ptr<AuthenticatingServerCall> call(
      new AuthenticatingServerCall(std::move(session), destination, verb, methodPath, apiPath,
                                   std::move(arguments), std::move(callback), std::move(registry)));
  // The weak pointer can only be set once a shared_ptr owns the call, hence the factory. It is
  // weak so that the call does not keep itself alive; the stream and the background run lock it
  // when they need a strong reference.
  call->self_ = call;
  call->Initialize();
  return call;
}

AuthenticatingServerCall::AuthenticatingServerCall(
    boost::shared_ptr<IServerCallSession> session, ServerCallManager::CallDestination destination,
    ServerCallManager::Verb verb, std::wstring methodPath, std::wstring apiPath,
    boost::shared_ptr<boost::property_tree::wptree> arguments,
    boost::shared_ptr<IServerCallback> callback,
    boost::shared_ptr<IPendingServerCallRegistry> registry)
    : session_(std::move(session)),
      destination_(destination),
      verb_(verb),
      methodPath_(std::move(methodPath)),
      apiPath_(std::move(apiPath)),
      arguments_(std::move(arguments)),
      callback_(std::move(callback)),
      registry_(std::move(registry)),
      callNumber_(nextCallNumber_.fetch_add(1)) {}

AuthenticatingServerCall::~AuthenticatingServerCall() {
  // Destroying a std::thread that is still joinable ends the process, so the worker must be joined
  // or detached first. A thread cannot join itself, which leaves detach for the case where the
  // worker drops the last reference.
  if (worker_ && worker_->joinable()) {
    // The last holder may be the worker itself, finishing its run.
    if (worker_->get_id() == std::this_thread::get_id()) {
      worker_->detach();
    } else {
      worker_->join();
    }
  }
  // Comes after the join, so that the worker is no longer using the request when it is closed.
  CloseRequest();
}

void AuthenticatingServerCall::Initialize() {
  const ServerCallArguments arguments = ServerCallArguments::Build(arguments_.get());
  auto setBody = [&] {
    bodyText_ = arguments.text;
    body_ = WideToUTF8(arguments.text);
  };
  // Extends both URLs side by side, one with the real arguments and one with their loggable form.
  // Without arguments neither URL changes.
  auto appendQuery = [&] {
    if (!arguments.text.empty()) {
      url_ = AppendArgString(url_, arguments.text);
      loggableURL_ = AppendArgString(loggableURL_, arguments.loggable);
    }
  };
  int authenticationType = IServerCallSession::kAuthenticationBasicDefault;
  switch (destination_) {
    case ServerCallManager::kWorkspaceAPI:
    case ServerCallManager::kUnauthenticatedAPI:
    case ServerCallManager::kBasicAuthAPI:
      url_ = ZEVFS::AppendURL(session_->WSServerBase(), methodPath_);
      loggableURL_ = url_;
      if (SendsArgumentsAsBody(verb_)) {
        setBody();
      } else {
        appendQuery();
      }
      // The parameter goes into the URL even when the arguments travel as a body, and it has an
      // empty value: only "name=" is appended.
      if (IPreferences::Instance()->GetBoolSetting(Debug::kForceAPISecurityEnforcement, false)) {
        const std::wstring parameter = std::wstring(ZOAPI::kForceSecurityParameter) + L"=";
        url_ = AppendArgString(url_, parameter);
        loggableURL_ = AppendArgString(loggableURL_, parameter);
      }
      authenticationType = destination_ == ServerCallManager::kWorkspaceAPI
                               ? IServerCallSession::kAuthenticationToken
                           : destination_ == ServerCallManager::kUnauthenticatedAPI
                               ? IServerCallSession::kAuthenticationNone
                               : IServerCallSession::kAuthenticationBasic;
      break;
    case ServerCallManager::kAbsoluteURLBodyArguments:
      url_ = loggableURL_ = methodPath_;
      if (SendsArgumentsAsBody(verb_)) {
        setBody();
      } else {
        appendQuery();
      }
      break;
    case ServerCallManager::kAbsoluteURLQueryArguments:
      url_ = loggableURL_ = methodPath_;
      appendQuery();
      break;
    // For the remaining destinations methodPath_ is used as the whole URL, and the arguments are
    // put neither in the query nor in the body.
    default:
      url_ = loggableURL_ = methodPath_;
      if (destination_ == ServerCallManager::kAbsoluteURL) {
        authenticationType = 5;
      }
      break;
  }
  // Filled only when the arguments form the body. As a query they are already part of
  // loggableURL_, and LogRequest would print them twice.
  loggableArguments_ = body_.empty() ? std::wstring() : arguments.loggable;
  // A public file URL leaves authenticator_ null, which also switches off the 401 handling in
  // DoCall. The authenticator is given the URL, so it is created only after the query is complete.
  if (destination_ != ServerCallManager::kPublicFileURL) {
    authenticator_ = session_->CreateAuthenticator(authenticationType, url_, apiPath_);
  }
  SetResponseHandler(DefaultResponseHandler::CreateInstance(session_));
}

void AuthenticatingServerCall::AddHeader(const std::wstring& name, const std::wstring& value) {
  headers_.emplace_back(name, value);
}

// Null is stored as it is and GetHTTPStatus copes with it, but DoCall and the response getters
// dereference the handler, so a run needs one.
void AuthenticatingServerCall::SetResponseHandler(boost::shared_ptr<IResponseHandler> handler) {
  responseHandler_ = std::move(handler);
  if (responseHandler_) {
    responseHandler_->SetCallNumber(callNumber_);
  }
}

// Read from the handler and not from the request, so the status is still there after DoCall has
// closed the request.
unsigned int AuthenticatingServerCall::GetHTTPStatus() {
  return responseHandler_ ? static_cast<unsigned int>(responseHandler_->HttpStatus()) : 0;
}

// Depends on an open request: while a streamed answer is being read the header can be asked for,
// but after DoCall has read an answer whole and dropped the request the result is empty.
std::wstring AuthenticatingServerCall::GetResponseHeader(const std::wstring& name) {
  return request_ ? request_->GetResponseHeader(name) : std::wstring();
}

boost::shared_ptr<boost::property_tree::wptree> AuthenticatingServerCall::GetResponseData() {
  return responseHandler_->ResponseAsPropertyTree();
}

std::wstring AuthenticatingServerCall::GetResponseString() {
  return responseHandler_->ResponseString();
}

// May be called repeatedly: the reset makes a second call do nothing, so DoCall and the destructor
// can both close without checking.
void AuthenticatingServerCall::CloseRequest() {
  if (request_) {
    request_->Close();
    request_.reset();
  }
}

void AuthenticatingServerCall::InitializeCall() {
  // On a resend the refused request is still open and has to go before its successor replaces it.
  CloseRequest();
  request_ = IHTTPRequest::CreateRequest(ServerCallManager::VERB_STRINGS[verb_], url_);
  if (destination_ == ServerCallManager::kAbsoluteURL) {
    request_->SetKeepConnection(true);
  }
  request_->SetAuthenticator(authenticator_);
  request_->SetResponseHandler(responseHandler_);
  // Like the headers, the limit is set before SendRequest. Zero means the caller wants a stream,
  // so the request is not told to read the answer whole.
  if (wholeAnswerLimit_ != 0) {
    request_->ReadWholeAnswer(wholeAnswerLimit_);
  }
  for (const auto& header : headers_) {
    request_->SetRequestHeader(header.first, header.second);
  }
  // A streamed body takes precedence: if there is one, body_ built from the arguments is not sent.
  if (bodySource_) {
    request_->SendRequest(bodySource_, bodyLength_);
  } else if (!body_.empty()) {
    request_->SendRequest(body_.data(), body_.size());
  } else {
    request_->SendRequest();
  }
}

// Tells the handler about the resend as well as the first send, so that GetHTTPStatus does not
// stay at the earlier 401.
int AuthenticatingServerCall::SendAndRecordStatus() {
  InitializeCall();
  responseHandler_->OnRequestComplete(request_);
  return request_->GetHTTPResponseCode();
}

boost::shared_ptr<IInputStream> AuthenticatingServerCall::DoCall(StreamingType streaming) {
  const unsigned long long answerLimit = BoundedAnswerReader::Limit();
  // An answer read whole: a successful download streams, anything else is read up to the limit.
  wholeAnswerLimit_ = streaming == kStreamResponse ? 0 : answerLimit;
  try {
    // The second cycle is reached only through the continue in the 403 branch; every other path
    // breaks, returns or throws during the first.
    for (int cycle = 0; cycle < 2; ++cycle) {
      InitializeCall();
      if (destination_ == ServerCallManager::kWorkspaceAPI ||
          destination_ == ServerCallManager::kBasicAuthAPI) {
        const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
        if (faults && faults->IsTestEnabled()) {
          faults->GenException(kGenLoginFailed, L"");
        }
      }
      responseHandler_->OnRequestComplete(request_);
      int status = request_->GetHTTPResponseCode();
      // The line that follows names the status too (the body, the start of a download or
      // the error), so this one is for the verbose log.
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kServerCall,
                   L"HTTP response (" << callNumber_ << L"): " << status);

      if (status == 401 && authenticator_) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
                     L"HTTP status was 401: invalidating authtoken");
        // The session is told once per cycle, before any resend; later 401s in the loop are not
        // reported again. A token number of 7 is passed on as 7, while 0 is passed on as -1.
        const long used = authenticator_->GetLastTokenNumberUsed();
        session_->TokenWasInvalid(used != 0 ? used : -1);
      }
      for (int resend = 0; resend < kMaxReauthenticationResends && status == 401 && authenticator_;
           ++resend) {
        // The abort flag is read on both sides of Reauthenticate, so an abort raised while it runs
        // still prevents the resend. Leaving the loop keeps status at 401, and that answer is then
        // read like any other. The refused request must still be open here because Reauthenticate
        // receives it.
        if (AbortAllOperationsRequested() ||
            !authenticator_->Reauthenticate(status, request_.get()) ||
            AbortAllOperationsRequested()) {
          break;
        }
        status = SendAndRecordStatus();
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
                     L"HTTP response loop (" << callNumber_ << L"): " << status);
      }

      const bool good = IsGoodStatus(status);
      // A bad status is only logged at this point. Its body is still read below and given to the
      // handler.
      if (!good) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                     L"Response(" << callNumber_ << L") HTTP Error " << status << L" for call "
                                  << loggableURL_);
      }
      // The early return leaves request_ open because the stream still reads from it. With a bad
      // status even a streaming call goes on, so that the error body reaches the handler.
      if (streaming == kStreamResponse && good) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
                     L"Response(" << callNumber_ << L") " << status << L" - beginning download");
        return boost::shared_ptr<IInputStream>(
            new AuthServerResponseStream(request_->GetResponse(), self_.lock()));
      }

      // Uses the local limit, not wholeAnswerLimit_, which is 0 for a streaming call; the error
      // body of a failed download is therefore bounded too.
      const std::string body =
          BoundedAnswerReader::Read(*request_->GetResponse(), answerLimit, callNumber_);
      // The handler gets the body before it is asked about the signature error and the server
      // time, which concern this answer.
      responseHandler_->OnDataDownloaded(request_, body);

      if (status == 403 && responseHandler_->HasSecuritySignatureError()) {
        if (cycle == 0) {
          // The session's clock is corrected before the next cycle builds a new request, so the
          // new send can use it.
          session_->SetServerTime(responseHandler_->GetZQITxnID());
          continue;
        }
        // The corrected clock was refused too: the request was not carried out, which the
        // caller must learn rather than take the refusal for an answer.
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                     L"Response(" << callNumber_ << L") request signature refused twice");
        throw ForbiddenException();
      }
      break;
    }
  } catch (...) {
    // Closes the request on every failure. The bare throw keeps the exception's type, by which
    // ExecuteSynchronousCall and RunInBackground choose what to do.
    CloseRequest();
    throw;
  }
  CloseRequest();
  // Empty means that there is nothing to stream: the answer is in the response handler.
  return {};
}

bool AuthenticatingServerCall::IsUnderRetryController() const {
  // A streamed body cannot be read a second time, so a call that has one is sent once.
  return destination_ == ServerCallManager::kWorkspaceAPI && !bodySource_;
}

boost::shared_ptr<boost::property_tree::wptree> AuthenticatingServerCall::ExecuteSynchronousCall() {
  return ExecuteSynchronousCall(boost::shared_ptr<IInputStream>(), 0);
}

boost::shared_ptr<boost::property_tree::wptree> AuthenticatingServerCall::ExecuteSynchronousCall(
    boost::shared_ptr<IInputStream> body, unsigned long long length) {
  bodySource_ = std::move(body);
  bodyLength_ = length;
  // Shown in the log after the call number: call 12 appears as "call(12-0)" on its first attempt
  // and as "call(12-1)" on the next.
  attempt_ = 0;
  // Outside the retry controller there is one DoCall, and its exceptions go straight to the
  // caller.
  if (!IsUnderRetryController()) {
    LogRequest(kSynchronous);
    DoCall(kReadResponse);
    return responseHandler_->ResponseAsPropertyTree();
  }
  retryController_ = RetryController::CreateInstance(session_);
  for (;;) {
    LogRequest(kSynchronous);
    try {
      DoCall(kReadResponse);
      break;
    } catch (const AuthenticationFailedException&) {
      // Passed on without a log line or a retry. The clause stands first so that none of the later
      // ones can take this exception.
      throw;
    } catch (const ServerException& e) {
      // A 409 answers the request against the server's present state (a name the folder already
      // holds): sent again unchanged it meets the same state, so the caller decides at once.
      if (e.GetHTTPResponse() == 500 || e.GetHTTPResponse() == 409) {
        // Both statuses leave before LogException, so this loop writes no failure line for them,
        // and the controller is not asked.
        throw;
      }
      LogException(e, static_cast<long>(e.GetHTTPResponse()), Widen(e.what()));
      // A result of 1 means give up, and the exception goes to the caller. Any other result falls
      // through to the next attempt; the loop itself does not wait in between.
      if (retryController_->CheckRetry(e) == 1) {
        throw;
      }
    } catch (const InternetConnectionFailure& e) {
      LogException(e, static_cast<long>(e.GetErrorCode()), e.GetErrorDomain());
      if (retryController_->CheckRetry(e) == 1) {
        throw;
      }
    } catch (const InternetTimeout& e) {
      LogException(e, static_cast<long>(e.GetErrorCode()), e.GetErrorDomain());
      // Unlike a connection failure, a timeout is logged but not offered to the controller, so it
      // ends the call on its first occurrence.
      throw;
    }
    // Reached only after a failure the controller lets pass, since success breaks out of the loop
    // above.
    ++attempt_;
  }
  return responseHandler_->ResponseAsPropertyTree();
}

// Runs DoCall once without the retry controller, even for a workspace call; the 401 and clock
// resends still apply. An empty result means a status other than 2xx or 304, with the answer left
// in the handler.
boost::shared_ptr<IInputStream> AuthenticatingServerCall::ExecuteSynchronousInputStreamCall() {
  LogRequest(kSynchronous);
  return DoCall(kStreamResponse);
}

// The "Post: " label appears for PUT and DELETE bodies as well. A streamed body is not shown,
// because only body_ is checked.
void AuthenticatingServerCall::LogRequest(CallSynchronicity synchronicity) {
  // One line with the arguments of a form body: each line is a write of the log file.
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
               (synchronicity == kSynchronous ? L"Sync" : L"Async")
                   << L" " << ServerCallManager::VERB_STRINGS[verb_] << L" call(" << callNumber_
                   << L"-" << attempt_ << L") to " << loggableURL_
                   << (body_.empty() ? L"" : L"  Post: ") << loggableArguments_);
}

// Gives a line such as "Call (12) failed: ServerException 503" followed by the text.
void AuthenticatingServerCall::LogException(const std::exception& e, long code,
                                            const std::wstring& text) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
               L"Call (" << callNumber_ << L") failed: " << ShortTypeName(e) << L" " << code << L" "
                         << text);
}

}  // namespace ZEV
