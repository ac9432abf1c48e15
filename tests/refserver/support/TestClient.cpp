/*
 * Builds signed HTTP requests to the reference server and turns its XML answers into property
 * trees. SignIn trades basic credentials for a token, which Headers then adds to later requests
 * together with a fresh signature. GetXml and SendXml sit on top of Get and Send and report a
 * missing answer or a status other than 200 as a test failure, without stopping the test.
 */
#include "TestClient.h"

#include <gtest/gtest.h>

#include <boost/property_tree/xml_parser.hpp>

#include <chrono>
#include <sstream>

#include "core/RandomText.h"
#include "http/SignatureVerifier.h"
#include "session/RequestSignatureConstants.h"

namespace ZEVRefTest {

// Works byte by byte, so a multi-byte character becomes several escapes. The unsigned type keeps
// bytes from 0x80 up non-negative, as isalnum and the index into kHex need. Example: "a&b" gives
// "a%26b", since "&" is 0x26 and its halves pick "2" and "6".
std::string Encode(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

std::string Form(std::initializer_list<std::pair<std::string, std::string>> items) {
  std::string text;
  for (const auto& item : items) {
    text += (text.empty() ? "" : "&") + item.first + "=" + Encode(item.second);
  }
  return text;
}

Tree ParseXml(const std::string& body) {
  Tree tree;
  try {
    std::istringstream in(body);
    boost::property_tree::read_xml(in, tree);
  } catch (const boost::property_tree::ptree_error&) {
    return Tree();
  }
  return tree;
}

TestClient::TestClient(ZEVRef::RefServer& server, const std::string& caFile)
    : server_(server), http_(server.BaseUrl()) {
  http_.set_read_timeout(30, 0);
  if (!caFile.empty()) {
    http_.set_ca_cert_path(caFile);
    http_.enable_server_certificate_verification(true);
  }
}

std::string TestClient::Sign(const std::string& signedText) const {
  const ZEVRef::SignatureVerifier signer(ZEV::RequestSignature::kDefaultApplicationKey, 0, 0);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The mask and the random text are drawn anew for each call, so signing the same text twice
  // normally gives different signatures.
  const unsigned mask = ZEV::RequestSignature::MaskFromDraw(
      static_cast<unsigned>(std::stoul(ZEVRef::RandomHex(2), nullptr, 16)));
  return signer.Sign(signedText, now + clockOffsetSeconds_, ZEVRef::RandomHex(14), mask);
}

httplib::Headers TestClient::Headers(const std::string& signedText, httplib::Headers extra) const {
  // A token passed in `extra` wins over the stored one. The header container allows duplicates, so
  // without this check both would be sent.
  if (!token_.empty() && extra.find("X-Auth-Token") == extra.end()) {
    extra.emplace("X-Auth-Token", token_);
  }
  if (signing_) {
    extra.emplace(ZEV::RequestSignature::kHeaderName, Sign(signedText));
  }
  return extra;
}

std::string TestClient::SignIn(const std::string& email, const std::string& password) {
  http_.set_basic_auth(email.c_str(), password.c_str());
  // Headers runs while an earlier token is still stored, so a repeated sign-in sends that one too.
  // It is cleared afterwards, so a failed sign-in leaves the client without a token.
  auto result = http_.Get("/zqi/users/logintoken", Headers("GET/users/logintoken", {}));
  http_.set_basic_auth("", "");
  token_.clear();
  if (result && result->status == 200) {
    token_ = ParseXml(result->body).get<std::string>("authenticationToken.token", "");
  }
  return token_;
}

httplib::Result TestClient::Get(const std::string& path, const std::string& query,
                                httplib::Headers extra) {
  const std::string target = "/zqi" + path + (query.empty() ? "" : "?" + query);
  // The signature leaves out "/zqi" and the query: path "/workspace" with query "a=1" requests
  // "/zqi/workspace?a=1" but signs "GET/workspace".
  return http_.Get(target, Headers("GET" + path, std::move(extra)));
}

httplib::Result TestClient::Send(const std::string& method, const std::string& path,
                                 const std::string& body, httplib::Headers extra) {
  const std::string target = "/zqi" + path;
  const httplib::Headers headers = Headers(method + path, std::move(extra));
  const std::string type = "application/octet-stream";
  if (method == "POST") {
    return http_.Post(target, headers, body, type);
  }
  if (method == "PUT") {
    return http_.Put(target, headers, body, type);
  }
  if (method == "DELETE") {
    return http_.Delete(target, headers, body, type);
  }
  return http_.Get(target, headers);
}

httplib::Result TestClient::Absolute(const std::string& method, const std::string& url,
                                     const std::string& body, const std::string& contentType,
                                     httplib::Headers extra) {
  // http_ is bound to the base URL and takes only a target, so the URL must start with that base,
  // which is cut off here.
  const std::string base = server_.BaseUrl();
  EXPECT_EQ(url.compare(0, base.size(), base), 0) << url;
  const std::string target = url.substr(base.size());
  const httplib::Headers headers = Headers("", std::move(extra));
  if (method == "POST") {
    return http_.Post(target, headers, body, contentType);
  }
  return http_.Get(target, headers);
}

Tree TestClient::GetXml(const std::string& path, const std::string& query) {
  auto result = Get(path, query);
  EXPECT_TRUE(result) << path;
  // The expectation above doesn't end the function, so a missing result must be caught before it
  // is dereferenced.
  if (!result) {
    return Tree();
  }
  EXPECT_EQ(result->status, 200) << path << "\n" << result->body;
  return ParseXml(result->body);
}

Tree TestClient::SendXml(const std::string& method, const std::string& path,
                         const std::string& body) {
  auto result = Send(method, path, body);
  EXPECT_TRUE(result) << method << " " << path;
  if (!result) {
    return Tree();
  }
  EXPECT_EQ(result->status, 200) << method << " " << path << "\n" << result->body;
  return ParseXml(result->body);
}

}  // namespace ZEVRefTest
