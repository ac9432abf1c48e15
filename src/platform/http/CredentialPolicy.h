#pragma once

#include <string>

namespace ZEV {

// True when nothing sent to or received from this URL can be read or changed
// on the way: it is https (verification is always on), or http to a loopback
// address (localhost, 127.0.0.0/8, ::1) where nothing leaves the machine.
// Anything libcurl cannot parse is refused.
bool IsProtectedTransport(const std::string& url);

// Whether HTTP basic credentials may travel to this URL: IsProtectedTransport.
bool AllowsBasicCredentials(const std::string& url);

}  // namespace ZEV
