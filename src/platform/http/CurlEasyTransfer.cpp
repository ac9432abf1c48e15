/*
 * Runs one blocking HTTP exchange on a pooled libcurl handle and reports it through
 * ICurlTransferEvents. Perform sets the options and calls curl_easy_perform, which calls the
 * static callbacks on the same thread; each gets the object back from its self pointer and
 * forwards to events_. Header lines are gathered in pendingHeaders_ until a final block is
 * complete, and are then delivered once. How Perform ends decides whether the destructor returns
 * the handle to the pool or discards it.
 */
#include "platform/http/CurlEasyTransfer.h"

#include <boost/algorithm/string/trim.hpp>
#include <cstdio>
#include <cstdlib>

#include "platform/http/CurlHandlePool.h"
#include "platform/http/CurlTrust.h"

namespace ZEV {

CurlEasyTransfer::CurlEasyTransfer(const CurlTransferOptions& options, ICurlTransferEvents& events)
    : options_(options),
      events_(events),
      curl_(CurlHandlePool::Instance().Acquire(options.extraCAFile)) {}

CurlEasyTransfer::~CurlEasyTransfer() {
  // Before the header list goes: the handle must not point at it any more.
  if (reusable_) {
    CurlHandlePool::Instance().Release(options_.extraCAFile, curl_);
  } else {
    CurlHandlePool::Discard(curl_);
  }
  curl_slist_free_all(headerList_);
}

CURLcode CurlEasyTransfer::Perform() {
  if (curl_ == nullptr) {
    return CURLE_FAILED_INIT;
  }
  CURL* c = curl_;
  curl_easy_setopt(c, CURLOPT_URL, options_.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed; its status and headers go to the events like those of other
  // answers.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Worker threads must not take signals for resolver time-outs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.idleTimeoutSeconds);
  // There is no limit on the total time. The transfer fails with CURLE_OPERATION_TIMEDOUT when it
  // stays below one byte a second for the idle time, so a long but moving download goes on.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.idleTimeoutSeconds);
  ConfigureTrust(c, options_.extraCAFile);

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlEasyTransfer::HeaderCallback);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlEasyTransfer::WriteCallback);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  // libcurl calls the progress function, and so notices a cancel, only when NOPROGRESS is off.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlEasyTransfer::ProgressCallback);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);

  const bool hasBody = options_.body != CurlTransferOptions::Body::kNone;
  if (options_.method == "GET" && !hasBody) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // Every other request declares its length, 0 when it has no body.
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hasBody ? options_.bodyLength : 0));
    if (options_.body == CurlTransferOptions::Body::kStream) {
      curl_easy_setopt(c, CURLOPT_READFUNCTION, &CurlEasyTransfer::ReadCallback);
      curl_easy_setopt(c, CURLOPT_READDATA, this);
      curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &CurlEasyTransfer::SeekCallback);
      curl_easy_setopt(c, CURLOPT_SEEKDATA, this);
    } else {
      // libcurl keeps this pointer and does not copy the bytes, so the body must stay unchanged
      // until the transfer ends. Requests without a body come here too, with the length 0 set
      // above; without POSTFIELDS libcurl would ask a read function for the body.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, options_.memoryBody.data());
    }
    if (options_.method != "POST") {
      // This swaps only the verb: a PUT or DELETE is still sent the way a POST is, and so is a GET
      // that has a body.
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, options_.method.c_str());
    }
  }

  for (const auto& line : options_.headerLines) {
    // libcurl copies each line into the list but not the list itself, which must live until the
    // handle is done with it.
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  // No one-second wait for "100 Continue" before a larger body.
  headerList_ = curl_slist_append(headerList_, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList_);

  const CURLcode result = curl_easy_perform(c);
  // Covers an exchange that succeeded without a final header block, so that OnResponseHeaders
  // still comes, after any body data.
  if (result == CURLE_OK && !headersDelivered_) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    DeliverHeaders(status);
  }
  // Only an exchange that ended well leaves its connection for the next.
  reusable_ = result == CURLE_OK;
  return result;
}

