/*
 * Keeps headers in a plain vector searched from the front, which preserves their order. Add and
 * Set both go through Find, so a name has one entry however often it is given, and the spelling
 * first used is the one sent.
 */
#include "platform/http/HTTPHeaderList.h"

#include <boost/algorithm/string/predicate.hpp>

namespace ZEV {

std::vector<std::pair<std::string, std::string>>::iterator HTTPHeaderList::Find(
    const std::string& name) {
  for (auto it = headers_.begin(); it != headers_.end(); ++it) {
    if (boost::algorithm::iequals(it->first, name)) {
      return it;
    }
  }
  return headers_.end();
}

void HTTPHeaderList::Add(const std::string& name, const std::string& value) {
  const auto it = Find(name);
  if (it == headers_.end()) {
    headers_.emplace_back(name, value);
  } else {
    // With separator ",", adding "a" and then "b" under one name gives "a,b".
    it->second += separator_ + value;
  }
}

void HTTPHeaderList::Set(const std::string& name, const std::string& value) {
  const auto it = Find(name);
  if (it == headers_.end()) {
    headers_.emplace_back(name, value);
  } else {
    it->second = value;
  }
}

std::string HTTPHeaderList::Get(const std::string& name) const {
  for (const auto& header : headers_) {
    if (boost::algorithm::iequals(header.first, name)) {
      return header.second;
    }
  }
  return std::string();
}

std::vector<std::string> HTTPHeaderList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(headers_.size());
  for (const auto& header : headers_) {
    // "Name;" is libcurl's way to send a header with an empty value.
    lines.push_back(header.second.empty() ? header.first + ";"
                                          : header.first + ": " + header.second);
  }
  return lines;
}

bool HTTPHeaderList::IsSafeText(const std::string& text) {
  // The length 3 is needed: without it the literal would end at its NUL, and a NUL in the text
  // would pass.
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace ZEV
