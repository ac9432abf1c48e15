#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ZEV {

// HTTP headers in the order first named; names compare case-insensitively.
// Not thread-safe: the owner guards it.
class HTTPHeaderList {
 public:
  // Repeated values are joined with the separator: "," for request headers,
  // ", " for the response headers handed to callers.
  explicit HTTPHeaderList(const char* separator = ",") : separator_(separator) {}

  // Appends the value to the named header's values.
  void Add(const std::string& name, const std::string& value);
  // Replaces every value of the named header.
  void Set(const std::string& name, const std::string& value);
  // The value of the named header; empty when absent.
  std::string Get(const std::string& name) const;
  // "Name: value" lines as libcurl takes them.
  std::vector<std::string> Lines() const;

  // True when the text can go into a header line unchanged (no CR, LF or NUL).
  static bool IsSafeText(const std::string& text);

 private:
  std::vector<std::pair<std::string, std::string>>::iterator Find(const std::string& name);

  std::string separator_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace ZEV
