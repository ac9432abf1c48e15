/*
 * Assembles the User-Agent text on the first call and returns that same string from then on. Name
 * and version are read line by line from os-release, stripped of their quotes, and joined into one
 * text that is filtered last.
 */
#include "platform/http/UserAgent.h"

#include <sys/utsname.h>

#include <fstream>

#ifndef ZEV_AGENT_VERSION
#define ZEV_AGENT_VERSION "0"
#endif

namespace ZEV {

namespace {

std::string Unquote(std::string value) {
  // At least two characters, so that a lone quote is not taken for its own closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The printable ASCII part only: the text goes into a header line.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += c;
    }
  }
  return out;
}

void ReadSystemNameAndVersion(std::string& name, std::string& version) {
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.compare(0, 5, "NAME=") == 0) {
      name = Unquote(line.substr(5));
    } else if (line.compare(0, 11, "VERSION_ID=") == 0) {
      version = Unquote(line.substr(11));
    }
  }
  // No NAME was found: uname replaces both values, even a VERSION_ID read above.
  if (name.empty()) {
    utsname system;
    if (uname(&system) == 0) {
      name = system.sysname;
      version = system.release;
    }
  }
}

std::string BuildUserAgent() {
  std::string name;
  std::string version;
  ReadSystemNameAndVersion(name, version);
  return Printable("ZEV Sync Agent (" ZEV_AGENT_VERSION ") (Linux; " + name + " " + version + ")");
}

}  // namespace

const std::string& GetUserAgent() {
  static const std::string userAgent = BuildUserAgent();
  return userAgent;
}

}  // namespace ZEV
