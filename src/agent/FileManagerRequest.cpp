/*
 * Turns one line into a verb with decoded arguments, or into a short reason for refusing it. Parse
 * finds the verb in a fixed table, which sets how many arguments may follow and which must be
 * absolute paths, then runs each word through Decode; the first failure ends the parse. Encode is
 * the way back for a single value.
 */
#include "agent/FileManagerRequest.h"

#include <QList>
#include <QStringDecoder>
#include <array>

namespace ZEV {
namespace {

enum class Argument { kText, kPath };

struct Verb {
  const char* name;
  std::vector<Argument> arguments;
  // Trailing arguments a request may leave out: a script's test request may omit its request
  // id and its flag, which then count as 0 and false.
  size_t optional = 0;
};

// Every verb the service knows, with the arguments it takes.
const std::array<Verb, 21>& Verbs() {
  // A verb must stand here to be read at all. Listing it does not make it answered:
  // FileManagerService::Answer replies "error unavailable" to those it does not handle.
  static const std::array<Verb, 21> verbs{{
      {"hello", {}},
      {"subscribe", {}},
      {"workspace-path", {}},
      {"item-status", {Argument::kPath}},
      {"sync-state", {Argument::kPath}},
      {"share", {Argument::kPath, Argument::kText}},
      {"open-home", {}},
      {"show-workspace", {}},
      {"pause-title", {}},
      {"toggle-pause", {}},
      {"sync-now", {}},
      {"reopen", {}},
      {"quit", {}},
      {"sync", {}},
      {"is-syncing", {}},
      {"test-pause", {Argument::kText, Argument::kText}, 2},
      {"test-enable", {Argument::kText, Argument::kText}, 2},
      {"test-is-paused", {Argument::kText}, 1},
      {"test-notify", {Argument::kText, Argument::kText}, 2},
      {"test-sync-now", {Argument::kText, Argument::kText}, 2},
      {"test-shutdown", {Argument::kText, Argument::kText}, 2},
  }};
  return verbs;
}

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Decodes one argument; the reason on failure.
std::string Decode(const QByteArray& encoded, std::string& decoded) {
  // The encoded form is checked first because fromPercentEncoding reports no error for a malformed
  // escape. "a%4" fails here: at i = 1, i + 2 reaches the size of 3.
  for (int i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= encoded.size() || !IsHex(encoded[i + 1]) || !IsHex(encoded[i + 2])) {
        return "bad-encoding";
      }
      i += 2;
    } else if (c == '\0') {
      return "nul";
    } else if (!IsUnreserved(c) && c != '/') {
      return "bad-encoding";
    }
  }
  const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
  // "%00" passes the loop as two good hex digits and becomes a zero byte only once decoded.
  if (bytes.contains('\0')) {
    return "nul";
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoded only to learn whether the bytes are UTF-8, as "%FF" is not; the caller gets the bytes
  // themselves.
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) {
    return "not-utf8";
  }
  decoded = bytes.toStdString();
  return {};
}

FileManagerRequest Failed(std::string reason) {
  FileManagerRequest request;
  request.error = std::move(reason);
  return request;
}

}  // namespace

FileManagerRequest FileManagerRequest::Parse(const QByteArray& line) {
  // The newline is already gone but counts towards the limit, so 8191 bytes pass and 8192 do not.
  if (line.size() >= kMaxLineBytes) {
    return Failed("line-too-long");
  }
  if (line.contains('\0')) {
    return Failed("nul");
  }
  // Each blank separates, so a doubled or trailing one yields an empty word that counts as an
  // argument: "hello " is refused with "bad-arguments". An empty line still yields one empty word,
  // which keeps front() valid.
  const QList<QByteArray> words = line.split(' ');
  const Verb* verb = nullptr;
  for (const Verb& known : Verbs()) {
    if (words.front() == known.name) {
      verb = &known;
    }
  }
  if (!verb) {
    return Failed("unknown-verb");
  }
  const size_t given = static_cast<size_t>(words.size() - 1);
  // "share" needs exactly two. "test-pause" has two, both optional, so 0 to 2 pass.
  if (given > verb->arguments.size() || given + verb->optional < verb->arguments.size()) {
    return Failed("bad-arguments");
  }
  FileManagerRequest request;
  request.verb = verb->name;
  for (size_t i = 0; i < given; ++i) {
    std::string value;
    const std::string reason = Decode(words[static_cast<int>(i) + 1], value);
    if (!reason.empty()) {
      return Failed(reason);
    }
    // Checked after decoding, so "%2Fa" counts as absolute.
    if (verb->arguments[i] == Argument::kPath && (value.empty() || value.front() != '/')) {
      return Failed("relative-path");
    }
    request.arguments.push_back(std::move(value));
  }
  return request;
}

QByteArray FileManagerRequest::Encode(const std::string& value) {
  // Blanks and newlines become "%20" and "%0A", so a value cannot split a line into more words or
  // lines.
  return QByteArray::fromStdString(value).toPercentEncoding("/");
}

}  // namespace ZEV
