#pragma once

#include <QByteArray>
#include <string>
#include <vector>

namespace ZEV {

// One request line of the agent's socket service, read strictly: a verb, then its arguments,
// each percent-encoded (unreserved characters and "/" may stand as they are), separated by
// single blanks. A line that cannot be read carries the reason that the answer
// "error <reason>" names; a read line carries the decoded arguments, checked for count and,
// where the verb takes a path, for being absolute.
struct FileManagerRequest {
  // Longest request line, newline included. A client that sends more is answered and closed.
  static constexpr int kMaxLineBytes = 8192;

  std::string verb;
  std::vector<std::string> arguments;
  std::string error;  // empty when the line was read

  bool IsValid() const { return error.empty(); }

  // line: one request without its newline.
  static FileManagerRequest Parse(const QByteArray& line);

  // The form of a value inside an answer or a request line.
  static QByteArray Encode(const std::string& value);
};

}  // namespace ZEV
