#pragma once

#include <string>

namespace ZEV {

// Whether a web link from the service may be stored: the agent opens these
// links in the browser and the single-sign-on client loads one of them, so
// only "https://<host>..." is taken, and "http://" to a loopback host
// (127.0.0.0/8, "localhost", "[::1]") for test servers on this machine.
// Scheme and host compare without letter case; no blanks or control
// characters anywhere. Pure function; any thread.
bool IsAcceptableOptionLink(const std::wstring& url);

}  // namespace ZEV
