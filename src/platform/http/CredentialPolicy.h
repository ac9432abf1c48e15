#pragma once

#include <string>

namespace ZEV {

// True when HTTP basic credentials may travel to this URL: it is https, or
// http to a loopback address (localhost, 127.0.0.0/8, ::1) where nothing
// leaves the machine. Anything libcurl cannot parse is refused.
bool AllowsBasicCredentials(const std::string& url);

}  // namespace ZEV
