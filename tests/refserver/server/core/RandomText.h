#pragma once

#include <cstddef>
#include <string>

namespace ZEVRef {

// Lower-case hex text of `bytes` random bytes from the system's cryptographic generator.
std::string RandomHex(std::size_t bytes);

// `length` random letters and digits, for opaque identifiers.
std::string RandomAlphanumeric(std::size_t length);

}  // namespace ZEVRef
