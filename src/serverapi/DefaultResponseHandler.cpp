/*
 * Turns an HTTP exchange into stored fields, a log line and, for a failure status, an exception.
 * OnRequestComplete records the status and clears the elements of the previous answer;
 * OnDataDownloaded then decodes the body, checks its nesting, parses it, logs it and reads its
 * elements before it may throw. A body that is not XML is no error in itself: it leaves an empty
 * tree with parsed_ false, and GetRequiredResponseTree is where a caller who needs fields is
 * refused.
 */
#include "serverapi/DefaultResponseHandler.h"

#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "foundation/Exceptions.h"
#include "foundation/ISession.h"
#include "foundation/Log.h"
#include "foundation/Redact.h"
#include "foundation/TextUtils.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/LowLevelError.h"
#include "serverapi/XmlNestingCheck.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

namespace {

using Tree = boost::property_tree::wptree;

// Boost's XML reader stores comments and attributes as children under these two reserved keys,
// beside the real elements.
bool IsElementKey(const std::wstring& key) { return key != L"<xmlcomment>" && key != L"<xmlattr>"; }

// An empty or comment-only text parses without an error, so success of the reader alone does not
// prove that there is a document.
bool HasDocumentElement(const Tree& tree) {
  for (const auto& child : tree) {
    if (IsElementKey(child.first)) {
      return true;
    }
  }
  return false;
}

// The sign-in answers must never reach the log with their token. The
// redaction masks them; should it ever miss one, the answer is not logged.
bool CarriesUnmaskedToken(const std::wstring& text) {
  const std::wstring mask = UTF8ToWide(ZEVLOG::kRedactedMask);
  for (const std::wstring marker : {L"<authenticationToken>", L"<authToken>"}) {
    for (size_t at = text.find(marker); at != std::wstring::npos;
         at = text.find(marker, at + marker.size())) {
      // The mask must fill the element: the two extra characters are the "</" of the closing tag,
      // so a mask followed by leftover text still counts as unmasked.
      if (text.compare(at + marker.size(), mask.size() + 2, mask + L"</") != 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

boost::shared_ptr<DefaultResponseHandler> DefaultResponseHandler::CreateInstance(
    boost::shared_ptr<ISession> session) {
  return boost::shared_ptr<DefaultResponseHandler>(new DefaultResponseHandler(std::move(session)));
}

DefaultResponseHandler::DefaultResponseHandler(boost::shared_ptr<ISession> session)
    : session_(std::move(session)) {}

void DefaultResponseHandler::OnRequestComplete(boost::shared_ptr<IHTTPRequest> request) {
  httpStatus_ = request->GetHTTPResponseCode();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    header_ = request->GetAllResponseHeaders();
  }
  // These would otherwise survive from an earlier answer when the new one has no body; a stale
  // 12000 would still read as a signature error. The API status starts as the transport status
  // until a body names its own.
  errorCode_ = 0;
  message_.clear();
  txnId_.clear();
  apiHttpStatusText_.clear();
  apiHttpStatus_ = httpStatus_;
}

void DefaultResponseHandler::OnDataDownloaded(boost::shared_ptr<IHTTPRequest> request,
                                              const std::string& body) {
  httpStatus_ = request->GetHTTPResponseCode();
  std::wstring text;
  const bool readable = TryUTF8ToWide(body, text);
  // Judged before the reader sees it: the reader recurses once per level.
  const bool nestedTooDeep = readable && !XmlNestingCheck::IsWithin(text);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    response_ = text;
    // A new tree instead of a cleared one, so a caller still holding the pointer from an earlier
    // answer keeps its contents unchanged.
    tree_.reset(new Tree);
    parsed_ = false;
    if (readable && !nestedTooDeep) {
      std::wistringstream in(response_);
      try {
        boost::property_tree::read_xml(in, *tree_);
        parsed_ = HasDocumentElement(*tree_);
      } catch (const boost::property_tree::xml_parser_error&) {
        // Not XML: the status alone decides; readers of fields are refused.
      }
    }
  }
  if (nestedTooDeep) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                 L"Response(" << callNumber_ << L") " << httpStatus_
                              << L" refused unread: its elements nest deeper than "
                              << XmlNestingCheck::kMaxDepth);
  }
  // Must stay outside the block above: mutex_ is not recursive, and both this call and
  // ReadStandardElements lock it. Logging comes before the status check so that an answer that
  // ends in an exception is logged too.
  LogResponse();
  // Read also when statuses do not throw: the call corrects its clock from a refused
  // signature's txnId whatever the caller wants done with statuses.
  ReadStandardElements();
  if (throwOnStatus_) {
    CheckHttpStatusAndThrowIfNecessary();
  }
}

void DefaultResponseHandler::HandleLowLevelError(IHTTPRequest*, const std::wstring& domain,
                                                 LowLevelErrorType type, int code) {
  ThrowLowLevelError(domain, type, code);
}

// Null until a first body has arrived, and an empty tree after a body that could not be parsed.
// The lock covers the pointer, not later use of the tree.
boost::shared_ptr<boost::property_tree::wptree> DefaultResponseHandler::ResponseAsPropertyTree() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_;
}

