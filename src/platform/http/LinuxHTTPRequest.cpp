/*
 * Runs one HTTP exchange and blocks the sender until the response headers are in or the exchange
 * has ended without them. The sender's thread fills in the headers and options, then a shared
 * worker thread runs the transfer, or the sender itself does when the whole answer is wanted in
 * memory. The outcome comes back through fields under waitMutex_, and the body through response_,
 * which can be read while it still arrives. settingsMutex_ guards the settings; most of them are
 * refused once the transfer's options have been fixed, and a request can be sent once.
 */
#include "platform/http/LinuxHTTPRequest.h"

#include <chrono>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "foundation/ThreadAbortCheck.h"
#include "foundation/ThreadWaitNotice.h"
#include "platform/http/CredentialPolicy.h"
#include "platform/http/HTTPWorkerPool.h"
#include "platform/http/UserAgent.h"
#include "serverapi/AuthenticationLoopingHook.h"
#include "serverapi/LowLevelError.h"

namespace ZEV {

namespace {

// The code of every refusal by the request itself (late change, unsafe text,
// credentials to a plain-text URL, a second send).
constexpr unsigned long kRefusedCode = 1;

// Constructors on several threads may get here together; call_once makes the others wait until
// libcurl is set up.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void Refuse() {
  throw InternetException(kInternetDomain, kRefusedCode, INTERNETEXCEPTION);
}

}  // namespace

LinuxHTTPRequest::LinuxHTTPRequest(const std::wstring& method, const std::wstring& url,
                                   const std::wstring& extraCAFile)
    : method_(method),
      url_(url),
      extraCAFile_(WideToUTF8(extraCAFile)),
      response_(new LinuxHTTPInputStream) {
  GlobalInitOnce();
}

// The transfer works on this object and its options_, so the members must stay until it has ended.
// Setting cancelled_ first makes OnBodyData refuse the next piece, which shortens the wait.
LinuxHTTPRequest::~LinuxHTTPRequest() {
  cancelled_ = true;
  std::unique_lock<std::mutex> lock(waitMutex_);
  waitCondition_.wait(lock, [this] { return !transferRunning_; });
}

void LinuxHTTPRequest::SetExtraCAFile(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  RefuseIfStarted(L"cannot set the trusted certificate authorities after request has been started");
  extraCAFile_ = WideToUTF8(path);
}

void LinuxHTTPRequest::SetAuthenticator(boost::shared_ptr<IAuthenticator> authenticator) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  authenticator_ = std::move(authenticator);
}

void LinuxHTTPRequest::SetResponseHandler(boost::shared_ptr<IResponseHandler> handler) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  responseHandler_ = std::move(handler);
}

boost::shared_ptr<IResponseHandler> LinuxHTTPRequest::GetResponseHandler() {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return responseHandler_;
}

// The caller must hold settingsMutex_. started_ becomes true only after the authenticator has run,
// so the authenticator can still set headers during a send.
void LinuxHTTPRequest::RefuseIfStarted(const std::wstring& message) {
  if (started_) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall, message);
    Refuse();
  }
}

void LinuxHTTPRequest::SetBasicCredentials(const std::wstring& user, const std::wstring& password) {
  {
    // The lock is dropped before SetRequestHeader, which takes the same mutex and would deadlock;
    // it also checks again for a start made in between.
    std::lock_guard<std::mutex> lock(settingsMutex_);
    RefuseIfStarted(L"cannot set HTTP basic credentials after request has been started");
  }
  if (!AllowsBasicCredentials(WideToUTF8(url_))) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                 L"refusing to send HTTP basic credentials without TLS to a remote host");
    Refuse();
  }
  const std::string credentials = WideToUTF8(user) + ":" + WideToUTF8(password);
  const std::wstring code =
      Base64EncodeData(credentials.data(), static_cast<int>(credentials.size()));
  // Only a label is logged, which keeps the credentials out of the log.
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kServerCall, L"Base64Credentials");
  SetRequestHeader(L"Authorization", L"Basic " + code);
}

void LinuxHTTPRequest::SetRequestContentType(const std::wstring& contentType) {
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    RefuseIfStarted(L"cannot set HTTP content type after request has been started");
  }
  SetRequestHeader(L"Content-Type", contentType);
}

