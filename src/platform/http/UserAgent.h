#pragma once

#include <string>

namespace ZEV {

// The "User-Agent" text of every request:
// "ZEV Sync Agent (<agent version>) (Linux; <system name> <system version>)",
// the system named by /etc/os-release (NAME, VERSION_ID), else by uname.
// Built once per process.
const std::string& GetUserAgent();

}  // namespace ZEV
