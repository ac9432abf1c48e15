#pragma once

#include <curl/curl.h>
#include <string>

namespace ZEV {

// TLS trust of one transfer: peer and host verification on, against the
// system's certificate store plus, when extraCAFile is not empty, the
// certificate authorities in that PEM file. A file that cannot be loaded
// fails the TLS handshake. extraCAFile must outlive the transfer.
void ConfigureTrust(CURL* curl, const std::string& extraCAFile);

}  // namespace ZEV
