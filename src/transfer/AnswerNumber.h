#pragma once

#include <cstdint>

#include <boost/property_tree/ptree.hpp>

namespace ZEV {

// The unsigned decimal number at `path` of a server answer; a missing element or text that is
// not a plain decimal number throws std::runtime_error (a malformed answer).
std::uint64_t ReadAnswerUInt64(const boost::property_tree::wptree& answer, const wchar_t* path);

}  // namespace ZEV