void LinuxHTTPRequest::SetRequestHeader(const std::wstring& name, const std::wstring& value) {
  const std::string utf8Name = WideToUTF8(name);
  const std::string utf8Value = WideToUTF8(value);
  std::lock_guard<std::mutex> lock(settingsMutex_);
  RefuseIfStarted(L"cannot set HTTP request header after request has been started, header = " +
                  name);
  // A line break would let the text add headers of its own choosing.
  if (utf8Name.empty() || utf8Name.find(':') != std::string::npos ||
      !HTTPHeaderList::IsSafeText(utf8Name) || !HTTPHeaderList::IsSafeText(utf8Value)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                 L"refusing an HTTP request header with a line break, header = " << name);
    Refuse();
  }
  // A name given twice ends up as one header line with joined values, not as two lines.
  headers_.Add(utf8Name, utf8Value);
}

unsigned long LinuxHTTPRequest::GetTimeout() {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return timeout_;
}

void LinuxHTTPRequest::SetTimeout(unsigned long seconds) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  timeout_ = seconds;
}

// Zero keeps the streamed mode. Any other limit makes the send run the transfer on the sender's
// own thread, with no pause for a reader.
void LinuxHTTPRequest::ReadWholeAnswer(unsigned long long limit) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  RefuseIfStarted(L"cannot change how the answer is read after request has been started");
  wholeAnswerLimit_ = limit;
}

void LinuxHTTPRequest::SendRequest() {
  // Only one send gets past MarkSent, so options_ can then be filled without a lock before the
  // transfer starts.
  MarkSent();
  options_.body = CurlTransferOptions::Body::kNone;
  StartAndWait();
}

void LinuxHTTPRequest::SendRequest(boost::shared_ptr<IInputStream> body,
                                   unsigned long long length) {
  MarkSent();
  options_.body = CurlTransferOptions::Body::kStream;
  options_.bodyLength = length;
  bodySource_.reset(new RequestBodySource(std::move(body), length, cancelled_));
  StartAndWait();
}

void LinuxHTTPRequest::SendRequest(const void* data, unsigned long long length) {
  MarkSent();
  options_.body = CurlTransferOptions::Body::kMemory;
  options_.bodyLength = length;
  // The bytes are copied because an aborted wait returns to the caller while the worker may still
  // be sending them.
  options_.memoryBody.assign(static_cast<const char*>(data), static_cast<size_t>(length));
  StartAndWait();
}

void LinuxHTTPRequest::MarkSent() {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  if (sendCalled_) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall, L"an HTTP request is sent only once");
    Refuse();
  }
  // Separate from started_: a send whose authenticator failed never starts, yet it has used up the
  // request's one send.
  sendCalled_ = true;
}

void LinuxHTTPRequest::StartAndWait() {
  ThreadWaitNotice::Announce();
  options_.method = WideToUTF8(method_);
  options_.url = WideToUTF8(url_);
  // Taken on the sender's thread because the check belongs to a thread; RunTransfer brings it to
  // the worker.
  abortCheck_ = ThreadAbortCheck::Current();
  if (PrepareHeaders()) {
    {
      std::lock_guard<std::mutex> lock(waitMutex_);
      // Set before the task is posted: a quick transfer could otherwise clear the flag first, and
      // the destructor would then wait forever.
      transferRunning_ = true;
    }
    if (wholeAnswerLimit_ != 0) {
      // Aborts are seen by the transfer's progress poll (about once a second) instead of the
      // wait's slices; the wait below then finds the exchange ended.
      RunTransfer();
    } else {
      HTTPWorkerPool::Post([this] { RunTransfer(); });
    }
  }
  // When PrepareHeaders failed, failed_ is already set, so this rethrows the stored exception
  // without waiting.
  WaitForHeaders();
}

