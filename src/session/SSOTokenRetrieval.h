#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

class ILoginSession;

// Adds a fresh single-sign-on token to a web link, so that the web site opens already signed
// in. The token is fetched asynchronously (a sign-in may have to run first) and the link is
// handed to a callback on the main thread; a failed retrieval hands the link back unchanged.
//
// Thread contract: Instance and GetSSOToken are used on the main thread only.
class SSOTokenRetrieval {
 public:
  using LinkCallback = boost::function<void(const std::wstring& url)>;

  static boost::shared_ptr<SSOTokenRetrieval> Instance();

  // Retrievals may overlap; each hands its own link to its own callback.
  void GetSSOToken(const boost::shared_ptr<ILoginSession>& session, const std::wstring& url,
                   LinkCallback done);

  // The link with "key=" and the percent-encoded token appended ("?" or "&" first); the link
  // itself for an empty token.
  static std::wstring AppendToken(const std::wstring& url, const std::wstring& token);

 private:
  SSOTokenRetrieval() = default;

  static boost::shared_ptr<SSOTokenRetrieval> mInstance;
};

}  // namespace ZEV
