#pragma once

#include <httplib.h>

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "RefServer.h"

namespace ZEVRefTest {

using Tree = boost::property_tree::ptree;

// Form text "k1=v1&k2=v2" with every value percent-encoded, as the agent sends arguments.
std::string Form(std::initializer_list<std::pair<std::string, std::string>> items);
std::string Encode(const std::string& value);

// Parses an XML answer; an unreadable one gives an empty tree.
Tree ParseXml(const std::string& body);

// Speaks to a reference server the way the agent does: REST paths below "/zqi", the sign-in
// token in "X-Auth-Token", and every request signed over its verb and path.
// Not thread-safe: one client per thread.
class TestClient {
 public:
  explicit TestClient(ZEVRef::RefServer& server, const std::string& caFile = std::string());

  // Signs in with basic credentials and keeps the token; returns it (empty on failure).
  std::string SignIn(const std::string& email, const std::string& password);
  void SetToken(const std::string& token) { token_ = token; }
  const std::string& Token() const { return token_; }

  // Signatures: on by default, made for the local clock plus `clockOffsetSeconds`.
  void SetSigning(bool on) { signing_ = on; }
  void SetClockOffset(std::int64_t seconds) { clockOffsetSeconds_ = seconds; }
  std::string Sign(const std::string& signedText) const;

  // REST calls; `path` is below the application context, e.g. "/workspace".
  httplib::Result Get(const std::string& path, const std::string& query = std::string(),
                      httplib::Headers extra = httplib::Headers());
  httplib::Result Send(const std::string& method, const std::string& path,
                       const std::string& body = std::string(),
                       httplib::Headers extra = httplib::Headers());
  // A request outside the application context (transfer host), signed over an empty path.
  httplib::Result Absolute(const std::string& method, const std::string& url,
                           const std::string& body, const std::string& contentType,
                           httplib::Headers extra = httplib::Headers());

  // The parsed answer of a successful call; fails the test for any other status.
  Tree GetXml(const std::string& path, const std::string& query = std::string());
  Tree SendXml(const std::string& method, const std::string& path, const std::string& body);

  httplib::Client& Http() { return http_; }

 private:
  httplib::Headers Headers(const std::string& signedText, httplib::Headers extra) const;

  ZEVRef::RefServer& server_;
  httplib::Client http_;
  std::string token_;
  bool signing_ = true;
  std::int64_t clockOffsetSeconds_ = 0;
};

}  // namespace ZEVRefTest
