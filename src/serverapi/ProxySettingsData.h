#pragma once

namespace ZEV {

// Proxy settings of a request. The transport takes the system's proxy
// environment as libcurl reads it; nothing is configured through this yet.
struct ProxySettingsData {};

}  // namespace ZEV