// On the sender's thread: a sign-in the authenticator waits for runs there,
// under the sender's own abort check, and never holds one of the shared
// transfer threads while it waits for a request of its own.
bool LinuxHTTPRequest::PrepareHeaders() {
  boost::shared_ptr<IAuthenticator> authenticator;
  {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    // Copied so that FillHeaders runs without the lock; it receives this request, and the setters
    // it may call take the same mutex.
    authenticator = authenticator_;
  }
  try {
    if (authenticator) {
      authenticator->FillHeaders(this);
    }
  } catch (const AuthenticationLoopingException& e) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kSyncEngine,
        L"Sync thread caught AuthenticationLoopingException: resetting retry timeout. " << e);
    NotifyAuthenticationLooping();
    FailBeforeSend(std::current_exception());
    return false;
  } catch (...) {
    FailBeforeSend(std::current_exception());
    return false;
  }
  std::lock_guard<std::mutex> lock(settingsMutex_);
  // Set under the same lock that copies the headers, so no header can be accepted and then left
  // out. A timeout changed later is stored but does not reach this transfer.
  started_ = true;
  // Set, not Add, so a User-Agent given by the caller is replaced instead of joined.
  headers_.Set("User-Agent", GetUserAgent());
  options_.headerLines = headers_.Lines();
  options_.idleTimeoutSeconds = static_cast<long>(timeout_ > 0 ? timeout_ : kDefaultTimeoutSeconds);
  options_.extraCAFile = extraCAFile_;
  return true;
}

void LinuxHTTPRequest::RunTransfer() {
  {
    const ThreadAbortCheck abortScope(abortCheck_);
    // Lives in the inner block so that it is destroyed before transferRunning_ is cleared; it
    // holds references to options_ and to this request.
    CurlEasyTransfer transfer(options_, *this);
    const CURLcode result = transfer.Perform();
    Finish(result, transfer);
  }
  // Notified under the lock: once it is released the destructor may free the
  // request, so nothing here touches it after.
  std::lock_guard<std::mutex> lock(waitMutex_);
  transferRunning_ = false;
  waitCondition_.notify_all();
}

// Stores the exception instead of throwing it, so that failures before and after the start leave
// through WaitForHeaders alike. The response stream is ended too, or a reader of it would wait for
// data that never comes.
void LinuxHTTPRequest::FailBeforeSend(std::exception_ptr failure) {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    failure_ = failure;
    failed_ = true;
  }
  response_->SetStreamingComplete();
  waitCondition_.notify_all();
}

// Sorts the result by when it came. A failure before the headers is stored for WaitForHeaders to
// throw; one after them goes into the stream, because the sender may have returned already. If the
// connection drops after a 200 status, for example, SendRequest succeeds and a later Read throws.
// A body source that reports an abort counts as neither: the stream just ends.
void LinuxHTTPRequest::Finish(CURLcode result, const CurlEasyTransfer& transfer) {
  const bool aborted = bodySource_ && bodySource_->Aborted();
  const std::exception_ptr bodyFailure = bodySource_ ? bodySource_->Failure() : nullptr;
  if (bodySource_) {
    bodySource_->Release();
  }
  std::exception_ptr failure;
  // Failures raised as they are, not as a transport failure.
  std::exception_ptr raised = bodyFailure;
  const auto type = CurlEasyTransfer::Classify(result);
  if (result != CURLE_OK && !aborted) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall,
                 L"HTTP " << method_ << L" failed: " << UTF8ToWide(transfer.ErrorText(result))
                          << L" (" << static_cast<int>(result) << L")");
    // The body source's own exception comes first, then the abort, and a transport error only when
    // neither explains the result.
    if (!raised && AbortRequested()) {
      raised = std::make_exception_ptr(OperationAbortedException());
    }
    failure =
        raised ? raised : MakeLowLevelException(kInternetDomain, type, static_cast<int>(result));
  }
  bool headersWereIn = false;
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    headersWereIn = responseReceived_;
    if (aborted) {
      bodyAborted_ = true;
    } else if (failure) {
      errorCode_ = static_cast<int>(result);
      if (!headersWereIn) {
        failed_ = true;
        // Stays null for a plain transport error, which sends WaitForHeaders on to the response
        // handler with errorType_ and errorCode_.
        failure_ = raised;
        errorType_ = type;
      }
    }
  }
  if (failure && headersWereIn) {
    response_->SetFailed(failure);
  } else {
    response_->SetStreamingComplete();
  }
  waitCondition_.notify_all();
}

