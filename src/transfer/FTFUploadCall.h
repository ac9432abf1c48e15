#pragma once

#include <cstdint>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

class FTFUploadStream;
class ILoginSession;

// One upload attempt to the transfer host: a multipart POST of the batch ID and the file's
// bytes from `offset` to the end, sent as one streamed body.
//
// The boundary is 128 random bits, new for every attempt, so no file content can contain it
// by chance or design; the file name in the Content-Disposition line has the characters that
// would end the quoted string or the header line (", \, CR, LF, and % itself) percent-encoded.
//
// Thread contract: made and run on one thread; the transport reads the body on its own worker.
class FTFUploadCall {
 public:
  static boost::shared_ptr<FTFUploadCall> CreateInstance(
      boost::shared_ptr<ILoginSession> session, const std::wstring& uploadUrl,
      const std::wstring& batchId, const std::wstring& fileName,
      boost::shared_ptr<IInputStream> source, std::uint64_t fileSize, std::uint64_t offset);

  // Sends the request; the answer's document, or the status mapping's exception.
  boost::shared_ptr<boost::property_tree::wptree> ExecuteCall();

  // The pieces of the body, public for tests of the framing.
  void CreateMultipartPostHeaderAndFooter();
  static std::string CreateBoundary();
  std::string BuildPart(const std::string& name, const std::string& value) const;
  std::string BuildFilePart() const;
  static std::string EscapeFileName(const std::string& utf8Name);
  const std::string& Boundary() const { return boundary_; }
  const std::string& Header() const { return header_; }
  const std::string& Footer() const { return footer_; }

  // The upload URL with the "FtfProtocol" scheme (default "https") in front when it has none.
  static std::wstring WithScheme(const std::wstring& url);

 private:
  FTFUploadCall(boost::shared_ptr<ILoginSession> session, const std::wstring& uploadUrl,
                const std::wstring& batchId, const std::wstring& fileName,
                boost::shared_ptr<IInputStream> source, std::uint64_t fileSize,
                std::uint64_t offset);

  boost::weak_ptr<FTFUploadCall> self_;
  boost::shared_ptr<ILoginSession> session_;
  const std::wstring batchId_;
  const std::wstring uploadUrl_;
  const std::wstring fileName_;
  boost::shared_ptr<IInputStream> source_;
  const std::uint64_t fileSize_;
  const std::uint64_t offset_;
  boost::shared_ptr<FTFUploadStream> stream_;
  std::string boundary_;
  std::string header_;
  std::string footer_;
};

}  // namespace ZEV