std::string CurlEasyTransfer::ErrorText(CURLcode code) const {
  std::string text = curl_easy_strerror(code);
  // The buffer holds libcurl's detail on the last failure, such as the host it could not reach,
  // and is left out when empty.
  if (errorBuffer_[0] != '\0') {
    text += ": ";
    text += errorBuffer_;
  }
  return text;
}

// Failures before a connection stands, a bad URL or scheme included, count as connection failures.
// A cancel through a callback falls under the default.
IResponseHandler::LowLevelErrorType CurlEasyTransfer::Classify(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return IResponseHandler::kConnectionFailure;
    case CURLE_OPERATION_TIMEDOUT:
      return IResponseHandler::kTimeout;
    default:
      return IResponseHandler::kOtherFailure;
  }
}

size_t CurlEasyTransfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlEasyTransfer*>(self);
  const size_t length = size * count;
  // Trailers after the body are not response headers.
  if (!transfer->headersDelivered_) {
    // The data is not null-terminated, so the length has to be passed.
    transfer->OnHeaderLine(std::string(data, length));
  }
  // Another value than the length received would make libcurl abort the transfer.
  return length;
}

void CurlEasyTransfer::OnHeaderLine(std::string line) {
  // Once the line ending is gone, the blank line that closes a header block is an empty text.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A new header block: an interim 1xx answer is followed by the real one.
    pendingHeaders_ = HTTPHeaderList(", ");
    const size_t blank = line.find(' ');
    // In "HTTP/1.1 200 OK" the blank is at 8, and strtol reads from 9 and stops after 200.
    pendingStatus_ =
        blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    return;
  }
  if (line.empty()) {
    // After "100 Continue" the block is dropped and the next status line starts afresh. A status
    // that could not be read is 0 and is delivered, not taken for an interim answer.
    if (pendingStatus_ >= 200 || pendingStatus_ == 0) {
      DeliverHeaders(pendingStatus_);
    }
    return;
  }
  const size_t colon = line.find(':');
  // Obsolete folded continuation lines and malformed lines are skipped.
  if (colon == std::string::npos || line[0] == ' ' || line[0] == '\t') {
    return;
  }
  pendingHeaders_.Add(boost::algorithm::trim_copy(line.substr(0, colon)),
                      boost::algorithm::trim_copy(line.substr(colon + 1)));
}

void CurlEasyTransfer::DeliverHeaders(long status) {
  headersDelivered_ = true;
  events_.OnResponseHeaders(status, pendingHeaders_);
}

size_t CurlEasyTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlEasyTransfer*>(self);
  const size_t length = size * count;
  // When the receiver declines the data, the 0 differs from the length and libcurl ends the
  // transfer with a write error.
  return transfer->events_.OnBodyData(data, length) ? length : 0;
}

size_t CurlEasyTransfer::ReadCallback(char* buffer, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlEasyTransfer*>(self);
  bool stop = false;
  const size_t length = transfer->events_.OnReadBody(buffer, size * count, stop);
  // A length of 0 tells libcurl that the body has ended, so a failing source must set stop
  // instead.
  return stop ? CURL_READFUNC_ABORT : length;
}

int CurlEasyTransfer::SeekCallback(void* self, curl_off_t offset, int origin) {
  // libcurl seeks when it has to send the body again, for instance after a reused connection
  // turned out dead. Only going back to the start is supported.
  if (offset != 0 || origin != SEEK_SET) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  return static_cast<CurlEasyTransfer*>(self)->events_.OnRewindBody() ? CURL_SEEKFUNC_OK
                                                                      : CURL_SEEKFUNC_CANTSEEK;
}

int CurlEasyTransfer::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero answer makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<CurlEasyTransfer*>(self)->events_.ShouldCancel() ? 1 : 0;
}

}  // namespace ZEV
