/*
 * Decides from the URL text alone, with libcurl's parser and without a name lookup, whether a
 * transport is protected. A host name other than localhost is therefore not loopback, even if it
 * resolves to 127.0.0.1.
 */
#include "platform/http/CredentialPolicy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <boost/algorithm/string/predicate.hpp>
#include <cstring>
#include <memory>

namespace ZEV {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) {
    return std::string();
  }
  std::string result(text);
  // libcurl allocated the text, so it is copied first and then released with libcurl's own
  // function.
  curl_free(text);
  return result;
}

bool IsLoopbackHost(std::string host) {
  if (boost::algorithm::iequals(host, "localhost") ||
      boost::algorithm::iequals(host, "localhost.")) {
    return true;
  }
  in_addr v4;
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  // libcurl reports an IPv6 host in its brackets, "[::1]", which inet_pton would not accept.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  in6_addr v6;
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 &&
         std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

}  // namespace

bool IsProtectedTransport(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  // Flags of 0 let libcurl guess no scheme, so "localhost/x" is refused.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
  if (boost::algorithm::iequals(scheme, "https")) {
    return true;
  }
  return boost::algorithm::iequals(scheme, "http") &&
         IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST));
}

bool AllowsBasicCredentials(const std::string& url) { return IsProtectedTransport(url); }

}  // namespace ZEV