// Sleeps in slices because an abort request does not signal the condition variable. Giving up
// leaves the transfer running with cancelled_ set; the destructor is what waits for it.
void LinuxHTTPRequest::WaitForHeaders() {
  std::unique_lock<std::mutex> lock(waitMutex_);
  while (!responseReceived_ && !failed_ && !bodyAborted_) {
    if (AbortRequested()) {
      lock.unlock();
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
                   L"HTTP " << method_ << L" given up: the work it serves was aborted");
      cancelled_ = true;
      throw OperationAbortedException();
    }
    waitCondition_.wait_for(lock, abortCheck_ ? std::chrono::milliseconds(kAbortCheckSlice)
                                              : std::chrono::milliseconds(1000));
  }
  // An aborted body also returns normally, so a return from SendRequest does not prove that a
  // status was received.
  if (responseReceived_ || bodyAborted_) {
    return;
  }
  if (failure_) {
    const std::exception_ptr failure = failure_;
    lock.unlock();
    std::rethrow_exception(failure);
  }
  const auto type = errorType_;
  const int code = errorCode_;
  lock.unlock();
  // Called without waitMutex_, since the handler gets this request and its getters take that
  // mutex. If the handler returns, the error is still thrown below.
  if (const auto handler = GetResponseHandler()) {
    handler->HandleLowLevelError(this, kInternetDomain, type, code);
  }
  ThrowLowLevelError(kInternetDomain, type, code);
}

// The flag is set under the same lock as the status and headers, so a sender that sees it finds
// both filled in.
void LinuxHTTPRequest::OnResponseHeaders(long status, const HTTPHeaderList& headers) {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    status_ = static_cast<int>(status);
    responseHeaders_ = headers;
    responseReceived_ = true;
  }
  waitCondition_.notify_all();
}

bool LinuxHTTPRequest::OnBodyData(const char* data, size_t length) {
  if (cancelled_) {
    return false;
  }
  // A body kept whole in memory is read after the transfer, on this thread: only a body read
  // meanwhile by another thread waits for its reader.
  const size_t mostHeld = wholeAnswerLimit_ == 0 ? LinuxHTTPInputStream::kMostHeld : SIZE_MAX;
  if (!response_->AddData(data, length, mostHeld, [this] { return ShouldCancel(); })) {
    return false;
  }
  // Counted after the append, so the piece that crosses the limit is kept: with a limit of 1000
  // and two pieces of 600, the reader finds 1200 bytes and can tell that the answer is too long.
  // Exactly 1000 bytes pass.
  answerBytes_ += length;
  // An answer kept whole in memory is kept within its reader's limit: the reader refuses it
  // from the bytes already in, the rest is never fetched.
  return wholeAnswerLimit_ == 0 || answerBytes_ <= wholeAnswerLimit_;
}

size_t LinuxHTTPRequest::OnReadBody(char* buffer, size_t capacity, bool& stop) {
  // Zero bytes without a stop mean the end of the body.
  if (!bodySource_) {
    stop = false;
    return 0;
  }
  return bodySource_->Pull(buffer, capacity, stop);
}

// Without a stream source nothing has been used up, as a memory body stays whole in options_; a
// streamed one depends on its source.
bool LinuxHTTPRequest::OnRewindBody() { return !bodySource_ || bodySource_->AtStart(); }

// Gives an empty text both for an absent header and before the headers have arrived.
std::wstring LinuxHTTPRequest::GetResponseHeader(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(waitMutex_);
  return UTF8ToWide(responseHeaders_.Get(WideToUTF8(name)));
}

int LinuxHTTPRequest::GetHTTPResponseCode() {
  std::lock_guard<std::mutex> lock(waitMutex_);
  return status_;
}

std::wstring LinuxHTTPRequest::GetResponseContentType() {
  return GetResponseHeader(L"Content-Type");
}

// Holds libcurl's result code, for example 28 for a time-out. It is also set when the transfer
// fails after the headers, but not when the body source aborted.
int LinuxHTTPRequest::GetPlatformSpecificErrorCode() {
  std::lock_guard<std::mutex> lock(waitMutex_);
  return errorCode_;
}

// Each call returns the same stream, so bytes read through one pointer are gone for the others.
// Shared ownership lets the stream outlive the request.
boost::shared_ptr<IInputStream> LinuxHTTPRequest::GetResponse() { return response_; }

}  // namespace ZEV
