// Where HTTP basic credentials may be sent.

#include <gtest/gtest.h>

#include "platform/http/CredentialPolicy.h"

namespace {

struct UrlVerdict {
  const char* url;
  bool allowed;
};

TEST(CredentialPolicyTest, OnlyTLSOrLoopback) {
  const UrlVerdict cases[] = {
      {"https://api.example.com/zqi/users/logintoken", true},
      {"HTTPS://api.example.com/", true},
      {"http://127.0.0.1:8080/zqi/users/logintoken", true},
      {"http://127.5.6.7/", true},
      {"http://localhost:9000/", true},
      {"http://LOCALHOST/", true},
      {"http://[::1]:8080/", true},
      {"http://api.example.com/zqi/users/logintoken", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://10.0.0.1/", false},
      {"http://[::2]/", false},
      {"ftp://127.0.0.1/", false},
      {"no url at all", false},
      {"", false},
  };
  for (const UrlVerdict& c : cases) {
    EXPECT_EQ(c.allowed, ZEV::AllowsBasicCredentials(c.url)) << c.url;
  }
}

}  // namespace
