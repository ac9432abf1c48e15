#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZEVRef {

// The arguments of one request, as the agent sends them: "key=value" items joined by "&", values
// percent-encoded ("+" reads as a blank), from the query of a GET or the body of a POST, PUT or
// DELETE. A key may repeat (e-mail lists of the sharing calls).
class FormArgs {
 public:
  // Throws ApiError 400 for a malformed percent sequence.
  static FormArgs Parse(const std::string& text);

  bool Has(const std::string& key) const;
  std::optional<std::string> Get(const std::string& key) const;
  // Throws ApiError 400 when the key is absent.
  std::string Required(const std::string& key) const;
  std::vector<std::string> All(const std::string& key) const;

  // Decimal digits only, within 64 bits; throws ApiError 400 naming `what` otherwise.
  static std::uint64_t ToUnsigned(const std::string& text, const std::string& what);

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The query part of a request target ("" when there is none).
std::string QueryOf(const std::string& target);

}  // namespace ZEVRef
