#pragma once

#include <string>

namespace ZEVLOG {

// Masks secrets in text about to be logged. Every place that logs an HTTP
// request or response (headers, query strings, form or XML/JSON bodies) or
// anything else that may carry credentials passes the text through Redact
// first; the log must never hold a password, token, assertion or certificate.
// Redaction costs a pass over the text, so callers build and redact a message
// only when its line will be written (ZEVLOG::WillWrite, foundation/Log.h).
//
// Secret names, compared case-insensitively and ignoring "_" and "-" (so
// access_token, Access-Token and accessToken are one name): password, passwd,
// pwd, token, authToken, authenticationToken, accessToken, refreshToken,
// idToken, ssoToken, assertion, SAMLResponse, samlData, SAMLCert, certificate,
// AccessId, secret, clientSecret, and the header names X-Auth-Token,
// Authorization, Proxy-Authorization, Cookie, Set-Cookie. In query and form
// parameters "key" is secret too (the single-sign-on link carries its token
// so). The request signature header ("X-Zqi-Signature") is not a secret: it is
// derived per request and useful for diagnosis.
//
// Shapes masked, the value replaced by kRedactedMask:
//   "<name>: v"         anywhere in a line, to the line end and through folded
//                       continuation lines (those starting with blank or tab)
//   "<name>=v"          to "&", "#" or the line end, so a value with blanks
//                       goes whole; a quoted value to its closing quote
//   <name ...>v</name>  XML elements, also with a prefix (saml:Assertion)
//   "<name>": v         JSON members whatever the value (string, number,
//                       literal, object, array), also inside an escaped JSON
//                       text (\"token\":\"v\") and single-quoted ('token': 'v')
//   scheme://user:password@host   the whole user information
// A value that is cut off (no closing quote, tag or bracket) is masked to the
// end of the text.
//
// One left-to-right pass without backtracking: time and memory grow linearly
// with the text, whatever it holds. Never throws; should memory run out, the
// result is kRedactedMask alone. Pure functions; any thread.
inline constexpr const char* kRedactedMask = "***";

std::wstring Redact(const std::wstring& text) noexcept;
// For UTF-8 (or arbitrary) bytes, e.g. a response body.
std::string Redact(const std::string& text) noexcept;

}  // namespace ZEVLOG
