#pragma once

#include <string>

namespace ZEVLOG {

// Masks secrets in text about to be logged. Every place that logs an HTTP
// request or response (headers, query strings, form or XML/JSON bodies) or
// anything else that may carry credentials passes the text through Redact
// first; the log must never hold a password, token, assertion or certificate.
//
// Masked (names case-insensitive), the value replaced by kRedactedMask:
//   header lines   "X-Auth-Token: v", "Authorization: v", "Proxy-Authorization",
//                  "Cookie", "Set-Cookie", and "<secret field>: v"
//   form/query     "<secret field>=v" and "key=v" (up to "&", "#" or blank)
//   XML elements   <secret field ...>v</secret field>, also with a prefix (ns:token)
//   JSON members   "<secret field>": "v"
// Secret fields: password, passwd, pwd, token, authToken, authenticationToken, accessToken,
// refreshToken, idToken, ssoToken (each also with "_" before "token"),
// assertion, SAMLResponse, samlData, SAMLCert, certificate, AccessId, secret,
// clientSecret, client_secret. The request signature header ("X-Zqi-Signature") is not a
// secret: it is derived per request and useful for diagnosis.
//
// Pure functions; any thread.
inline constexpr const char* kRedactedMask = "***";

std::wstring Redact(const std::wstring& text);
// For UTF-8 (or arbitrary) bytes, e.g. a response body.
std::string Redact(const std::string& text);

}  // namespace ZEVLOG