std::wstring DefaultResponseHandler::Header() {
  std::lock_guard<std::mutex> lock(mutex_);
  return header_;
}

std::wstring DefaultResponseHandler::ResponseString() {
  std::lock_guard<std::mutex> lock(mutex_);
  return response_;
}

boost::shared_ptr<boost::property_tree::wptree> DefaultResponseHandler::GetRequiredResponseTree() {
  {
    // The lock ends with this block, so the refusal is logged and thrown without holding up other
    // readers.
    std::lock_guard<std::mutex> lock(mutex_);
    if (tree_ && parsed_) {
      return tree_;
    }
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
               L"Response(" << callNumber_ << L") " << httpStatus_
                            << L" is not the XML answer the call needs");
  throw UnexpectedServerResponseException();
}

void DefaultResponseHandler::LogResponse() {
  // Formatting and redacting a large answer costs more than the call itself.
  if (!ZEVLOG::WillWrite(ZEVLOG::kDetail, ZEVLOG::kServerCall)) {
    return;
  }
  // As it came: rewriting the tree indented costs the square of its depth.
  std::wstring answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = response_;
  }
  // Works on a copy taken under the lock, so a long redaction does not block the getters.
  answer = ZEVLOG::Redact(answer);
  if (CarriesUnmaskedToken(answer)) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
               L"Response(" << callNumber_ << L") " << httpStatus_ << L" \n"
                            << answer << L"\n");
}

// Looks for the standard elements directly below the document element. An absent or non-numeric
// code falls back to its default: <answer><errorCode>12000</errorCode></answer> under status 403
// gives errorCode_ 12000 and apiHttpStatus_ 403. An empty tree changes nothing, so the values set
// by OnRequestComplete remain.
void DefaultResponseHandler::ReadStandardElements() {
  boost::shared_ptr<Tree> tree = ResponseAsPropertyTree();
  if (!tree) {
    return;
  }
  try {
    for (const auto& child : *tree) {
      if (!IsElementKey(child.first)) {
        continue;
      }
      const Tree& element = child.second;
      errorCode_ = element.get<int>(ZOAPI::kStdErrorCode, 0);
      message_ = element.get<std::wstring>(ZOAPI::kStdStatusMessage, std::wstring());
      txnId_ = element.get<std::wstring>(ZOAPI::kStdTxnCode, std::wstring());
      apiHttpStatus_ = element.get<int>(ZOAPI::kStdHttpCode, httpStatus_);
      apiHttpStatusText_ = element.get<std::wstring>(ZOAPI::kStdHttpStr, std::wstring());
    }
  } catch (const std::exception&) {
    // What was read so far stays.
  }
}

void DefaultResponseHandler::CheckHttpStatusAndThrowIfNecessary() {
  // Repeats the read so that the check also works when called on its own; on an unchanged tree it
  // gives the same values.
  ReadStandardElements();
  // The transport status decides, not the one inside the body: an answer sent with 200 whose
  // httpStatusCode says 500 does not throw.
  const int status = httpStatus_;
  // Must come before the switch, whose 403 case would throw. Returning leaves errorCode_ and
  // txnId_ for the caller, which can correct its clock from them.
  if (status == 403 && errorCode_ == kSecuritySignatureErrorCode) {
    return;
  }
  if ((status >= 200 && status <= 299) || status == 304) {
    return;
  }
  const auto httpStatus = static_cast<unsigned long>(status);
  const auto errorCode = static_cast<unsigned int>(errorCode_);
  const auto apiHttpStatus = static_cast<unsigned int>(apiHttpStatus_);
  switch (status) {
    case 401:
      throw AuthenticationFailedException(httpStatus, errorCode, message_, txnId_, apiHttpStatus,
                                          apiHttpStatusText_);
    case 403:
      throw ForbiddenException();
    case 502:
    case 504:
      throw InternetConnectionFailure(std::wstring(), httpStatus, INTERNETCONNECTIONFAILURE);
    case 507:
      throw InsufficientStorageException();
    default:
      throw ServerException(httpStatus, errorCode, message_, txnId_, apiHttpStatus,
                            apiHttpStatusText_);
  }
}

}  // namespace ZEV
