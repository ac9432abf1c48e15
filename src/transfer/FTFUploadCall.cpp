/*
 * Uploads the rest of a file, from a given offset, as a multipart form POST. ExecuteCall first
 * builds the text around the file: a header with the batch ID part and the opening of the file
 * part, and a footer with the closing boundary. It then joins header, file bytes and footer in one
 * FTFUploadStream, so the file need not be held in memory as part of the request text, and returns
 * the server's parsed answer.
 */
#include "transfer/FTFUploadCall.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "session/ILoginSession.h"
#include "transfer/FTFUploadStream.h"

namespace ZEV {

namespace {
const char* const kCRLF = "\r\n";
constexpr const wchar_t* kFtfProtocolKey = L"FtfProtocol";
}  // namespace

boost::shared_ptr<FTFUploadCall> FTFUploadCall::CreateInstance(
    boost::shared_ptr<ILoginSession> session, const std::wstring& uploadUrl,
    const std::wstring& batchId, const std::wstring& fileName,
    boost::shared_ptr<IInputStream> source, std::uint64_t fileSize, std::uint64_t offset) {
  boost::shared_ptr<FTFUploadCall> call(new FTFUploadCall(
      std::move(session), uploadUrl, batchId, fileName, std::move(source), fileSize, offset));
  call->self_ = call;
  return call;
}

FTFUploadCall::FTFUploadCall(boost::shared_ptr<ILoginSession> session,
                             const std::wstring& uploadUrl, const std::wstring& batchId,
                             const std::wstring& fileName, boost::shared_ptr<IInputStream> source,
                             std::uint64_t fileSize, std::uint64_t offset)
    : session_(std::move(session)),
      batchId_(batchId),
      uploadUrl_(uploadUrl),
      fileName_(fileName),
      source_(std::move(source)),
      fileSize_(fileSize),
      offset_(offset) {}

std::wstring FTFUploadCall::WithScheme(const std::wstring& url) {
  if (url.find(L"://") != std::wstring::npos) {
    return url;
  }
  // A URL without a scheme gets https unless the preference names another one.
  return IPreferences::Instance()->GetStringSetting(kFtfProtocolKey, L"https") + L"://" + url;
}

std::string FTFUploadCall::CreateBoundary() {
  unsigned char random[16];
  // Nothing searches the file for the boundary; 16 random bytes make a clash practically
  // impossible. Without them the upload fails instead of using a predictable boundary.
  if (RAND_bytes(random, sizeof random) != 1) {
    throw std::runtime_error("no random bytes for the multipart boundary");
  }
  static const char kHex[] = "0123456789abcdef";
  // 27 dashes and 32 hexadecimal digits make 59 characters, within the 70 that MIME allows for a
  // boundary.
  std::string boundary(27, '-');
  for (unsigned char byte : random) {
    boundary += kHex[byte >> 4];
    boundary += kHex[byte & 15];
  }
  return boundary;
}

// Working byte by byte cannot split a character, because the bytes of a multibyte UTF-8 sequence
// are never ASCII. The percent sign is escaped as well, so a name containing "%22" is sent as
// "%2522" and stays distinct from an escaped quote.
std::string FTFUploadCall::EscapeFileName(const std::string& utf8Name) {
  std::string out;
  for (char c : utf8Name) {
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\\':
        out += "%5C";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case '%':
        out += "%25";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FTFUploadCall::BuildPart(const std::string& name, const std::string& value) const {
  return "--" + boundary_ + kCRLF + "Content-Disposition: form-data; name=\"" + name + "\"" +
         kCRLF + kCRLF + value + kCRLF;
}

// Ends after the blank line that closes the part's headers, because the file bytes follow
// directly. The line break after them is the one that starts the footer.
std::string FTFUploadCall::BuildFilePart() const {
  return "--" + boundary_ + kCRLF + "Content-Disposition: form-data; name=\"fname\"; filename=\"" +
         EscapeFileName(WideToUTF8(fileName_)) + "\"" + kCRLF +
         "Content-Type: application/octet-stream" + kCRLF + kCRLF;
}

void FTFUploadCall::CreateMultipartPostHeaderAndFooter() {
  // Must come first: both part builders and the footer read boundary_, and the Content-Type header
  // later announces the same value.
  boundary_ = CreateBoundary();
  // The batch ID is the server's own letters and digits; a stray CR or LF would still break
  // the framing, so it goes through the same escaping.
  header_ = BuildPart("bid", EscapeFileName(WideToUTF8(batchId_))) + BuildFilePart();
  footer_ = std::string(kCRLF) + "--" + boundary_ + "--" + kCRLF;
}

boost::shared_ptr<boost::property_tree::wptree> FTFUploadCall::ExecuteCall() {
  CreateMultipartPostHeaderAndFooter();
  const std::wstring url = WithScheme(uploadUrl_) + L"?offset=" + std::to_wstring(offset_);
  boost::shared_ptr<IServerCall> call =
      session_->GetCallManager()->CreateCall(ServerCallManager::kAbsoluteURLQueryArguments,
                                             ServerCallManager::kPOST, url, L"", nullptr, nullptr);
  call->AddHeader(L"Content-Type", L"multipart/form-data; boundary=" + UTF8ToWide(boundary_));
  // The stream carries only the remaining bytes: for a file of 1000 and an offset of 400 that is
  // 600. The subtraction is unsigned, so the offset must not exceed the file size.
  stream_ = FTFUploadStream::CreateInstance(header_, source_, fileSize_ - offset_, footer_);
  return call->ExecuteSynchronousCall(stream_, stream_->GetSize());
}

}  // namespace ZEV
